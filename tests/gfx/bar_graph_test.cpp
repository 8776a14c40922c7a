/*
 * Checks the bar and history graph painters pel by pel, along with the rectangle split and the
 * traffic scale that go with them. Each drawing test fills a small in-memory TestSurface with a
 * known colour, lets the painter draw through its PS and reads single pixels back. Rows count from
 * the bottom, and a rectangle's xRight and yTop lie just outside it, so expected edges are often
 * one less than the corner. The graph tests share a fixture that fixes palette and pane size,
 * because the expected colours and positions hold only for those.
 */
#include <gtest/gtest.h>

#include "core/settings.h"
#include "gfx_fixture.h"
#include "ui/bar_graph.h"
#include "ui/meter_inputs.h"
#include "ui/palette.h"

namespace {
constexpr uint32_t kBackground = 0x000000, kWhite = 0xFFFFFF, kBlack = 0x000000;
constexpr uint32_t kPink = 0xFF00FF, kYellow = 0xFFFF00, kDarkCyan = 0x008080, kBlue = 0x0000FF;
constexpr uint32_t kGray = 0x777777;  // what the surface holds before drawing

bool sameRect(const RECTL& a, const RECTL& b) {
    return a.xLeft == b.xLeft && a.yBottom == b.yBottom && a.xRight == b.xRight && a.yTop == b.yTop;
}
}  // namespace

// The expected halves are (size - 1) / 2 pels long: 9 for 20 and 10 for 21. The upper or right
// half starts at size / 2 + 1, so 21 columns give 0..9 and 11..20 with column 10 free. A selector
// that names no half returns the source unchanged.
TEST(SplitRect, HalvesLeaveAGapOfOneOrTwo) {
    struct Case {
        RECTL source;
        int selector;
        RECTL expected;
    } cases[] = {
        // 20 rows: 11..19 and 0..8, two rows between.
        {{0, 0, 10, 20}, upperHalf, {0, 11, 10, 20}},
        {{0, 0, 10, 20}, lowerHalf, {0, 0, 10, 9}},
        // 21 rows: 11..20 and 0..9, one row between.
        {{0, 0, 10, 21}, upperHalf, {0, 11, 10, 21}},
        {{0, 0, 10, 21}, lowerHalf, {0, 0, 10, 10}},
        // Relative to the source's corner.
        {{5, 7, 25, 27}, upperHalf, {5, 18, 25, 27}},
        {{5, 7, 25, 27}, leftHalf, {5, 7, 14, 27}},
        {{5, 7, 25, 27}, rightHalf, {16, 7, 25, 27}},
        {{0, 0, 21, 4}, leftHalf, {0, 0, 10, 4}},
        {{0, 0, 21, 4}, rightHalf, {11, 0, 21, 4}},
        {{1, 2, 3, 4}, 7, {1, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        // Filled with -1 so that a call which writes nothing cannot match an expected rectangle.
        RECTL out{-1, -1, -1, -1};
        splitRect(c.source, out, c.selector);
        EXPECT_TRUE(sameRect(out, c.expected))
            << c.selector << ": " << out.xLeft << "," << out.yBottom << "," << out.xRight << "," << out.yTop;
    }
}

// A value of 0 still draws three columns: the white left edge, one column of colour and the black
// right edge. The corners show which edge wins where two meet.
TEST(DrawBar, ZeroLeavesAThreePixelStub) {
    TestSurface t(60, 30, kGray);
    drawBar(t.ps, {10, 10, 50, 20}, 0, 100, 1, CLR_BLUE);
    for (LONG y = 11; y <= 19; ++y) EXPECT_EQ(t.at(10, y), kWhite) << y;  // left column
    EXPECT_EQ(t.at(10, 10), kBlack);                                       // bottom row wins there
    EXPECT_EQ(t.at(11, 19), kWhite);                                       // top row
    for (LONG y = 11; y <= 18; ++y) EXPECT_EQ(t.at(11, y), kBlue) << y;   // one column of colour
    EXPECT_EQ(t.at(11, 10), kBlack);                                       // bottom row
    for (LONG y = 10; y <= 19; ++y) EXPECT_EQ(t.at(12, y), kBlack) << y;  // right column
    // Column 13 onwards and row 20 upwards keep the gray: the painter does not clear the unused
    // part of its rectangle.
    EXPECT_EQ(t.countNot(13, 10, 49, 19, kGray), 0);
    EXPECT_EQ(t.countNot(10, 20, 12, 29, kGray), 0);
}

// The length is size * value / maximum, truncated, then held between 3 and the full size. With 40
// columns, 1 of 3 gives 13; with 20 rows, 1 of 100 gives 0 and is raised to 3. The value
// 0xFFFFFFFF must stop at 40, although its product with the size does not fit in 32 bits.
TEST(DrawBar, LengthFollowsValueAndStopsAtTheMaximum) {
    struct Case {
        uint32_t value, maximum;
        int orientation;
        LONG length;
    } cases[] = {
        {500, 100, 1, 40}, {100, 100, 1, 40}, {50, 100, 1, 20}, {1, 3, 1, 13},
        {50, 100, 2, 10},  {7, 7, 2, 20},     {1, 100, 2, 3},   {0xFFFFFFFFu, 1, 1, 40},
    };
    for (const auto& c : cases) {
        TestSurface t(60, 40, kGray);
        RECTL r{10, 10, 50, 30};
        drawBar(t.ps, r, c.value, c.maximum, c.orientation, CLR_BLUE);
        if (c.orientation == 1) {
            LONG end = r.xLeft + c.length;  // first column past the bar
            EXPECT_EQ(t.at(end - 1, 20), kBlack) << c.value;
            EXPECT_EQ(t.at(end, 20), kGray) << c.value;
            if (c.length > 3) {
                EXPECT_EQ(t.at(end - 2, 20), kBlue) << c.value;
            }
        } else {
            LONG end = r.yBottom + c.length;
            EXPECT_EQ(t.at(30, end - 1), kWhite) << c.value;
            EXPECT_EQ(t.at(30, end), kGray) << c.value;
            EXPECT_EQ(t.at(49, end - 1), kBlack) << c.value;  // right column over the top row
        }
    }
}

// The points lie 3 pels apart, going left from R: 60, 57 and so on to 3, which makes 20, as the
// next would fall left of L. The base line is row B + 1 = 2, so a full-scale value rises 36 rows
// to T.
class HistoryGraph : public ::testing::Test {
protected:
    // Rectangle 61 x 39: L 1, B 1, R 60, T 38, 20 points, height 36.
    static constexpr LONG W = 61, H = 39, L = 1, B = 1, R = 60, T = 38, N = 20, Height = 36;
    // The colours expected below are those of palette 4; another palette selected by an earlier
    // test would break them.
    void SetUp() override { selectPalette(4); }
    HistorySnapshot h{};
};

TEST_F(HistoryGraph, FirstVerticalGridLineMovesFourPelsPerPhase) {
    for (int32_t phase = 0; phase < 3; ++phase) {
        TestSurface t(W, H, kBackground);
        // With both series null only the background and the grid are drawn.
        drawHistoryGraph(t.ps, {0, 0, W, H}, nullptr, nullptr, 100, 100, 0, phase);
        // Columns 60, 56 and 52. The lines stand 12 pels apart, so a phase of 3 would put the line
        // on column 48, where phase 0 already has its second one; three phases make a full cycle.
        LONG x = R - 4 * phase;
        EXPECT_EQ(t.countNot(x, B, x, T, kDarkCyan), 0) << phase;
        EXPECT_EQ(t.countNot(x - 12, B, x - 12, T, kDarkCyan), 0) << phase;
        EXPECT_EQ(t.at(x - 1, B), kBackground) << phase;
        // At phase 0 the line is on the surface's last column, with no neighbour to its right.
        if (phase > 0) {
            EXPECT_EQ(t.at(x + 1, B), kBackground) << phase;
        }
        EXPECT_EQ(t.at(x, T + 1), kBackground) << phase;
        EXPECT_EQ(t.at(x, B - 1), kBackground) << phase;
    }
    // Horizontal lines every 9 pels from B + 4, from L to R.
    TestSurface t(W, H, kBackground);
    drawHistoryGraph(t.ps, {0, 0, W, H}, nullptr, nullptr, 100, 100, 0, 1);
    for (LONG y : {5, 14, 23, 32}) {
        EXPECT_EQ(t.countNot(L, y, R, y, kDarkCyan), 0) << y;
        EXPECT_EQ(t.at(L - 1, y), kBackground);
        EXPECT_EQ(t.at(R + 1, y), kBackground);
    }
    EXPECT_EQ(t.at(L + 1, 6), kBackground);
    EXPECT_EQ(t.at(L + 1, 37), kBackground);  // 41 would be next: beyond T
}

TEST_F(HistoryGraph, FixedMaximumDrawsFiftyAtHalfHeight) {
    for (int i = 0; i < kHistorySize; ++i) h.firstSeries[i] = 50;
    TestSurface t(W, H, kBackground);
    // The data goes in as the second series, hence yellow. The maximum of 100 is given, so the
    // samples do not change the scale.
    drawHistoryGraph(t.ps, {0, 0, W, H}, nullptr, h.firstSeries, 100, 100, 1023, 0);
    // Row 20: the base line at 2 plus 18 of the 36 rows. No horizontal grid line lies there.
    LONG y = B + 1 + Height / 2;
    for (LONG x = R - 3 * (N - 1); x <= R; ++x) EXPECT_EQ(t.at(x, y), kYellow) << x;
    EXPECT_EQ(t.at(R - 3 * (N - 1) - 1, y), kBackground);
    for (LONG x = L; x <= R; ++x) {
        EXPECT_NE(t.at(x, y + 1), kYellow);
        EXPECT_NE(t.at(x, y - 1), kYellow);
    }
    // 33 of 100 on 36 rows: 11.88, truncated.
    for (int i = 0; i < kHistorySize; ++i) h.firstSeries[i] = 33;
    TestSurface u(W, H, kBackground);
    drawHistoryGraph(u.ps, {0, 0, W, H}, nullptr, h.firstSeries, 100, 100, 1023, 0);
    EXPECT_EQ(u.at(R, B + 1 + 11), kYellow);
}

TEST_F(HistoryGraph, AutomaticMaximumUsesOnlyVisibleSamples) {
    h.count = 1000;
    h.firstSeries[0] = 4096;
    h.firstSeries[1] = 2048;
    // Index 0 is the newest sample and is drawn at R. Index 25 is within count but past the 20
    // points, so it must not flatten the curve.
    h.firstSeries[N + 5] = 100000;  // older than the pane shows
    TestSurface t(W, H, kBackground);
    // A maximum of -1 asks for the scale to be taken from the samples.
    drawHistoryGraph(t.ps, {0, 0, W, H}, h.firstSeries, h.secondSeries, -1, -1, h.count, 0);
    EXPECT_EQ(t.at(R, T), kPink);                    // the maximum reaches row T
    EXPECT_EQ(t.at(R - 3, B + 1 + Height / 2), kPink);  // half of it, half the height
    EXPECT_EQ(t.at(R - 6, B + 1), kYellow);           // series two on top, on the base line
    EXPECT_EQ(t.at(R - 3 * (N - 1), B + 1), kYellow);
}

// Both series are measured against 20, the larger of their maxima, so 10 reaches only half the
// height. With a scale for each series both would touch T.
TEST_F(HistoryGraph, SharedScaleIsTheLargerMaximum) {
    h.count = 2;
    h.firstSeries[0] = 10;
    h.secondSeries[0] = 20;
    TestSurface t(W, H, kBackground);
    drawHistoryGraph(t.ps, {0, 0, W, H}, h.firstSeries, h.secondSeries, -1, -1, h.count, 0);
    EXPECT_EQ(t.at(R, T), kYellow);
    EXPECT_EQ(t.at(R, B + 1 + Height / 2), kPink);
}

TEST_F(HistoryGraph, EmptyHistoryDrawsFlatLinesOnTheBase) {
    // These values must have no effect while count is 0.
    for (int i = 0; i < kHistorySize; ++i) h.firstSeries[i] = h.secondSeries[i] = 5;
    TestSurface t(W, H, kBackground);
    drawHistoryGraph(t.ps, {0, 0, W, H}, h.firstSeries, nullptr, -1, -1, 0, 0);
    for (LONG i = 0; i < N; ++i) EXPECT_EQ(t.at(R - 3 * i, B + 1), kPink) << i;
    for (LONG y = B + 2; y <= T; ++y)
        for (LONG x = L; x <= R; ++x) EXPECT_NE(t.at(x, y), kPink) << x << "," << y;
    // Points beyond count lie on the base line too.
    h.firstSeries[0] = 7;
    TestSurface u(W, H, kBackground);
    // Only index 0 counts: 7 of 7 reaches T. Index 1 still holds 5, which would rise 25 rows if
    // count were ignored.
    drawHistoryGraph(u.ps, {0, 0, W, H}, h.firstSeries, nullptr, 7, 7, 1, 0);
    EXPECT_EQ(u.at(R, T), kPink);
    EXPECT_EQ(u.at(R - 3, B + 1), kPink);
}

// The right edge lies left of the left edge. Even the background must stay undrawn, so the gray
// fill survives everywhere.
TEST_F(HistoryGraph, TooNarrowDrawsNothing) {
    TestSurface t(10, 10, kGray);
    drawHistoryGraph(t.ps, {0, 0, -2, 10}, h.firstSeries, nullptr, -1, -1, 0, 0);
    EXPECT_EQ(t.countNot(0, 0, 9, 9, kGray), 0);
}

// Unlike the graph's own maximum, this scale covers both series up to count, whether or not a pane
// shows them.
TEST(TrafficBarScale, AdaptiveScansTheWholeHistory) {
    static HistorySnapshot h{};
    h.count = 3;
    h.firstSeries[0] = 10;
    h.firstSeries[1] = 500;
    h.secondSeries[0] = 700;
    h.secondSeries[1] = -5;
    h.firstSeries[3] = 99999;  // past count
    EXPECT_EQ(adaptiveTrafficScale(h), 700u);
    // Now index 3 is within count, and its 99999 becomes the maximum.
    h.count = 1023;
    EXPECT_EQ(adaptiveTrafficScale(h), 99999u);
    // Samples of zero and below still give a scale of 1, so it can serve as a divisor.
    static HistorySnapshot quiet{};
    quiet.count = 5;
    quiet.secondSeries[2] = -40;
    EXPECT_EQ(adaptiveTrafficScale(quiet), 1u);

    // With the adaptive setting off, the scale comes from trafficScale and not from the history.
    Settings.iIPAdaptive = 0;
    trafficScale = 125000;
    EXPECT_EQ(trafficBarScale(), 125000u);
    trafficScale = 0;
    EXPECT_EQ(trafficBarScale(), 1u);  // a full scale of 0 would divide by zero
}
