// Pane texts that stay legible over bars, graph lines and grids: each text is drawn over a halo,
// the same text one pixel out in every direction in a colour that stands out from the text's.
#pragma once

#include <cstdint>

#include "pm/types.h"

// 0xRRGGBB of a colour index of ps (negative: the fixed black and white).
uint32_t colorOfIndex(HPS ps, LONG index);
// The halo's colour for text on background: the background itself, unless the two are too much
// alike to tell apart (a user palette), then black or white, whichever is further from the text.
LONG haloColorFor(HPS ps, LONG text, LONG background);
// Draws the text centred in rect in textColor, over its halo in haloColor.
void drawLegibleText(HPS ps, const char* text, const RECTL& rect, LONG textColor, LONG haloColor);
