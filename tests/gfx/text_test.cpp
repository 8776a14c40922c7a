/*
 * Checks the fonts and the text drawing that the panes rest on: the metrics a font string yields,
 * the agreement of measured boxes with drawn ink, clipping, the glyph cache and the handing of a
 * font from one PS to another. The tests draw on small surfaces of their own and read metrics or
 * pels back. They take lMatch as the identity of the selected font and size. The display
 * resolution and the cache counters are shared by the process, so one is put back after use and
 * the others are compared as differences.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx_fixture.h"
#include "ui/palette.h"

namespace {
FONTMETRICS metricsOf(HPS ps) {
    // Starts zeroed, so a failed query is reported and the caller still compares defined values.
    // EXPECT is used because gtest's ASSERT cannot appear in a function that returns a value.
    FONTMETRICS fm{};
    EXPECT_TRUE(GpiQueryFontMetrics(ps, sizeof fm, &fm));
    return fm;
}
}  // namespace

TEST(Text, HelvIsASansFaceAtThePointSizeOfTheDisplay) {
    TestSurface t(10, 10);
    FONTMETRICS fm = metricsOf(t.ps);
    EXPECT_STREQ(fm.szFacename, "Helv");
    EXPECT_NE(std::string(fm.szFamilyname).find("Sans"), std::string::npos) << fm.szFamilyname;
    // Nominal sizes are in tenths of a point, so 80 means 8 pt.
    EXPECT_EQ(fm.sNominalPointSize, 80);
    EXPECT_EQ(fm.sYDeviceRes, 96);
    EXPECT_EQ(fm.lEmHeight, 11);  // 8 pt at 96 dpi: 10.67 pels
    EXPECT_EQ(fm.lMaxBaselineExt, fm.lMaxAscender + fm.lMaxDescender);
    EXPECT_GT(fm.lMatch, 0);

    // The resolution is global: it is changed before the second surface is made and put back as
    // soon as its metrics are read, ahead of the checks.
    pm::setDisplayDpi(192);
    TestSurface hi(10, 10);
    FONTMETRICS big = metricsOf(hi.ps);
    pm::setDisplayDpi(96);
    EXPECT_EQ(big.lEmHeight, 21);  // 21.33 pels
    EXPECT_NE(big.lMatch, fm.lMatch);
    EXPECT_NEAR(big.lMaxBaselineExt, 2 * fm.lMaxBaselineExt, 2);
}

TEST(Text, BadFontStringsLeaveTheFont) {
    TestSurface t(10, 10, 0, "12.Helv");
    LONG before = metricsOf(t.ps).lMatch;
    // Each string breaks the points.face form in its own way: no number, no dot, no face, a size
    // of 0 or 1000, or a letter before the size.
    for (const char* bad : {"", "Helv", "8", "8.", ".Helv", "0.Helv", "1000.Helv", "x8.Helv"})
        EXPECT_FALSE(pm::setPSFontFromPresParam(t.ps, bad)) << bad;
    EXPECT_EQ(metricsOf(t.ps).lMatch, before);
}

TEST(Text, FontStringOf127CharactersIsAccepted) {
    std::string font = "9." + std::string(125, 'Q');
    ASSERT_EQ(font.size(), 127u);
    TestSurface t(10, 10, 0, nullptr);
    EXPECT_TRUE(pm::setPSFontFromPresParam(t.ps, font.c_str()));
    FONTMETRICS fm = metricsOf(t.ps);
    EXPECT_EQ(std::strlen(fm.szFacename), static_cast<size_t>(FACESIZE - 1));  // face name cut to fit
    EXPECT_EQ(fm.sNominalPointSize, 90);
    EXPECT_GT(fm.lMaxBaselineExt, 0);  // an unknown face falls back to a real one
}

TEST(Text, TextBoxAndDrawnInkAgree) {
    TestSurface t(60, 30, 0xFFFFFF);
    POINTL box[TXTBOX_COUNT];
    ASSERT_TRUE(GpiQueryTextBox(t.ps, 2, "XX", TXTBOX_COUNT, box));
    FONTMETRICS fm = metricsOf(t.ps);
    // Box coordinates are relative to the baseline, so the top is the ascender and the bottom the
    // negated descender. The concat point is where following text would start, here the width of
    // the box.
    EXPECT_EQ(box[TXTBOX_TOPLEFT].y, fm.lMaxAscender);
    EXPECT_EQ(box[TXTBOX_BOTTOMLEFT].y, -fm.lMaxDescender);
    LONG width = box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x;
    EXPECT_EQ(box[TXTBOX_CONCAT].x, width);
    EXPECT_GT(width, 8);

    RECTL r{0, 0, 60, 30};
    // DT_QUERYEXTENT overwrites the rectangle with the extent of the text, so a copy is passed and
    // r stays whole for the real drawing.
    RECTL extent = r;
    WinDrawText(t.ps, -1, "XX", &extent, CLR_BLACK, 0, DT_CENTER | DT_VCENTER | DT_QUERYEXTENT);
    EXPECT_EQ(extent.xRight - extent.xLeft, width);
    EXPECT_EQ(extent.yTop - extent.yBottom, fm.lMaxBaselineExt);
    EXPECT_EQ(t.countNot(0, 0, 59, 29, 0xFFFFFF), 0);  // a query draws nothing

    EXPECT_EQ(WinDrawText(t.ps, -1, "XX", &r, CLR_BLACK, 0, DT_CENTER | DT_VCENTER), 2);
    RECTL ink = inkBox(t.surface, 0xFFFFFF);
    ASSERT_LT(ink.xLeft, ink.xRight);
    EXPECT_GE(ink.xLeft, extent.xLeft);
    EXPECT_LE(ink.xRight, extent.xRight);
    EXPECT_GE(ink.yBottom, extent.yBottom + fm.lMaxDescender - 1);  // "X" sits on the baseline
    EXPECT_LE(ink.yTop, extent.yTop);
    // Centred: the ink's middle is within a pel or two of the rectangle's.
    EXPECT_NEAR(ink.xLeft + ink.xRight, 60, 3);
    // Anti-aliased: mostly covered pels and lightly covered ones, all grays.
    int dark = 0, light = 0;
    for (LONG y = ink.yBottom; y < ink.yTop; ++y)
        for (LONG x = ink.xLeft; x < ink.xRight; ++x) {
            uint32_t p = t.at(x, y);
            EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
            if ((p & 0xFF) < 0x80) ++dark;
            else if (p != 0xFFFFFF) ++light;
        }
    EXPECT_GT(dark, 8);
    EXPECT_GT(light, 8);
}

TEST(Text, TextIsDrawnOverWhatIsThereAndClippedToItsRectangle) {
    TestSurface t(40, 20, 0x0000FF);
    RECTL r{0, 0, 40, 20};
    WinDrawText(t.ps, -1, "8", &r, CLR_WHITE, CLR_BLACK, DT_CENTER | DT_VCENTER);
    // Outside the glyph the blue stays: the background argument is not painted.
    EXPECT_EQ(t.at(0, 0), 0x0000FFu);
    EXPECT_EQ(t.at(39, 19), 0x0000FFu);
    EXPECT_GT(t.countNot(0, 0, 39, 19, 0x0000FF), 0);
    // Blending goes from blue to white: never anything else.
    for (LONG y = 0; y < 20; ++y)
        for (LONG x = 0; x < 40; ++x) {
            uint32_t p = t.at(x, y);
            // Blue and white both have a full blue channel, so it stays at 0xFF, while red and
            // green rise together with the glyph's coverage.
            EXPECT_EQ(p & 0xFF, 0xFFu);
            EXPECT_EQ((p >> 16) & 0xFF, (p >> 8) & 0xFF);
        }
    // Text taller than its rectangle is cut at the rectangle.
    TestSurface c(40, 20, 0);
    // Covers rows 0 to 5, less than the height of the text. Ink in row 5 shows that the glyphs
    // reach the edge, and clean rows from 6 up show that they are cut there.
    RECTL low{0, 0, 40, 6};
    WinDrawText(c.ps, -1, "WWWW", &low, CLR_WHITE, 0, DT_CENTER | DT_VCENTER);
    EXPECT_EQ(c.countNot(0, 6, 39, 19, 0), 0);
    EXPECT_GT(c.countNot(0, 5, 39, 5, 0), 0);
}

TEST(Text, GlyphsAreRasterisedOnce) {
    TestSurface t(80, 30, 0xFFFFFF, "13.Helv");  // a size no other test uses
    RECTL r{0, 0, 80, 30};
    // The counters run on from earlier tests, so only differences between two readings mean
    // anything.
    pm::GlyphCacheStats before = pm::glyphCacheStats();
    WinDrawText(t.ps, -1, "AAAA", &r, CLR_BLACK, 0, DT_CENTER | DT_VCENTER);
    pm::GlyphCacheStats first = pm::glyphCacheStats();
    EXPECT_EQ(first.rendered - before.rendered, 1u);  // 'A' once, for measuring and drawing
    // Four letters measured and then drawn make eight lookups: one renders the glyph, at least
    // seven find it.
    EXPECT_GE(first.hits - before.hits, 7u);
    WinDrawText(t.ps, -1, "AAAA", &r, CLR_BLACK, 0, DT_CENTER | DT_VCENTER);
    POINTL box[TXTBOX_COUNT];
    GpiQueryTextBox(t.ps, 4, "AAAA", TXTBOX_COUNT, box);
    EXPECT_EQ(pm::glyphCacheStats().rendered, first.rendered);
}

TEST(Text, PaneFontGivesTheMemoryPSTheSameFont) {
    TestSurface window(10, 10, 0, "10.Helv");
    // The memory DC is opened against the window's device, so both PSs share one resolution and
    // their metrics can be compared.
    HDC dc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, GpiQueryDevice(window.ps));
    SIZEL page{10, 10};
    HPS mem = GpiCreatePS(0, dc, &page, PU_PELS | GPIA_ASSOC);
    FONTMETRICS windowFm = metricsOf(window.ps);
    EXPECT_NE(metricsOf(mem).lMatch, windowFm.lMatch);  // a new PS has the default font
    createPaneFont(window.ps, mem);
    FONTMETRICS memFm = metricsOf(mem);
    EXPECT_EQ(memFm.lMatch, windowFm.lMatch);
    EXPECT_EQ(memFm.lMaxBaselineExt, windowFm.lMaxBaselineExt);
    POINTL a[TXTBOX_COUNT], b[TXTBOX_COUNT];
    GpiQueryTextBox(window.ps, 5, "12:34", TXTBOX_COUNT, a);
    GpiQueryTextBox(mem, 5, "12:34", TXTBOX_COUNT, b);
    EXPECT_EQ(a[TXTBOX_TOPRIGHT].x, b[TXTBOX_TOPRIGHT].x);
    // The PS is associated with the DC, so it goes first and the DC is closed after it.
    GpiDestroyPS(mem);
    DevCloseDC(dc);
}

TEST(Text, LogicalFontByFaceFollowsTheCharBox) {
    TestSurface t(10, 10);
    FATTRS fat{};
    fat.usRecordLength = sizeof fat;
    std::strcpy(fat.szFacename, "Courier");
    EXPECT_EQ(GpiCreateLogFont(t.ps, nullptr, 3, &fat), FONT_MATCH);
    // No font was created under id 4, so selecting it has to fail; id 3 is the one made above.
    EXPECT_FALSE(GpiSetCharSet(t.ps, 4));
    ASSERT_TRUE(GpiSetCharSet(t.ps, 3));
    // The logical font names a face but no size. The char box supplies it as 16.16 fixed numbers,
    // here 20 by 20 pels, which becomes the em height.
    SIZEF box{MAKEFIXED(20, 0), MAKEFIXED(20, 0)};
    GpiSetCharBox(t.ps, &box);
    FONTMETRICS fm = metricsOf(t.ps);
    EXPECT_EQ(fm.lEmHeight, 20);
    EXPECT_NE(std::string(fm.szFamilyname).find("Mono"), std::string::npos) << fm.szFamilyname;
    POINTL a[TXTBOX_COUNT], b[TXTBOX_COUNT];
    GpiQueryTextBox(t.ps, 3, "iii", TXTBOX_COUNT, a);
    GpiQueryTextBox(t.ps, 3, "WWW", TXTBOX_COUNT, b);
    EXPECT_EQ(a[TXTBOX_TOPRIGHT].x, b[TXTBOX_TOPRIGHT].x);  // a monospaced face
    // Going back to the default set brings back its 11 pel em height, although the char box still
    // stands at 20.
    ASSERT_TRUE(GpiSetCharSet(t.ps, LCID_DEFAULT));
    EXPECT_EQ(metricsOf(t.ps).lEmHeight, 11);
}
