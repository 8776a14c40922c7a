/*
 * Draws bars and two-curve history graphs into a presentation space and works out the full-scale
 * value for traffic. Coordinates grow upward, so yBottom is the smaller one and bars and curves
 * rise from it. The history graph first settles one maximum for both series, then paints the grid
 * and lays the curves over it. Every scale is raised to at least 1 before a division by it. The
 * traffic scale comes either from a shared atomic or from the peak of a copied history.
 */
#include "ui/bar_graph.h"

#include <algorithm>
#include <new>

#include "core/settings.h"
#include "pm/gpi/gpi.h"
#include "ui/meter_inputs.h"
#include "ui/palette.h"

// The extra 1 in each half leaves a gap between the two parts: a height of 20 from 0 gives 11, so
// the upper part is 11 to 20 and the lower 0 to 9. An unknown selector yields the whole rectangle.
void splitRect(const RECTL& source, RECTL& destination, int selector) {
    destination = source;
    LONG halfWidth = (source.xRight - source.xLeft) / 2 + 1;
    LONG halfHeight = (source.yTop - source.yBottom) / 2 + 1;
    switch (selector) {
    case upperHalf: destination.yBottom = source.yBottom + halfHeight; break;
    case lowerHalf: destination.yTop = source.yTop - halfHeight; break;
    case leftHalf: destination.xRight = source.xRight - halfWidth; break;
    case rightHalf: destination.xLeft = source.xLeft + halfWidth; break;
    default: break;
    }
}

void drawBar(HPS ps, const RECTL& rect, uint32_t value, uint32_t maximum, int orientation, LONG color) {
    if (maximum == 0) maximum = 1;
    // Capping the value keeps its share of the extent at or below 1: 50 of 200 on 120 pixels gives
    // 30, and 300 of 200 gives the full 120.
    uint32_t v = std::min(value, maximum);
    LONG extent = orientation == 1 ? rect.xRight - rect.xLeft : rect.yTop - rect.yBottom;
    LONG length = static_cast<LONG>(extent * (static_cast<double>(v) / maximum));
    // Three pixels are the least that hold both edges and one pixel of colour, so even a value of
    // 0 shows a sliver.
    if (length < 3) length = 3;
    RECTL bar = rect;
    if (orientation == 1)
        bar.xRight = bar.xLeft + length;
    else
        bar.yTop = bar.yBottom + length;

    RECTL edge = {bar.xLeft, bar.yTop - 1, bar.xRight, bar.yTop};
    WinFillRect(ps, &edge, CLR_WHITE);
    edge = {bar.xLeft, bar.yBottom, bar.xLeft + 1, bar.yTop};
    WinFillRect(ps, &edge, CLR_WHITE);
    edge = {bar.xRight - 1, bar.yBottom, bar.xRight, bar.yTop};
    // The dark edges come after the white ones and so take the two corners they share.
    WinFillRect(ps, &edge, CLR_BLACK);
    edge = {bar.xLeft, bar.yBottom, bar.xRight, bar.yBottom + 1};
    WinFillRect(ps, &edge, CLR_BLACK);
    RECTL inside = {bar.xLeft + 1, bar.yBottom + 1, bar.xRight - 1, bar.yTop - 1};
    WinFillRect(ps, &inside, color);
}

namespace {
// The largest of the first `visible` samples, starting from 0; a given maximum when not
// automatic or when the series is absent.
int32_t seriesMaximum(const int32_t* series, int32_t maximum, LONG visible) {
    if (maximum < 0 && series) {
        maximum = 0;
        for (LONG i = 0; i < visible; ++i) maximum = std::max(maximum, series[i]);
    }
    return maximum == 0 ? 1 : maximum;
}

// Sample 0 sits at the right edge and later ones go left, 3 pixels apart; points past count lie on
// the base line.
void drawSeries(HPS ps, POINTL* points, LONG n, const int32_t* series, int32_t count, int32_t maximum, LONG R,
                LONG B, LONG height) {
    for (LONG i = 0; i < n; ++i) {
        int32_t sample = i < count ? series[i] : 0;
        points[i].x = R - 3 * i;
        points[i].y = B + 1 + static_cast<LONG>(static_cast<double>(sample) / maximum * height);
    }
    GpiMove(ps, &points[0]);
    GpiPolyLine(ps, n - 1, points + 1);
}
}  // namespace

void drawHistoryGraph(HPS ps, const RECTL& rect, const int32_t* seriesOne, const int32_t* seriesTwo,
                      int32_t maximumOne, int32_t maximumTwo, int32_t count, int32_t phase) {
    const LONG L = rect.xLeft + 1, B = rect.yBottom + 1, R = rect.xRight - 1, T = rect.yTop - 1;
    const LONG n = (R - L) / 3 + 1;
    const LONG height = T - B - 1;
    if (n <= 0) return;
    // Keeps the loops from reading past the end of a series.
    count = std::clamp(count, 0, kHistorySize);
    POINTL* points = new (std::nothrow) POINTL[static_cast<size_t>(n) + 1];
    if (!points) return;

    const LONG visible = std::min<LONG>(count, n);
    maximumOne = seriesMaximum(seriesOne, maximumOne, visible);
    maximumTwo = seriesMaximum(seriesTwo, maximumTwo, visible);
    // A common scale keeps the curves comparable: with maxima of 40 and 100, a sample of 40
    // reaches 40% of the height in either. It also drops the negative maximum left by an absent
    // series.
    maximumOne = maximumTwo = std::max(maximumOne, maximumTwo);

    GpiSetColor(ps, currentPalette.grid);
    for (LONG y = B + 4; y <= T; y += 9) {
        POINTL from = {L, y}, to = {R, y};
        GpiMove(ps, &from);
        GpiLine(ps, &to);
    }
    // Phase shifts the vertical lines left by 4 pixels a step: with R at 100 and phase 1 they fall
    // at 96, 84, 72.
    for (LONG x = R - 4 * phase; x >= L; x -= 12) {
        POINTL from = {x, T}, to = {x, B};
        GpiMove(ps, &from);
        GpiLine(ps, &to);
    }
    if (seriesOne) {
        GpiSetColor(ps, currentPalette.graph1);
        drawSeries(ps, points, n, seriesOne, count, maximumOne, R, B, height);
    }
    if (seriesTwo) {
        GpiSetColor(ps, currentPalette.graph2);
        drawSeries(ps, points, n, seriesTwo, count, maximumTwo, R, B, height);
    }
    delete[] points;
}

// Looks at all recorded samples, not just those that fit a graph's width.
uint32_t adaptiveTrafficScale(const HistorySnapshot& traffic) {
    int32_t maxIn = 0, maxOut = 0;
    int32_t count = std::clamp(traffic.count, 0, kHistorySize);
    for (int32_t i = 0; i < count; ++i) {
        maxIn = std::max(maxIn, traffic.firstSeries[i]);
        maxOut = std::max(maxOut, traffic.secondSeries[i]);
    }
    if (maxIn <= 0) maxIn = 1;
    if (maxOut <= 0) maxOut = 1;
    return static_cast<uint32_t>(std::max(maxIn, maxOut));
}

uint32_t trafficBarScale() {
    if (Settings.iIPAdaptive == 0) return std::max<uint32_t>(trafficScale.load(std::memory_order_relaxed), 1);
    static HistorySnapshot traffic;  // main thread only; 8 KB kept off the stack
    copyTrafficHistory(traffic);
    return adaptiveTrafficScale(traffic);
}
