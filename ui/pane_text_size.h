// The size of the pane texts: the point size in the pane fonts' "size.face" settings, and
// changing it for all four panes.
#pragma once

#include <string>

#include "pm/types.h"

// The point size of a "size.face" font text; 8 when it names none.
LONG fontPoints(const char* font);
// The font text with its size replaced: "12.Helv" from "8.Helv" and 12.
std::string fontWithPoints(const char* font, LONG points);

// Gives all four panes (and cFont1..cFont4) the point size, keeping each pane's face, and sizes
// the frame by the change, keeping its top left corner, so the texts that fitted fit again.
void setPaneTextSize(LONG points);
