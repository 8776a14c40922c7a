// Fonts for the window core and the display driver: the display resolution that point sizes
// follow, and a window's font presentation parameter turned into a PS's font.
#pragma once

#include <cstdint>

#include "pm/types.h"

namespace pm {

// The font a PS has until it is given another.
inline constexpr const char* kDefaultFontNameSize = "8.Helv";

// Pels per inch of the display; point sizes are converted with it. 96 until the driver sets it
// (from Xft.dpi). Values outside 24 .. 960 are refused.
void setDisplayDpi(LONG dpi);
LONG displayDpi();

// Makes the font a "size.face" string names (as PP_FONTNAMESIZE holds it, e.g. "8.Helv") the
// PS's own font, the one LCID_DEFAULT selects. Face names resolve through fontconfig; the
// common system face names map to generic families ("Helv" is a sans face). False, and the
// PS keeps its font, when the string is not of that form.
bool setPSFontFromPresParam(HPS hps, const char* fontNameSize);

// Counters of the glyph cache: glyphs rasterised, and glyphs drawn or measured from the cache.
struct GlyphCacheStats {
    uint64_t rendered = 0;
    uint64_t hits = 0;
};
GlyphCacheStats glyphCacheStats();

}  // namespace pm
