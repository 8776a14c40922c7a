// The tooltips of the meter panes: the exact figures behind each pane's short text and what they
// mean, how fresh they are, and for the traffic pane the watched sites.
#pragma once

#include <string>

#include "pm/types.h"

// The tooltip text of pane paneId from the current values (lines separated by line feeds).
std::string paneToolTip(ULONG paneId);

// Rebuilds the four panes' tooltips from the current values, at most once a second; called as
// the panes paint (the memory pane repaints at every reading), so that a pane that does not
// repaint (a mail count that stays) still has a tip with the present figures, such as the time
// of the last check.
void refreshPaneToolTips();
