/*
 * Pins down the GPI and Win drawing calls that the painters rely on: lines, filled rectangles,
 * bitmaps and colour tables. Window-like presentation spaces draw on a pm::Surface that the test
 * reads directly; memory ones draw on a bitmap selected into them, which is reached through
 * pm::surfaceOfPS or copied out with GpiBitBlt. Return values matter as much as pixels here, since
 * stale handles and unsupported requests must be refused with the call's own error value.
 */
#include <gtest/gtest.h>

#include "gfx_fixture.h"

TEST(GpiPrimitives, LinesIncludeBothEnds) {
    TestSurface t(20, 20, 0);
    GpiSetColor(t.ps, CLR_WHITE);
    struct Case {
        // Left to right, right to left, vertical and sloped, so that neither direction loses an
        // end point.
        POINTL from, to;
    } cases[] = {{{2, 3}, {9, 3}}, {{9, 5}, {2, 5}}, {{4, 8}, {4, 15}}, {{1, 1}, {6, 11}}};
    for (const auto& c : cases) {
        GpiMove(t.ps, &c.from);
        EXPECT_EQ(GpiLine(t.ps, &c.to), GPI_OK);
        EXPECT_EQ(t.at(c.from.x, c.from.y), 0xFFFFFFu);
        EXPECT_EQ(t.at(c.to.x, c.to.y), 0xFFFFFFu);
    }
    // Horizontal line: exactly columns 2..9 of row 3.
    EXPECT_EQ(t.at(1, 3), 0u);
    // The other lines share this surface but leave both neighbours black; the sloped one crosses
    // row 3 at column 2, inside the tested span.
    EXPECT_EQ(t.at(10, 3), 0u);
    EXPECT_EQ(t.countNot(2, 3, 9, 3, 0xFFFFFF), 0);
    // The polyline continues from the current position through every point.
    TestSurface p(20, 20, 0);
    GpiSetColor(p.ps, CLR_RED);
    // Three points after the start give three sides of a square. The figure is not closed, and its
    // inside stays black.
    POINTL start{0, 0}, pts[] = {{5, 0}, {5, 5}, {0, 5}};
    GpiMove(p.ps, &start);
    EXPECT_EQ(GpiPolyLine(p.ps, 3, pts), GPI_OK);
    EXPECT_EQ(p.countNot(0, 0, 5, 0, 0xFF0000), 0);
    EXPECT_EQ(p.countNot(5, 0, 5, 5, 0xFF0000), 0);
    EXPECT_EQ(p.countNot(0, 5, 5, 5, 0xFF0000), 0);
    EXPECT_EQ(p.at(1, 1), 0u);
}

TEST(GpiPrimitives, RectanglesExcludeRightColumnAndTopRow) {
    TestSurface t(10, 10, 0);
    // Covers columns 2..5 and rows 3..6; the four checks after the fill look just outside each
    // edge.
    RECTL r{2, 3, 6, 7};
    EXPECT_TRUE(WinFillRect(t.ps, &r, CLR_BLUE));
    EXPECT_EQ(t.countNot(2, 3, 5, 6, 0x0000FF), 0);
    EXPECT_EQ(t.at(6, 3), 0u);
    EXPECT_EQ(t.at(2, 7), 0u);
    EXPECT_EQ(t.at(1, 3), 0u);
    EXPECT_EQ(t.at(2, 2), 0u);
    // Clipped at the surface edge, never outside it.
    RECTL big{-5, -5, 50, 50};
    EXPECT_TRUE(WinFillRect(t.ps, &big, CLR_GREEN));
    EXPECT_EQ(t.countNot(0, 0, 9, 9, 0x00FF00), 0);
}

TEST(GpiPrimitives, PSWithOriginAndClipDrawsOnlyInItsPart) {
    pm::Surface s;
    s.resize(30, 20, 0);
    // The origin moves the PS's (0, 0) to surface pixel (10, 5), while the clip rectangle is given
    // in surface coordinates: columns 10..19 and rows 5..14. The fill is far larger than both, so
    // only the clip limits it.
    HPS ps = pm::createSurfacePS(&s, {10, 5}, {10, 5, 20, 15});
    RECTL all{-100, -100, 100, 100};
    WinFillRect(ps, &all, CLR_WHITE);
    for (LONG y = 0; y < 20; ++y)
        for (LONG x = 0; x < 30; ++x) {
            bool inside = x >= 10 && x < 20 && y >= 5 && y < 15;
            EXPECT_EQ(s.at(x, y), inside ? 0xFFFFFFu : 0u) << x << "," << y;
        }
    pm::destroySurfacePS(ps);
    EXPECT_FALSE(WinFillRect(ps, &all, CLR_WHITE));  // stale handle refused
}

namespace {
// A memory device with a PS and a selected 24-bit bitmap, released together at the end of the
// scope. The PS needs the device, and drawing shows up only once the bitmap is selected.
struct MemoryPS {
    HDC dc = 0;
    HPS ps = 0;
    HBITMAP bm = 0;
    MemoryPS(LONG w, LONG h) {
        dc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
        SIZEL page{w, h};
        ps = GpiCreatePS(0, dc, &page, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
        BITMAPINFOHEADER2 h2;
        h2.cx = static_cast<ULONG>(w);
        h2.cy = static_cast<ULONG>(h);
        h2.cPlanes = 1;
        h2.cBitCount = 24;
        bm = GpiCreateBitmap(ps, &h2, 0, nullptr, nullptr);
        GpiSetBitmap(ps, bm);
    }
    ~MemoryPS() {
        // Deselect first: a bitmap that is still selected cannot be deleted. The call returns the
        // bitmap that was selected, or 0 or HBM_ERROR when there is none to delete.
        HBITMAP old = GpiSetBitmap(ps, 0);
        if (old && old != HBM_ERROR) GpiDeleteBitmap(old);
        GpiDestroyPS(ps);
        DevCloseDC(dc);
    }
};
}  // namespace

TEST(GpiBitmaps, MemoryDeviceLifecycle) {
    HDC dc = DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, 0);
    ASSERT_NE(dc, 0u);
    EXPECT_EQ(DevOpenDC(0, 1, "*", 0, nullptr, 0), 0u);  // only memory devices
    SIZEL page{8, 4};
    HPS ps = GpiCreatePS(0, dc, &page, PU_PELS | GPIA_ASSOC);
    ASSERT_NE(ps, 0u);
    EXPECT_EQ(GpiQueryDevice(ps), dc);
    SIZEL q;
    EXPECT_EQ(GpiQueryPS(ps, &q), PU_PELS | GPIA_ASSOC);
    EXPECT_EQ(q.cx, 8);
    EXPECT_EQ(q.cy, 4);
    LONG caps[2] = {};
    ASSERT_TRUE(DevQueryCaps(dc, CAPS_COLOR_PLANES, 2, caps));
    EXPECT_EQ(caps[0], 1);
    EXPECT_EQ(caps[1], 24);
    // Starts at the last capability and asks for two, which runs past the end, so the whole query
    // fails.
    EXPECT_FALSE(DevQueryCaps(dc, CAPS_COUNT - 1, 2, caps));

    BITMAPINFOHEADER h;
    h.cx = 8;
    h.cy = 4;
    h.cPlanes = 1;
    h.cBitCount = 24;
    HBITMAP bm = GpiCreateBitmap(ps, &h, 0, nullptr, nullptr);
    ASSERT_NE(bm, 0u);
    RECTL r{0, 0, 8, 4};
    EXPECT_TRUE(WinFillRect(ps, &r, CLR_RED));  // no bitmap yet: nothing to draw on
    // GpiSetBitmap returns the bitmap selected before: 0 here, and bm when it is deselected below.
    EXPECT_EQ(GpiSetBitmap(ps, bm), 0u);
    EXPECT_FALSE(GpiDeleteBitmap(bm));  // still selected
    EXPECT_EQ(GpiSetBitmap(ps, 0), bm);
    EXPECT_TRUE(GpiDeleteBitmap(bm));
    EXPECT_FALSE(GpiDeleteBitmap(bm));
    // A deleted bitmap's handle can no longer be selected.
    EXPECT_EQ(GpiSetBitmap(ps, bm), HBM_ERROR);
    EXPECT_TRUE(GpiDestroyPS(ps));
    EXPECT_FALSE(GpiDestroyPS(ps));
    EXPECT_EQ(DevCloseDC(dc), DEV_OK);
    EXPECT_EQ(DevCloseDC(dc), DEV_ERROR);

    // A window PS has the screen's device, which cannot be closed.
    TestSurface w(4, 4);
    HDC screen = GpiQueryDevice(w.ps);
    ASSERT_NE(screen, 0u);
    EXPECT_TRUE(DevQueryCaps(screen, CAPS_COLOR_PLANES, 2, caps));
    EXPECT_EQ(DevCloseDC(screen), DEV_ERROR);
    EXPECT_NE(DevOpenDC(0, OD_MEMORY, "*", 0, nullptr, screen), 0u);
}

TEST(GpiBitmaps, BitBltCopiesExactly) {
    MemoryPS m(6, 4);
    for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 6; ++x) {
            RECTL px{x, y, x + 1, y + 1};
            // In RGB mode the colour argument of WinFillRect is the pixel value itself, not a
            // table index.
            GpiCreateLogColorTable(m.ps, 0, LCOLF_RGB, 0, 0, nullptr);
            // Each pixel carries its own position: column in red, row in green. Pixel (4, 2) is
            // 0x040207, so a shifted or flipped copy shows at once.
            WinFillRect(m.ps, &px, static_cast<LONG>(0x010000 * x + 0x000100 * y + 7));
        }
    // Target: a window PS placed at (3, 2) on a larger surface, clipped to its 6x4 part.
    pm::Surface s;
    s.resize(12, 8, 0xABCDEF);
    HPS target = pm::createSurfacePS(&s, {3, 2}, {3, 2, 9, 6});
    // Target lower left, target upper right, source lower left. The upper right corner is
    // excluded, so (6, 4) covers the whole bitmap.
    POINTL pts[3] = {{0, 0}, {6, 4}, {0, 0}};
    EXPECT_EQ(GpiBitBlt(target, m.ps, 3, pts, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    for (LONG y = 0; y < 8; ++y)
        for (LONG x = 0; x < 12; ++x) {
            bool inside = x >= 3 && x < 9 && y >= 2 && y < 6;
            uint32_t want = inside ? 0x010000u * (x - 3) + 0x000100u * (y - 2) + 7 : 0xABCDEFu;
            EXPECT_EQ(s.at(x, y), want) << x << "," << y;
        }
    // A source origin inside the bitmap, and a block that runs past both ends, is cut.
    s.resize(12, 8, 0);
    // The target block is 7 x 7, but from (4, 2) the 6 x 4 bitmap has only columns 4..5 and rows
    // 2..3 left, so 2 x 2 pixels are copied. With the PS origin at (3, 2), target (1, 1) is
    // surface pixel (4, 3).
    POINTL part[3] = {{1, 1}, {8, 8}, {4, 2}};
    EXPECT_EQ(GpiBitBlt(target, m.ps, 3, part, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
    EXPECT_EQ(s.at(4, 3), 0x040207u);  // target (1,1) <- source (4,2)
    EXPECT_EQ(s.at(5, 4), 0x050307u);
    EXPECT_EQ(s.at(6, 3), 0u);  // source column 6 does not exist
    EXPECT_EQ(GpiBitBlt(target, m.ps, 3, pts, 0x0066, BBO_IGNORE), GPI_ERROR);
    pm::destroySurfacePS(target);
}

TEST(GpiColors, LogColorTableConsecutiveAndRgbMode) {
    MemoryPS m(4, 4);
    LONG table[16] = {};
    ASSERT_EQ(GpiQueryLogColorTable(m.ps, 0, 0, 16, table), 16);
    EXPECT_EQ(table[CLR_BLUE], 0x0000FF);
    EXPECT_EQ(table[CLR_PALEGRAY], 0xCCCCCC);
    LONG mine[3] = {0x112233, 0x445566, 0x778899};
    // Replaces indexes 2..4 only. Index 3 therefore gives the second value, and 1 and 5 keep their
    // defaults.
    ASSERT_TRUE(GpiCreateLogColorTable(m.ps, 0, LCOLF_CONSECRGB, 2, 3, mine));
    RECTL r{0, 0, 1, 1};
    WinFillRect(m.ps, &r, 3);
    EXPECT_EQ(pm::surfaceOfPS(m.ps)->at(0, 0), 0x445566u);
    WinFillRect(m.ps, &r, CLR_WHITE);  // the fixed colours stay
    EXPECT_EQ(pm::surfaceOfPS(m.ps)->at(0, 0), 0xFFFFFFu);
    ASSERT_EQ(GpiQueryLogColorTable(m.ps, 0, 0, 16, table), 16);
    EXPECT_EQ(table[1], 0x0000FF);
    EXPECT_EQ(table[4], 0x778899);
    EXPECT_EQ(table[5], 0x00FFFF);
    // RGB mode: colour values are 0xRRGGBB.
    ASSERT_TRUE(GpiCreateLogColorTable(m.ps, 0, LCOLF_RGB, 0, 0, nullptr));
    // In RGB mode there is no table to copy, so the query answers QLCT_RGB instead of a count.
    EXPECT_EQ(GpiQueryLogColorTable(m.ps, 0, 0, 16, table), QLCT_RGB);
    WinFillRect(m.ps, &r, 0x00FE01);
    EXPECT_EQ(pm::surfaceOfPS(m.ps)->at(0, 0), 0x00FE01u);
    // Back to the default table.
    ASSERT_TRUE(GpiCreateLogColorTable(m.ps, 0, LCOLF_DEFAULT, 0, 0, nullptr));
    WinFillRect(m.ps, &r, 3);
    EXPECT_EQ(pm::surfaceOfPS(m.ps)->at(0, 0), 0xFF00FFu);
    // Ten entries from 250 would run to index 259, and the call is refused. The array holds just
    // three values, so the range has to be checked before they are read.
    EXPECT_FALSE(GpiCreateLogColorTable(m.ps, 0, LCOLF_CONSECRGB, 250, 10, mine));
}

TEST(GpiColors, EachMemoryPSStartsWithTheDefaultTable) {
    LONG mine[1] = {0x010203};
    {
        // This PS changes index 2 and is gone before the next one is created; the new PS must show
        // the default red there, even if it reuses the old one's place.
        MemoryPS m(2, 2);
        GpiCreateLogColorTable(m.ps, 0, LCOLF_CONSECRGB, 2, 1, mine);
    }
    MemoryPS fresh(2, 2);
    RECTL r{0, 0, 1, 1};
    WinFillRect(fresh.ps, &r, 2);
    EXPECT_EQ(pm::surfaceOfPS(fresh.ps)->at(0, 0), 0xFF0000u);
}
