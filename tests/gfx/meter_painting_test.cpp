/*
 * Drives the pane text builder and the pane painter on in-memory surfaces and compares strings,
 * single pels or whole pixel buffers with what is expected. The code under test reads its inputs
 * from globals, so the fixture puts these into a known state first; a test then changes the few it
 * cares about, calls buildPaneText or drawMeterPane and looks at the result. The shown CPU load is
 * also carried from one paint to the next. Rows count from the bottom, so the top row of a pane of
 * height h is h - 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/ids.h"
#include "core/meter_status.h"
#include "core/settings.h"
#include "gfx_fixture.h"
#include "pm/dos/dos_time.h"
#include "ui/bar_graph.h"
#include "ui/meter_inputs.h"
#include "ui/meter_painting.h"
#include "ui/palette.h"

namespace {

class MeterPane : public ::testing::Test {
protected:
    // Only the globals listed here are reset. The uptime, the meter statuses and the user colours
    // keep what an earlier test left, so a test that changes or needs them has to deal with that
    // itself.
    void SetUp() override {
        Settings.iDrawBorder = 0;
        Settings.iCPUGraph = 0;
        Settings.iCPUText = 1;
        Settings.iIPGraphEnabled = 0;
        Settings.iIPTotals = 1;
        Settings.iIPAdaptive = 0;
        Settings.iRAMText = 1;
        Settings.iRAMUptime = 0;
        Settings.iRAMClock = 0;
        Settings.iCompactUnits = 0;  // the plain figures
        Settings.processorCount = 1;
        Settings.iCPUAll = 0;
        Settings.cpuLoad[0] = 0;
        Settings.cpuLoad[1] = 0;
        Settings.mailCount = 0;
        Settings.freeMemory = 0;
        trafficInRate = 0;
        trafficOutRate = 0;
        trafficInTotal = 0;
        trafficOutTotal = 0;
        trafficScale = 1;
        cpuShownLoad = 0;
        selectPalette(1);  // Inverse Gray: black text, pale gray background, dark gray bars
    }
    // SetUp turns compact units off to get the plain strings; turning them on again keeps that
    // choice from reaching tests outside this fixture in the same process.
    void TearDown() override { Settings.iCompactUnits = 1; }
    struct Lines {
        char main[kPaneLineSize];
        char second[kPaneLineSize];
    };
    static Lines text(ULONG pane, bool twoLines) {
        Lines l;
        // Fills both buffers with a non-zero byte, so that a line the builder leaves untouched or
        // unterminated cannot pass for an empty string.
        std::memset(&l, 'z', sizeof l);
        buildPaneText(pane, twoLines, l.main, l.second);
        return l;
    }
    // Height of "X" in the pane font, as painting measures it.
    static LONG xHeight(HPS ps) {
        LONG h = 0;
        // Only the height is wanted, hence the null width pointer. With h preset to 0, a
        // measurement that writes nothing makes the caller's ASSERT_GT fail instead of yielding a
        // random threshold.
        measureText(ps, "X", nullptr, &h);
        return h;
    }
};

// Pels are 0xRRGGBB. Gray values are the fill colours of palette 1; black and white also turn up
// as the edges of bars and borders.
constexpr uint32_t kBack = 0xCCCCCC, kBar = 0x808080, kWhite = 0xFFFFFF, kBlack = 0x000000;

// What WinDrawText draws for a pane's lines on a pane of w x h in palette 1 (no border).
pm::Surface expectedText(LONG w, LONG h, const char* mainLine, const char* secondLine) {
    TestSurface t(w, h, kBack);
    RECTL r{0, 0, w, h};
    // An empty second line selects the one-line layout, centred in the whole pane; otherwise each
    // line is centred in its own half, the main line in the upper one. Drawing the expected image
    // with the same call as the painter's text keeps the comparison independent of glyph shapes.
    if (!secondLine[0]) {
        WinDrawText(t.ps, -1, mainLine, &r, CLR_BLACK, 0, DT_CENTER | DT_VCENTER);
    } else {
        RECTL half;
        splitRect(r, half, upperHalf);
        WinDrawText(t.ps, -1, mainLine, &half, CLR_BLACK, 0, DT_CENTER | DT_VCENTER);
        splitRect(r, half, lowerHalf);
        WinDrawText(t.ps, -1, secondLine, &half, CLR_BLACK, 0, DT_CENTER | DT_VCENTER);
    }
    return t.surface;
}

}  // namespace

// Values below 1024 stay as they are; larger ones are divided by 1024 and get one decimal. K
// reaches up to 1048575, which rounds to 1024.0K, and there is no G form: 5368709120 / 1048576
// gives 5120.0M.
TEST(FormatByteCount, UnitsAndRounding) {
    struct Case {
        uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},           {1023, "1023"},        {1024, "1.0K"},           {2048, "2.0K"},
        {1536, "1.5K"},     {1048575, "1024.0K"},  {1048576, "1.0M"},        {4294967295u, "4096.0M"},
        {5368709120ull, "5120.0M"},
    };
    for (const auto& c : cases) {
        char buf[kByteCountSize];
        formatByteCount(buf, c.value);
        EXPECT_STREQ(buf, c.text) << c.value;
    }
}

TEST_F(MeterPane, TextsForEveryMode) {
    trafficInRate = 2048;
    trafficOutRate = 100;
    trafficInTotal = 1048576;
    trafficOutTotal = 4096;
    Settings.mailCount = 17;
    // The memory text counts whole K, so the 1023 odd bytes are dropped and 8192K remains.
    Settings.freeMemory = 8u * 1048576u + 1023u;
    Settings.uptime.days = 1;
    Settings.uptime.hours = 2;
    Settings.uptime.minutes = 3;
    Settings.uptime.seconds = 4;
    // With totals at 0 the traffic text is empty, 1 gives the rates and 2 adds the totals. On two
    // lines the second one holds the outgoing rate in mode 1 but the totals in mode 2. When the
    // memory figure is off, the one-line form keeps the blank that would have separated it from
    // the uptime.
    struct Case {
        ULONG pane;
        int totals, ramText, ramUptime;
        bool twoLines;
        const char* main;
        const char* second;
    } cases[] = {
        {1024, 1, 1, 0, false, "17", ""},
        {1024, 1, 1, 0, true, "17", ""},
        {1025, 0, 1, 0, true, "", ""},
        {1025, 0, 1, 0, false, "", ""},
        {1025, 1, 1, 0, true, "2.0K in", "100 out"},
        {1025, 1, 1, 0, false, "2.0K:100", ""},
        {1025, 2, 1, 0, false, "2.0K:100 (1.0M:4.0K)", ""},
        {1025, 2, 1, 0, true, "2.0K:100", "Total 1.0M in :4.0K out"},
        {1026, 1, 1, 0, false, "8192K", ""},
        {1026, 1, 1, 1, false, "8192K [1:02:03:04]", ""},
        {1026, 1, 1, 1, true, "8192K", "[1:02:03:04]"},
        {1026, 1, 0, 1, true, "", "[1:02:03:04]"},
        {1026, 1, 0, 1, false, " [1:02:03:04]", ""},
        {1026, 1, 0, 0, false, "", ""},
        {1027, 2, 1, 1, true, "", ""},
    };
    for (const auto& c : cases) {
        Settings.iIPTotals = c.totals;
        Settings.iRAMText = c.ramText;
        Settings.iRAMUptime = c.ramUptime;
        Lines l = text(c.pane, c.twoLines);
        EXPECT_STREQ(l.main, c.main) << c.pane << " totals " << c.totals << " two " << c.twoLines;
        EXPECT_STREQ(l.second, c.second) << c.pane << " totals " << c.totals << " two " << c.twoLines;
    }
    Settings.mailCount = -3;
    EXPECT_STREQ(text(1024, false).main, "-3");
    // A failing mail check marks the last known count, or shows no count before any success.
    Settings.mailCount = 12;
    // After the reset no reading has succeeded, so the failure shows the bare mark although
    // mailCount already holds 12. The later failure follows a success and therefore keeps the
    // count in front of the mark.
    resetMeterStatus(Meter::mail);
    reportReadingFailed(Meter::mail, "down");
    EXPECT_STREQ(text(1024, false).main, "?");
    reportReadingOk(Meter::mail);
    EXPECT_STREQ(text(1024, false).main, "12");
    reportReadingFailed(Meter::mail, "down");
    EXPECT_STREQ(text(1024, false).main, "12?");
    resetMeterStatus(Meter::mail);
    Settings.freeMemory = 8ull << 30;  // more than 32 bits can hold
    Settings.iRAMText = 1;
    Settings.iRAMUptime = 0;
    // 8 GiB / 1024 is 8388608 K; a byte count held in 32 bits would have wrapped to 0.
    EXPECT_STREQ(text(1026, false).main, "8388608K");
}

TEST_F(MeterPane, ClockShowsTheTimeOfDayWithALeadingBlank) {
    Settings.iRAMText = 0;
    Settings.iRAMClock = 1;
    // The builder reads the clock itself, so the call is bracketed by two readings and judged only
    // if both show the same second. Up to five attempts make a failure by bad timing very
    // unlikely.
    for (int attempt = 0; attempt < 5; ++attempt) {
        DATETIME before, after;
        DosGetDateTime(&before);
        // Two lines are allowed, yet the clock belongs to the main line; the second stays empty as
        // the uptime is off.
        Lines l = text(1026, true);
        DosGetDateTime(&after);
        if (before.seconds != after.seconds) continue;  // the second turned over meanwhile
        char want[32];
        std::snprintf(want, sizeof want, " [%02u:%02u:%02u]", before.hours, before.minutes, before.seconds);
        EXPECT_STREQ(l.main, want);
        EXPECT_STREQ(l.second, "");
        return;
    }
    FAIL() << "clock never held still";
}

// Feeds the builder extreme figures: ~0 bytes is 18014398509481983K, followed by an uptime with a
// ten-digit day count and the clock.
TEST_F(MeterPane, LongLinesAreCutAt255Characters) {
    Settings.iRAMText = 1;
    Settings.iRAMUptime = 1;
    Settings.iRAMClock = 1;
    Settings.freeMemory = ~0ull;
    Settings.uptime.days = 4000000000u;
    Lines l = text(1026, false);
    EXPECT_LE(std::strlen(l.main), 255u);
    // A search backwards from position 0 can match only at the very start, so this says that the
    // line begins with the memory figure and not with a bracket.
    EXPECT_EQ(std::string(l.main).rfind(" [", 0), std::string::npos);
}

TEST_F(MeterPane, TwoLinesFromTwiceTheHeightOfX) {
    trafficInRate = 2048;
    trafficOutRate = 100;
    TestSurface probe(4, 4);
    // The threshold depends on the pane font, so it is measured here instead of being written down
    // as a number.
    LONG x = xHeight(probe.ps);
    ASSERT_GT(x, 5);
    const LONG w = 90;
    // Tests both sides of the limit: at 2 * x the rates are split over two lines, one pel lower
    // they share one line with a colon between them.
    for (LONG h : {2 * x, 2 * x - 1}) {
        TestSurface pane(w, h);
        drawMeterPane(ID_TRAFFIC_PANE, pane.ps, {0, 0, w, h});
        bool two = h == 2 * x;
        pm::Surface want = two ? expectedText(w, h, "2.0K in", "100 out") : expectedText(w, h, "2.0K:100", "");
        EXPECT_TRUE(pane.surface.pixels == want.pixels) << "height " << h;
    }
    // A square pane is wide: the CPU bar grows from the left.
    Settings.iCPUGraph = 1;
    Settings.iCPUText = 0;
    // 50 % of 40 pels is 20, columns 0 to 19. The pels at row 20 also tell the direction, since a
    // bar growing upwards would end at row 19 and leave them all in the background colour.
    Settings.cpuLoad[0] = 50;
    TestSurface square(40, 40);
    drawMeterPane(ID_CPU_PANE, square.ps, {0, 0, 40, 40});
    EXPECT_EQ(square.at(19, 20), kBlack);  // the bar's right edge, at 20 pels
    EXPECT_EQ(square.at(20, 20), kBack);
    EXPECT_EQ(square.at(10, 20), kBar);
    EXPECT_EQ(square.at(10, 39), kWhite);  // the bar's top row: the whole height
}

TEST_F(MeterPane, CpuLoadRisesAtOnceAndFallsHalfway) {
    TestSurface pane(40, 20);
    auto paint = [&] { drawMeterPane(ID_CPU_PANE, pane.ps, {0, 0, 40, 20}); };
    // The painter keeps the shown load here between paints and updates it on each CPU paint, so
    // presetting it fixes the starting point of the fall.
    cpuShownLoad = 80;
    Settings.cpuLoad[0] = 20;
    std::vector<int32_t> shown;
    for (int i = 0; i < 7; ++i) {
        paint();
        shown.push_back(cpuShownLoad);
    }
    // A falling load shows the truncated mean of the old and the new value: (80 + 20) / 2 = 50,
    // (50 + 20) / 2 = 35, (35 + 20) / 2 = 27 and so on. Truncation also lets it arrive: (21 + 20)
    // / 2 gives 20, where rounding up would stay at 21.
    EXPECT_EQ(shown, (std::vector<int32_t>{50, 35, 27, 23, 21, 20, 20}));
    Settings.cpuLoad[0] = 80;
    paint();
    EXPECT_EQ(cpuShownLoad, 80);
    // Two processors: the mean of the first two, truncated.
    Settings.processorCount = 4;
    Settings.cpuLoad[0] = 50;
    Settings.cpuLoad[1] = 51;
    // (50 + 51) / 2 truncates to 50. Starting from that same value keeps the gradual fall out of
    // the result.
    cpuShownLoad = 50;
    paint();
    EXPECT_EQ(cpuShownLoad, 50);
    EXPECT_TRUE(pane.surface.pixels == expectedText(40, 20, "50%", "").pixels);
    // With the whole machine and its busiest processor as the pair, the text shows the first.
    Settings.iCPUAll = 1;
    Settings.cpuLoad[0] = 6;
    Settings.cpuLoad[1] = 100;
    cpuShownLoad = 6;
    paint();
    // The mean of the pair would have been 53, so a 6 proves that only the first value is used.
    EXPECT_EQ(cpuShownLoad, 6);
    EXPECT_TRUE(pane.surface.pixels == expectedText(40, 20, "6%", "").pixels);
    Settings.iCPUAll = 0;
    // Out of range loads are clamped.
    Settings.processorCount = 1;
    Settings.cpuLoad[0] = 250;
    paint();
    EXPECT_EQ(cpuShownLoad, 100);
    Settings.cpuLoad[0] = -30;
    // Starts at 0 so that only the clamp is tested: an unclamped -30 would have moved the shown
    // load to -15.
    cpuShownLoad = 0;
    paint();
    EXPECT_EQ(cpuShownLoad, 0);
}

TEST_F(MeterPane, CpuBarsSmoothedForOneProcessorRawForTwo) {
    Settings.iCPUGraph = 1;
    Settings.iCPUText = 0;
    // The shown load falls to (80 + 20) / 2 = 50, and the single bar follows that value and not
    // the raw 20.
    cpuShownLoad = 80;
    Settings.cpuLoad[0] = 20;
    TestSurface one(100, 20);
    drawMeterPane(ID_CPU_PANE, one.ps, {0, 0, 100, 20});
    EXPECT_EQ(one.at(49, 10), kBlack);  // 50 of 100 pels: right edge at 49
    EXPECT_EQ(one.at(48, 10), kBar);
    EXPECT_EQ(one.at(50, 19), kBack);

    Settings.processorCount = 2;
    Settings.cpuLoad[0] = 30;
    Settings.cpuLoad[1] = 90;
    // Set high so that smoothing would show if it entered here: 30 would be drawn as 65 and 90 as
    // 95.
    cpuShownLoad = 100;
    TestSurface two(100, 20);
    drawMeterPane(ID_CPU_PANE, two.ps, {0, 0, 100, 20});
    // Upper half rows 11..19: processor 0 at 30 %; lower half rows 0..8: processor 1 at 90 %.
    EXPECT_EQ(two.at(28, 15), kBar);
    EXPECT_EQ(two.at(30, 15), kBack);
    EXPECT_EQ(two.at(29, 19), kBlack);  // the upper bar's right edge over its top row
    EXPECT_EQ(two.at(88, 4), kBar);
    EXPECT_EQ(two.at(90, 4), kBack);
    EXPECT_EQ(two.at(5, 10), kBack);  // the gap rows between the halves
    EXPECT_EQ(two.at(5, 9), kBack);
}

TEST_F(MeterPane, TrafficBarsShareOneScale) {
    Settings.iIPGraphEnabled = 1;
    // Without text no glyph can cover the pels looked at below.
    Settings.iIPTotals = 0;
    trafficInRate = 500;
    trafficOutRate = 2000;
    // Both rates are measured against this one value: 500 / 1000 of 100 pels is 50, rows 0 to 49,
    // while 2000 would ask for 200 pels and stops at the pane's height. Column 4 lies in the left
    // half, column 14 in the right.
    trafficScale = 1000;
    TestSurface pane(20, 100);  // tall: bars grow upwards, left and right halves
    drawMeterPane(ID_TRAFFIC_PANE, pane.ps, {0, 0, 20, 100});
    EXPECT_EQ(pane.at(4, 49), kWhite);  // input at half the height: top row 49
    EXPECT_EQ(pane.at(4, 50), kBack);
    EXPECT_EQ(pane.at(14, 99), kWhite);  // output above the scale: full length
}

TEST_F(MeterPane, BorderGivesOnlyTheCpuPaneABlackLeftEdge) {
    Settings.iDrawBorder = 1;
    Settings.iCPUText = 0;
    Settings.iRAMText = 0;
    for (ULONG id : {ID_MAIL_PANE, ID_TRAFFIC_PANE, ID_MEMORY_PANE, ID_CPU_PANE}) {
        Settings.iIPTotals = 0;
        // The mail pane still draws its count, a centred 0; the pels tested lie on the edges or
        // right beside them, clear of it.
        Settings.mailCount = 0;
        TestSurface pane(30, 12);
        drawMeterPane(id, pane.ps, {0, 0, 30, 12});
        EXPECT_EQ(pane.at(5, 11), kBlack) << id;   // top row
        EXPECT_EQ(pane.at(29, 5), kWhite) << id;   // right column
        EXPECT_EQ(pane.at(5, 0), kWhite) << id;    // bottom row
        // This corner belongs to the left and the bottom edge. It is white in the CPU pane too, so
        // the bottom row wins over the black left column.
        EXPECT_EQ(pane.at(0, 0), kWhite) << id;
        EXPECT_EQ(pane.at(29, 11), kWhite) << id;  // right column over the top row
        EXPECT_EQ(pane.at(0, 5), id == ID_CPU_PANE ? kBlack : kBack) << id;
        // One pel inside the edge the background begins, so the border is a single pel thick.
        EXPECT_EQ(pane.at(1, 5), kBack) << id;
        EXPECT_EQ(pane.at(28, 10), kBack) << id;
    }
}

TEST_F(MeterPane, GraphModesPaintTheGrid) {
    // Mode 2 paints a graph on a grid where mode 1 paints bars. In a pane 40 pels wide the first
    // vertical grid line falls on the last column, so one pel at mid-height shows whether the grid
    // was drawn.
    Settings.iCPUGraph = 2;
    Settings.iCPUText = 0;
    TestSurface cpu(40, 20);
    drawMeterPane(ID_CPU_PANE, cpu.ps, {0, 0, 40, 20});
    EXPECT_EQ(cpu.at(39, 10), 0x008080u);  // first vertical grid line at R = 39
    Settings.iIPGraphEnabled = 2;
    Settings.iIPTotals = 0;
    TestSurface traffic(40, 20);
    drawMeterPane(ID_TRAFFIC_PANE, traffic.ps, {0, 0, 40, 20});
    EXPECT_EQ(traffic.at(39, 10), 0x008080u);
}

TEST(Palettes, SelectCopiesTheRow) {
    selectPalette(4);
    EXPECT_EQ(Settings.iCurrPalette, 4);
    EXPECT_EQ(currentPalette.text, 4);
    EXPECT_EQ(currentPalette.background, -1);
    EXPECT_EQ(currentPalette.barGraph, 12);
    EXPECT_EQ(currentPalette.graph1, 3);
    EXPECT_EQ(currentPalette.graph2, 6);
    EXPECT_EQ(currentPalette.grid, 13);
    selectPalette(8);
    EXPECT_EQ(currentPalette.text, 1);
    EXPECT_EQ(currentPalette.grid, 6);
    selectPalette(42);  // a damaged profile value
    // An index without a row falls back to row 1, and the setting itself is corrected as well, so
    // it does not keep the 42.
    EXPECT_EQ(Settings.iCurrPalette, 1);
    EXPECT_EQ(currentPalette.background, CLR_PALEGRAY);
}

TEST(Palettes, UserTableFillsEntriesOneToSix) {
    Settings.iPal0 = 0x010101;
    Settings.iPal5 = 0x060606;
    LONG table[16];
    // Gives each entry its own negative value, which no RGB colour has, so that untouched entries
    // can be told from filled ones. User colour n lands in entry n + 1: iPal0 in 1, iPal5 in 6.
    for (LONG i = 0; i < 16; ++i) table[i] = -100 - i;
    fillUserColorTable(table);
    EXPECT_EQ(table[0], -100);
    EXPECT_EQ(table[1], 0x010101);
    EXPECT_EQ(table[2], Settings.iPal1);
    EXPECT_EQ(table[6], 0x060606);
    EXPECT_EQ(table[7], -107);
    EXPECT_EQ(table[15], -115);
    // Settings outlives the test, so the two changed colours are set again for whatever runs
    // later.
    Settings.iPal0 = 0x000000;
    Settings.iPal5 = 0x808080;
}

TEST_F(MeterPane, UserColoursBelongToOnePaint) {
    Settings.iRAMText = 0;
    // Palette 8 takes its background from this user colour, so the whole pane has to turn magenta
    // in the first paint.
    Settings.iPal1 = 0xFF00FF;
    selectPalette(8);
    TestSurface pane(30, 12);
    drawMeterPane(ID_MEMORY_PANE, pane.ps, {0, 0, 30, 12});
    EXPECT_EQ(pane.countNot(0, 0, 29, 11, 0xFF00FF), 0);
    // Paints the same PS again with a built-in palette. A user colour table left loaded by the
    // first paint would change what the palette's indices mean.
    selectPalette(2);
    drawMeterPane(ID_MEMORY_PANE, pane.ps, {0, 0, 30, 12});
    EXPECT_EQ(pane.countNot(0, 0, 29, 11, 0xCCCCCC), 0);  // index 15 with the default table again
    // The fixture does not reset user colours, so the test does it here.
    Settings.iPal1 = 0xCCCCCC;
}

TEST_F(MeterPane, PaneOnALargerWindowSurfaceLandsInItsPlace) {
    Settings.iRAMText = 0;
    pm::Surface window;
    window.resize(100, 40, 0x123456);
    // The PS has its origin at (50, 10) and is clipped to the pane's area, so pane column 0 is
    // window column 50 and pane row 11 is window row 21. The painter is still given a rectangle
    // that starts at (0, 0).
    HPS ps = pm::createSurfacePS(&window, {50, 10}, {50, 10, 80, 22});
    pm::setPSFontFromPresParam(ps, "8.Helv");
    drawMeterPane(ID_MEMORY_PANE, ps, {0, 0, 30, 12});
    for (LONG y = 0; y < 40; ++y)
        for (LONG x = 0; x < 100; ++x) {
            bool inside = x >= 50 && x < 80 && y >= 10 && y < 22;
            // Stops at the first wrong pel; a misplaced pane would otherwise report up to 4000 of
            // them.
            ASSERT_EQ(window.at(x, y), inside ? kBack : 0x123456u) << x << "," << y;
        }
    pm::destroySurfacePS(ps);
}
