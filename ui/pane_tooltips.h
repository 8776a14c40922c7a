// The tooltips of the meter panes: the exact figures behind each pane's short text and what they
// mean, how fresh they are, and for the traffic pane the watched sites.
#pragma once

#include <string>

#include "pm/types.h"

// The tooltip text of pane paneId from the current values (lines separated by line feeds).
std::string paneToolTip(ULONG paneId);
