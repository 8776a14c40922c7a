/*
 * Draws text over a halo of its own shape so that it stands out from whatever lies beneath. The
 * halo colour is chosen by comparing the brightness of the text and the background, both resolved
 * to RGB through the colour table of the presentation space drawn on.
 */
#include "ui/legible_text.h"

#include <cstdlib>

#include "pm/gpi/gpi.h"

namespace {
// Weighted brightness from 0 to 255; the weights add up to 1000.
int luminance(uint32_t rgb) {
    return static_cast<int>((299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF)) / 1000);
}
}  // namespace

uint32_t colorOfIndex(HPS ps, LONG index) {
    if (index == CLR_BLACK) return 0x000000;
    if (index == CLR_WHITE) return 0xFFFFFF;
    LONG value = 0;
    // The table is asked first because a palette loaded into ps can redefine the index; the mask
    // keeps only the RGB bytes.
    if (GpiQueryLogColorTable(ps, 0, index, 1, &value) == 1) return static_cast<uint32_t>(value) & 0xFFFFFF;
    return defaultColorRGB(index);
}

LONG haloColorFor(HPS ps, LONG text, LONG background) {
    int t = luminance(colorOfIndex(ps, text));
    int b = luminance(colorOfIndex(ps, background));
    // Text at 100 on a background at 150 differs by only 50, so the halo turns white, since 100 is
    // below 128.
    if (std::abs(t - b) >= 80) return background;
    return t >= 128 ? CLR_BLACK : CLR_WHITE;
}

void drawLegibleText(HPS ps, const char* text, const RECTL& rect, LONG textColor, LONG haloColor) {
    static const int offsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    // Twice over, so that the smoothed edge of the halo next to a glyph is nearly solid.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& o : offsets) {
            RECTL r{rect.xLeft + o[0], rect.yBottom + o[1], rect.xRight + o[0], rect.yTop + o[1]};
            WinDrawText(ps, -1, text, &r, haloColor, 0, DT_CENTER | DT_VCENTER);
        }
    // The text itself goes last, unshifted, or the halo copies would cover it.
    RECTL r = rect;
    WinDrawText(ps, -1, text, &r, textColor, 0, DT_CENTER | DT_VCENTER);
}
