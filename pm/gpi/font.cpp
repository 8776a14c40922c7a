// Fonts on FreeType and fontconfig: "size.face" names resolved to font files, one FreeType face
// per size, glyphs rendered once (anti-aliased) and kept.
#include "pm/gpi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "pm/gpi/font_internal.h"
#include "pm/gpi/gpi_internal.h"

namespace pm {

namespace {

// Turns a request for a font into a sized FreeType face with metrics in whole pels, then serves
// glyph coverage maps from that face one code point at a time. Requests arrive as a "size.face"
// string, as face attributes with a pel size, or through a presentation space, and on a cache miss
// all of them reach loadInstance. One process-wide registry owns the loaded instances and two
// lookup maps, and a match number is an instance's place in that registry. The lookups and
// glyphFor change shared maps without locking, so they depend on their caller for exclusion. Only
// setPSFontFromPresParam takes fontLock itself.
std::atomic<LONG> dpiValue{96};
std::atomic<uint64_t> renderedCount{0};
std::atomic<uint64_t> hitCount{0};

// With is_transparent here and std::equal_to<> in the maps, find accepts a string_view directly,
// so a cache hit builds no std::string.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct Registry {
    FT_Library library = nullptr;
    bool initTried = false;
    // Instances are only appended. The unique_ptr keeps each one at a fixed address while the
    // vector grows, which the raw pointers in both maps and in presentation spaces rely on.
    // Removing one would also shift the match numbers after it.
    std::vector<std::unique_ptr<FontInstance>> instances;  // instances[match - 1]
    // "size.face" strings as given, and face requests by key, to their instance.
    std::unordered_map<std::string, FontInstance*, StringHash, std::equal_to<>> byNameSize;
    std::unordered_map<std::string, FontInstance*, StringHash, std::equal_to<>> byFace;
};

Registry& registry() {
    static Registry r;
    return r;
}

// The first call decides for the whole process: initTried is set before the attempt, so a failure
// is remembered and every later font load returns null without trying again.
bool ensureLibrary() {
    Registry& r = registry();
    if (!r.initTried) {
        r.initTried = true;
        if (FT_Init_FreeType(&r.library) != 0) r.library = nullptr;
        // FreeType without fontconfig cannot find font files, so a failed FcInit undoes the
        // FreeType start and leaves library null as the one sign of failure.
        if (r.library && !FcInit()) {
            FT_Done_FreeType(r.library);
            r.library = nullptr;
        }
    }
    return r.library != nullptr;
}

// Folds only ASCII A to Z, independent of locale; other bytes must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool endsWithWord(std::string_view s, std::string_view word) {
    // The strict length test leaves room for the space before the word, so a face called just
    // "Bold" keeps its name instead of becoming empty.
    if (s.size() <= word.size()) return false;
    return s[s.size() - word.size() - 1] == ' ' && equalsNoCase(s.substr(s.size() - word.size()), word);
}

// The family fontconfig is asked for, with bold and italic taken off the face name's end.
struct FaceRequest {
    std::string family;
    bool bold = false;
    bool italic = false;
};

FaceRequest mapFace(std::string_view face, USHORT selection) {
    FaceRequest req;
    req.bold = (selection & FATTR_SEL_BOLD) != 0;
    req.italic = (selection & FATTR_SEL_ITALIC) != 0;
    // Repeats until a pass strips nothing, because style words may come in either order. "Times
    // Bold Italic" loses "Italic" in the first pass and "Bold" in the second, leaving "Times" with
    // both flags set.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::string_view w : {"Bold", "Italic", "Oblique"}) {
            if (endsWithWord(face, w)) {
                (w == "Bold" ? req.bold : req.italic) = true;
                face.remove_suffix(w.size() + 1);
                changed = true;
            }
        }
    }
    // The system face names of the profile's world, and what stands for them here. "Helv" is
    // Helvetica: fontconfig gives a face with its metrics where one is installed (the dialog
    // templates are laid out for them), else its sans face.
    static const struct {
        const char* face;
        const char* family;
    } kAliases[] = {
        {"Helv", "Helvetica"},            {"System Proportional", "sans-serif"},
        {"WarpSans", "sans-serif"},       {"Workplace Sans", "sans-serif"},
        {"Tms Rmn", "serif"},             {"Courier", "monospace"},
        {"System Monospaced", "monospace"}, {"System VIO", "monospace"},
    };
    req.family.assign(face);
    // Aliases are compared after the style words are gone, so "Helv Bold" becomes Helvetica with
    // bold set. A name outside the table goes to fontconfig unchanged.
    for (const auto& a : kAliases)
        if (equalsNoCase(face, a.face)) req.family = a.family;
    // A face such as " Bold" is stripped down to nothing, and this gives it a usable family.
    if (req.family.empty()) req.family = "sans-serif";
    return req;
}

// Points depend on the display dpi. PixelEm sets the em height directly, while PixelExtent gives
// the ascender-to-descender height, from which the em is worked out.
struct SizeSpec {
    enum Kind { Points, PixelEm, PixelExtent } kind = Points;
    LONG value = 0;  // points, or pels
};

// Cuts long names to FACESIZE - 1 bytes and zeroes the rest, so the field always ends in a null
// and holds no stale bytes.
void copyName(char (&out)[FACESIZE], std::string_view name) {
    size_t n = std::min<size_t>(name.size(), FACESIZE - 1);
    std::memcpy(out, name.data(), n);
    std::memset(out + n, 0, FACESIZE - n);
}

// Asks fontconfig for the closest file, opens and sizes it, fills in the metrics and appends the
// instance to the registry. It returns null if any step up to the sizing fails, and it does not
// enter the result in the lookup maps; the callers do that.
FontInstance* loadInstance(std::string_view faceName, const FaceRequest& req, SizeSpec size) {
    if (!ensureLibrary()) return nullptr;
    Registry& r = registry();
    // Read once, so that the match, the sizing, the metrics and inst->dpi agree even if
    // setDisplayDpi runs meanwhile.
    LONG dpi = dpiValue.load(std::memory_order_relaxed);

    FcPattern* pat = FcPatternCreate();
    if (!pat) return nullptr;
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(req.family.c_str()));
    FcPatternAddInteger(pat, FC_WEIGHT, req.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, req.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    if (size.kind == SizeSpec::Points) {
        FcPatternAddDouble(pat, FC_SIZE, size.value);
        FcPatternAddDouble(pat, FC_DPI, dpi);
    } else {
        FcPatternAddDouble(pat, FC_PIXEL_SIZE, size.value);
    }
    // Configuration rules and then defaults must be applied before FcFontMatch, which expects a
    // completed pattern. The match is the nearest font, so the family found may differ from the
    // one asked for.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!found) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FcChar8* family = nullptr;
    FT_Face face = nullptr;
    // The file and family strings belong to the found pattern, so the face is opened and the
    // family name copied before that pattern is destroyed.
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(found, FC_INDEX, 0, &index);
        if (FT_New_Face(r.library, reinterpret_cast<const char*>(file), index, &face) != 0) face = nullptr;
    }
    std::string familyName;
    if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch)
        familyName = reinterpret_cast<const char*>(family);
    FcPatternDestroy(found);
    if (!face) return nullptr;

    FT_Error err = 0;
    if (FT_IS_SCALABLE(face)) {
        switch (size.kind) {
        case SizeSpec::Points:
            // FreeType takes sizes in 1/64 point. 12 points is passed as 768, and at 96 dpi gives
            // an em of 16 pels.
            err = FT_Set_Char_Size(face, 0, size.value * 64, dpi, dpi);
            break;
        case SizeSpec::PixelEm:
            err = FT_Set_Pixel_Sizes(face, 0, std::max<LONG>(size.value, 1));
            break;
        case SizeSpec::PixelExtent: {
            // Scales the em so that ascender plus descender fills the extent. With 2048 units per
            // em, ascender 1900 and descender -500, an extent of 16 gives 16 * 2048 / 2400 = 13
            // pels, rounded down. The 64-bit product avoids overflow, and the lower bounds avoid a
            // zero divisor or a zero size.
            LONG units = std::max<LONG>(face->ascender - face->descender, 1);
            LONG em = static_cast<LONG>(static_cast<int64_t>(size.value) * face->units_per_EM / units);
            err = FT_Set_Pixel_Sizes(face, 0, std::max<LONG>(em, 1));
            break;
        }
        }
    } else if (face->num_fixed_sizes > 0) {
        // A bitmap-only font cannot be scaled, so its first strike is used whatever size was asked
        // for.
        err = FT_Select_Size(face, 0);
    } else {
        err = 1;
    }
    if (err != 0) {
        FT_Done_Face(face);
        return nullptr;
    }

    auto inst = std::make_unique<FontInstance>();
    inst->face = face;
    inst->dpi = dpi;
    inst->match = static_cast<LONG>(r.instances.size() + 1);
    const FT_Size_Metrics& sm = face->size->metrics;
    // FreeType metrics are in 1/64 pel and are rounded up so that no part of a row is lost: 912
    // (14.25 pels) becomes 15. The descender is negative below the baseline, hence the sign
    // change.
    inst->ascender = static_cast<LONG>((sm.ascender + 63) >> 6);
    inst->descender = static_cast<LONG>((-sm.descender + 63) >> 6);
    LONG lineHeight = static_cast<LONG>((sm.height + 63) >> 6);

    FONTMETRICS& m = inst->metrics;
    copyName(m.szFamilyname, familyName);
    // Keeps the face name as requested, style words included, while szFamilyname holds the family
    // fontconfig actually found.
    copyName(m.szFacename, faceName);
    m.lEmHeight = sm.y_ppem;
    m.lEmInc = sm.x_ppem;
    m.lMaxAscender = inst->ascender;
    m.lMaxDescender = inst->descender;
    m.lLowerCaseAscent = inst->ascender;
    m.lLowerCaseDescent = inst->descender;
    m.lMaxBaselineExt = inst->ascender + inst->descender;
    m.lInternalLeading = std::max<LONG>(m.lMaxBaselineExt - m.lEmHeight, 0);
    m.lExternalLeading = std::max<LONG>(lineHeight - m.lMaxBaselineExt, 0);
    m.lMaxCharInc = static_cast<LONG>((sm.max_advance + 63) >> 6);
    m.sXDeviceRes = static_cast<SHORT>(dpi);
    m.sYDeviceRes = static_cast<SHORT>(dpi);
    // In tenths of a point. A 12 point request gives 120, and a 16 pel em at 96 dpi gives 16 * 720
    // / 96 = 120 as well.
    m.sNominalPointSize = static_cast<SHORT>(
        size.kind == SizeSpec::Points ? size.value * 10 : sm.y_ppem * 720 / std::max<LONG>(dpi, 1));
    m.fsDefn = FT_IS_SCALABLE(face) ? FM_DEFN_OUTLINE : 0;
    m.fsSelection = static_cast<USHORT>((req.bold ? FATTR_SEL_BOLD : 0) | (req.italic ? FATTR_SEL_ITALIC : 0));
    m.lMatch = inst->match;
    // Taken before the move, since inst is null afterwards. The metrics below are completed
    // through m, which still refers to the same heap object.
    FontInstance* raw = inst.get();
    r.instances.push_back(std::move(inst));

    // x-height and average width, from the font's own table where it has one.
    const Glyph* x = glyphFor(raw, 'x');
    m.lXHeight = x ? x->top : 0;
    // xAvgCharWidth is in font units; x_scale turns it into 1/64 pels, which are then rounded to
    // the nearest pel. Without a usable table the advance of 'x' stands in.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->xAvgCharWidth > 0 && FT_IS_SCALABLE(face))
        m.lAveCharWidth = static_cast<LONG>((FT_MulFix(os2->xAvgCharWidth, sm.x_scale) + 32) >> 6);
    else
        m.lAveCharWidth = x ? x->advance : 0;
    return raw;
}

// "size.face": a point size of 1 to 999, a dot, a face name that is not empty.
bool parseNameSize(std::string_view s, LONG* points, std::string_view* face) {
    // Stopping after four digits rules out overflow. "1000.Helv" fails the range test, and
    // "12345.Helv" fails because the character after the fourth digit is not a dot.
    size_t i = 0;
    LONG v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i < 4) v = v * 10 + (s[i++] - '0');
    if (i == 0 || i >= s.size() || s[i] != '.' || v < 1 || v > 999) return false;
    *face = s.substr(i + 1);
    *points = v;
    return !face->empty();
}

}  // namespace

std::mutex& fontLock() {
    static std::mutex m;
    return m;
}

// A value outside 24 to 960 is ignored and the old one stays. Loaded instances are not resized;
// fontForNameSize notices the change at its next lookup.
void setDisplayDpi(LONG dpi) {
    if (dpi >= 24 && dpi <= 960) dpiValue.store(dpi, std::memory_order_relaxed);
}

LONG displayDpi() { return dpiValue.load(std::memory_order_relaxed); }

GlyphCacheStats glyphCacheStats() {
    return {renderedCount.load(std::memory_order_relaxed), hitCount.load(std::memory_order_relaxed)};
}

FontInstance* fontForNameSize(std::string_view nameSize) {
    Registry& r = registry();
    LONG dpi = dpiValue.load(std::memory_order_relaxed);
    auto it = r.byNameSize.find(nameSize);
    // An entry made at another dpi has the wrong pel size, so it counts as a miss and is loaded
    // again.
    if (it != r.byNameSize.end() && it->second->dpi == dpi) return it->second;
    LONG points = 0;
    std::string_view face;
    if (!parseNameSize(nameSize, &points, &face)) return nullptr;
    FontInstance* inst = loadInstance(face, mapFace(face, 0), {SizeSpec::Points, points});
    if (!inst) return nullptr;
    // Repoints the entry at the new instance. The old one stays in the registry, so pointers and
    // match numbers already handed out keep working.
    if (it != r.byNameSize.end())
        it->second = inst;
    else
        r.byNameSize.emplace(std::string(nameSize), inst);
    return inst;
}

FontInstance* fontByMatch(LONG match) {
    Registry& r = registry();
    if (match < 1 || static_cast<size_t>(match) > r.instances.size()) return nullptr;
    return r.instances[static_cast<size_t>(match) - 1].get();
}

FontInstance* fontForFace(std::string_view face, USHORT selection, LONG pixelEm, LONG baselineExtent) {
    Registry& r = registry();
    char keyBuf[FACESIZE + 48];
    // The face goes last, so a '|' inside it cannot be mistaken for a separator between the
    // numbers. Selection 0, em 16, extent 0 and "Helv" give "0|16|0|Helv".
    int n = std::snprintf(keyBuf, sizeof keyBuf, "%u|%d|%d|%.*s", selection, pixelEm, baselineExtent,
                          static_cast<int>(std::min<size_t>(face.size(), FACESIZE)), face.data());
    std::string_view key(keyBuf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof keyBuf) - 1)));
    auto it = r.byFace.find(key);
    if (it != r.byFace.end()) return it->second;
    // A positive em wins over the extent, which is used only when no em is given.
    SizeSpec size = pixelEm > 0 ? SizeSpec{SizeSpec::PixelEm, pixelEm}
                                : SizeSpec{SizeSpec::PixelExtent, std::max<LONG>(baselineExtent, 1)};
    FontInstance* inst = loadInstance(face, mapFace(face, selection), size);
    // Failures are not cached, so the same request tries to load again next time.
    if (inst) r.byFace.emplace(std::string(key), inst);
    return inst;
}

FontInstance* defaultFont() { return fontForNameSize(kDefaultFontNameSize); }

// Looks in the direct table for code points below 256, then in the map, and renders only when both
// miss. It returns null only for a null font. The table holds pointers into font->glyphs, so
// entries there must neither move nor be erased.
const Glyph* glyphFor(FontInstance* font, uint32_t codepoint) {
    if (!font) return nullptr;
    if (codepoint < 256 && font->latin[codepoint]) {
        hitCount.fetch_add(1, std::memory_order_relaxed);
        return font->latin[codepoint];
    }
    auto it = font->glyphs.find(codepoint);
    if (it != font->glyphs.end()) {
        hitCount.fetch_add(1, std::memory_order_relaxed);
        return &it->second;
    }
    FT_Face face = static_cast<FT_Face>(font->face);
    Glyph g;
    // On failure the default-constructed glyph is stored all the same, so a code point that cannot
    // be loaded is tried once and not at each use.
    if (FT_Load_Char(face, codepoint, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int32_t>(bm.width);
        g.rows = static_cast<int32_t>(bm.rows);
        g.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
        g.alpha.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows));
        for (int32_t y = 0; y < g.rows; ++y) {
            // Source rows are pitch bytes apart and may carry padding, while alpha is packed at
            // exactly width bytes per row, so rows are copied one by one.
            const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
            uint8_t* dst = g.alpha.data() + static_cast<size_t>(y) * static_cast<size_t>(g.width);
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                // One bit per pel, leftmost in the high bit: pel 10 is in byte 1 under mask 0x20.
                // Bits are widened to 0 or 255 to match the grey format.
                for (int32_t x = 0; x < g.width; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
                std::memcpy(dst, src, static_cast<size_t>(g.width));
            }
        }
    }
    renderedCount.fetch_add(1, std::memory_order_relaxed);
    Glyph& stored = font->glyphs.emplace(codepoint, std::move(g)).first->second;
    if (codepoint < 256) font->latin[codepoint] = &stored;
    return &stored;
}

// Reads one UTF-8 character and advances p; p must be before end. A byte that starts no complete
// sequence is returned as its own value and p moves by one, so a loop always progresses. A lone
// 0xE9 followed by a letter thus yields 0xE9.
uint32_t nextCodepoint(const unsigned char*& p, const unsigned char* end) {
    unsigned char c = *p;
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    if (c < 0x80 || extra == 0 || end - p <= extra) {
        ++p;
        return c;
    }
    // The mask keeps the payload bits of the lead byte. For 0xC3 0xA9 it leaves 3, and (3 << 6) |
    // 0x29 gives 0xE9.
    uint32_t cp = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            ++p;
            return c;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    p += extra + 1;
    return cp;
}

// Picks the logical font selected by charSet, else the space's base font, else the default, and
// remembers it in resolvedFont. Code that changes what this choice depends on must clear
// resolvedFont, or the old font stays in use.
FontInstance* currentFont(PresSpace& ps) {
    if (ps.resolvedFont) return ps.resolvedFont;
    FontInstance* f = nullptr;
    if (ps.charSet != LCID_DEFAULT) {
        for (int i = 0; i < ps.logicalFontCount; ++i) {
            LogicalFont& lf = ps.logicalFonts[i];
            if (lf.lcid != ps.charSet) continue;
            if (lf.matched) {
                f = lf.matched;
            } else {
                // strnlen bounds the read in case the name fills the whole field without a
                // terminator.
                std::string_view face(lf.attrs.szFacename, strnlen(lf.attrs.szFacename, FACESIZE));
                LONG em = FIXEDINT(ps.charBox.cy);
                LONG extent = lf.attrs.lMaxBaselineExt;
                // With neither a character box height nor an extent, the em of the base font is
                // borrowed, or 11 pels if there is no base font.
                if (em <= 0 && extent <= 0) {
                    FontInstance* base = ps.baseFont ? ps.baseFont : defaultFont();
                    em = base ? base->metrics.lEmHeight : 11;
                }
                f = fontForFace(face, lf.attrs.fsSelection, em > 0 ? em : 0, extent);
            }
            break;
        }
    }
    if (!f) f = ps.baseFont ? ps.baseFont : defaultFont();
    ps.resolvedFont = f;
    return f;
}

bool setPSFontFromPresParam(HPS hps, const char* fontNameSize) {
    if (!fontNameSize) return false;
    FontInstance* f;
    {
        // The lock covers only the lookup and is released before the presentation space is
        // touched. std::mutex is not recursive, so the caller must not already hold fontLock.
        std::lock_guard<std::mutex> g(fontLock());
        f = fontForNameSize(std::string_view(fontNameSize, strnlen(fontNameSize, 512)));
    }
    if (!f) return false;
    PresSpace* ps = presSpace(hps);
    if (!ps) return false;
    ps->baseFont = f;
    // Dropping the remembered font makes currentFont pick up the new base font at its next call.
    if (ps->charSet == LCID_DEFAULT) ps->resolvedFont = nullptr;
    return true;
}

}  // namespace pm
