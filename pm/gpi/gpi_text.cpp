// Text: logical fonts of a PS, font metrics, text boxes and anti-aliased text drawing.
#include <algorithm>
#include <cstring>

#include "pm/gpi/font_internal.h"
#include "pm/gpi/gpi.h"
#include "pm/gpi/gpi_internal.h"

namespace pm {
namespace {

// Measures and draws single-line text for a presentation space with its current font. The
// GpiCreateLogFont, GpiSetCharSet and GpiSetCharBox calls only record choices in the PS and clear
// resolvedFont when the choice can change the font; the next query or draw gets the font through
// currentFont. Query and draw calls take fontLock before asking for the font and hold it until
// they finish with its metrics and glyphs. Widths come from measureWidth and pixels from
// drawGlyphs, which walk the bytes the same way, so measured and drawn text agree. Vertical
// positions grow upwards from the baseline.
size_t textLength(LONG count, PCSZ text) {
    if (!text) return 0;
    return count < 0 ? std::strlen(text) : static_cast<size_t>(count);
}

// Width in pels of a text drawn with a font: the sum of the glyphs' advances.
LONG measureWidth(FontInstance* f, const unsigned char* p, const unsigned char* end) {
    // A code point without a glyph adds no width, and drawGlyphs skips it likewise.
    LONG width = 0;
    while (p < end)
        if (const Glyph* g = glyphFor(f, nextCodepoint(p, end))) width += g->advance;
    return width;
}

// Halves towards minus infinity, so centring rounds the same way when the text is larger than its
// rectangle: -3 gives -2, where plain division would give -1.
LONG floorHalf(LONG v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Mixes each colour byte by coverage a, rounded to nearest: source 200 over destination 100 at a =
// 128 gives (25600 + 12700 + 127) / 255 = 150.
inline uint32_t blend(uint32_t dst, uint32_t src, uint32_t a) {
    if (a == 255) return src;
    uint32_t ia = 255 - a, out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t s = (src >> shift) & 0xFF, d = (dst >> shift) & 0xFF;
        out |= ((s * a + d * ia + 127) / 255) << shift;
    }
    return out;
}

// Draws the glyphs with the baseline start at (x, y) in PS coordinates, inside the surface
// rectangle clip.
void drawGlyphs(PresSpace& ps, FontInstance* f, const unsigned char* p, const unsigned char* end, LONG x,
                LONG y, RECTL clip, uint32_t rgb) {
    Surface& s = *ps.surface;
    LONG penX = x + ps.origin.x, baseY = y + ps.origin.y;
    while (p < end) {
        const Glyph* g = glyphFor(f, nextCodepoint(p, end));
        if (!g) continue;
        LONG gx = penX + g->left;
        for (LONG r = 0; r < g->rows; ++r) {
            // Bitmap row 0 is the glyph's top row while surface y grows upwards: with baseY 100
            // and top 7, row 0 lands on 106 and row 7 on 99.
            LONG sy = baseY + g->top - 1 - r;
            if (sy < clip.yBottom || sy >= clip.yTop) continue;
            // Cuts the columns to the clip before any pixel is touched. With clip 10 to 20, gx 7
            // and width 8, columns 3 to 7 are drawn, at x 10 to 14.
            LONG c0 = std::max<LONG>(0, clip.xLeft - gx), c1 = std::min<LONG>(g->width, clip.xRight - gx);
            if (c0 >= c1) continue;
            uint32_t* row = s.row(sy) + gx;
            const uint8_t* a = g->alpha.data() + static_cast<size_t>(r) * static_cast<size_t>(g->width);
            for (LONG c = c0; c < c1; ++c)
                if (a[c]) row[c] = blend(row[c], rgb, a[c]);
        }
        // The pen moves on even when the glyph was clipped away, so later glyphs keep their
        // places.
        penX += g->advance;
    }
}

LogicalFont* findLogicalFont(PresSpace& ps, LONG lcid) {
    for (int i = 0; i < ps.logicalFontCount; ++i)
        if (ps.logicalFonts[i].lcid == lcid) return &ps.logicalFonts[i];
    return nullptr;
}

}  // namespace
}  // namespace pm

using pm::PresSpace;

BOOL GpiQueryFontMetrics(HPS hps, LONG cbMetrics, FONTMETRICS* metrics) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps || cbMetrics < 0 || !metrics) return FALSE;
    std::lock_guard<std::mutex> g(pm::fontLock());
    pm::FontInstance* f = pm::currentFont(*ps);
    if (!f) return FALSE;
    // A shorter caller buffer gets the leading part of the metrics; a size of 0 copies nothing and
    // still succeeds.
    std::memcpy(metrics, &f->metrics, std::min<size_t>(static_cast<size_t>(cbMetrics), sizeof(FONTMETRICS)));
    return TRUE;
}

LONG GpiCreateLogFont(HPS hps, const char* /*name*/, LONG lcid, const FATTRS* attrs) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps || !attrs || lcid < 1 || lcid > 254) return GPI_ERROR;
    // An lcid already in use has its record overwritten, so a full table refuses only new ids.
    pm::LogicalFont* lf = pm::findLogicalFont(*ps, lcid);
    if (!lf) {
        if (ps->logicalFontCount >= PresSpace::kMaxLogicalFonts) return GPI_ERROR;
        lf = &ps->logicalFonts[ps->logicalFontCount++];
    }
    lf->lcid = lcid;
    lf->attrs = *attrs;
    // Ends the face name inside its array, since strcmp below needs a terminator.
    lf->attrs.szFacename[FACESIZE - 1] = 0;
    lf->matched = nullptr;
    {
        std::lock_guard<std::mutex> g(pm::fontLock());
        if (pm::FontInstance* f = pm::fontByMatch(attrs->lMatch)) {
            // The match number names the font; a face name given with it must agree.
            if (!lf->attrs.szFacename[0] || std::strcmp(lf->attrs.szFacename, f->metrics.szFacename) == 0)
                lf->matched = f;
        }
    }
    // The current font was resolved from the old attributes, so it must be looked up again.
    if (ps->charSet == lcid) ps->resolvedFont = nullptr;
    return lf->matched || lf->attrs.szFacename[0] ? FONT_MATCH : FONT_DEFAULT;
}

BOOL GpiSetCharSet(HPS hps, LONG lcid) {
    PresSpace* ps = pm::presSpace(hps);
    // Any id other than the default must have been created first; on failure the current font
    // stays.
    if (!ps || (lcid != LCID_DEFAULT && !pm::findLogicalFont(*ps, lcid))) return FALSE;
    ps->charSet = lcid;
    ps->resolvedFont = nullptr;
    return TRUE;
}

BOOL GpiSetCharBox(HPS hps, const SIZEF* box) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps || !box) return FALSE;
    ps->charBox = *box;
    pm::LogicalFont* lf = pm::findLogicalFont(*ps, ps->charSet);
    // A font fixed by its match number does not depend on the box, so its resolved font is kept.
    if (lf && !lf->matched) ps->resolvedFont = nullptr;
    return TRUE;
}

BOOL GpiQueryTextBox(HPS hps, LONG count, PCSZ text, LONG points, POINTL* box) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps || !text || points < 0 || (points > 0 && !box)) return FALSE;
    size_t len = pm::textLength(count, text);
    std::lock_guard<std::mutex> g(pm::fontLock());
    pm::FontInstance* f = pm::currentFont(*ps);
    if (!f) return FALSE;
    auto* p = reinterpret_cast<const unsigned char*>(text);
    LONG w = pm::measureWidth(f, p, p + len);
    // Offsets from the baseline start. With ascender 12, descender 3 and width 40 they are (0,12),
    // (0,-3), (40,12), (40,-3) and (40,0); a smaller points value takes only the first ones.
    const POINTL corners[TXTBOX_COUNT] = {
        {0, f->ascender}, {0, -f->descender}, {w, f->ascender}, {w, -f->descender}, {w, 0}};
    std::copy(corners, corners + std::min<LONG>(points, TXTBOX_COUNT), box);
    return TRUE;
}

LONG WinDrawText(HPS hps, LONG count, PCSZ text, RECTL* rect, LONG fore, LONG back, ULONG flags) {
    PresSpace* ps = pm::presSpace(hps);
    if (!ps || !text || !rect) return 0;
    size_t len = pm::textLength(count, text);
    auto* p = reinterpret_cast<const unsigned char*>(text);
    std::lock_guard<std::mutex> g(pm::fontLock());
    pm::FontInstance* f = pm::currentFont(*ps);
    if (!f) return 0;
    LONG width = pm::measureWidth(f, p, p + len);
    LONG cell = f->ascender + f->descender;
    LONG x = rect->xLeft;
    if (flags & DT_CENTER)
        x = rect->xLeft + pm::floorHalf(rect->xRight - rect->xLeft - width);
    else if (flags & DT_RIGHT)
        x = rect->xRight - width;
    // Default is top alignment. When centred in a rectangle from 0 to 20 with ascender 10 and
    // descender 3, the 13-pel cell starts at floorHalf(7) = 3 and the baseline is 6.
    LONG base = rect->yTop - f->ascender;
    if (flags & DT_VCENTER)
        base = rect->yBottom + pm::floorHalf(rect->yTop - rect->yBottom - cell) + f->descender;
    else if (flags & DT_BOTTOM)
        base = rect->yBottom + f->descender;
    // Replaces the caller's rectangle with the text's extent and returns before anything is
    // painted.
    if (flags & DT_QUERYEXTENT) {
        *rect = {x, base - f->descender, x + width, base + f->ascender};
        return static_cast<LONG>(len);
    }
    if (flags & DT_ERASERECT) pm::fillRect(*ps, *rect, pm::resolveColor(*ps, back));
    if (!ps->surface) return 0;
    uint32_t rgb = pm::resolveColor(*ps, (flags & DT_TEXTATTRS) ? ps->color : fore);
    RECTL d = pm::drawableRect(*ps);
    // The rectangle is in PS coordinates and the drawable area in surface coordinates, so the
    // origin is added before they are intersected. An empty result draws nothing but still returns
    // the byte length.
    RECTL clip = {std::max(d.xLeft, rect->xLeft + ps->origin.x), std::max(d.yBottom, rect->yBottom + ps->origin.y),
                  std::min(d.xRight, rect->xRight + ps->origin.x), std::min(d.yTop, rect->yTop + ps->origin.y)};
    if (clip.xLeft < clip.xRight && clip.yBottom < clip.yTop)
        pm::drawGlyphs(*ps, f, p, p + len, x, base, clip, rgb);
    return static_cast<LONG>(len);
}
