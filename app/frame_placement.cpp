/*
 * Corrects a saved frame rectangle against the screens' rectangles, with y growing upwards. The
 * size is repaired first, because both the choice of a screen and the new position depend on it.
 * The sums are made in 64 bits, so a damaged position plus a size cannot overflow LONG.
 */
#include "app/frame_placement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

int64_t overlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) { return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0)); }

// Distance between two ranges on one axis, 0 when they meet.
int64_t gap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) { return std::max<int64_t>({0, b0 - a1, a0 - b1}); }

// A frame as large as the screen starts at the low edge, which also keeps clamp's upper bound from
// falling below its lower one. A size of 300 at 900 on a screen from 0 to 1000 moves to 700.
LONG fitAxis(int64_t pos, int64_t size, int64_t lo, int64_t hi) {
    if (size >= hi - lo) return static_cast<LONG>(lo);
    return static_cast<LONG>(std::clamp(pos, lo, hi - size));
}

}  // namespace

FramePlace fitFrameOnScreens(FramePlace f, const std::vector<RECTL>& screens, LONG minCx, LONG minCy) {
    if (screens.empty()) return f;
    RECTL all = screens.front();
    for (const RECTL& s : screens) {
        all.xLeft = std::min(all.xLeft, s.xLeft);
        all.yBottom = std::min(all.yBottom, s.yBottom);
        all.xRight = std::max(all.xRight, s.xRight);
        all.yTop = std::max(all.yTop, s.yTop);
    }
    if (f.cx <= 0 || f.cx > all.xRight - all.xLeft) f.cx = std::max<LONG>(minCx, 1);
    if (f.cy <= 0 || f.cy > all.yTop - all.yBottom) f.cy = std::max<LONG>(minCy, 1);

    const int64_t x0 = f.x, y0 = f.y, x1 = x0 + f.cx, y1 = y0 + f.cy;
    const RECTL* best = nullptr;
    int64_t bestArea = 0, bestGap = std::numeric_limits<int64_t>::max();
    for (const RECTL& s : screens) {
        int64_t area = overlap(x0, x1, s.xLeft, s.xRight) * overlap(y0, y1, s.yBottom, s.yTop);
        if (area > bestArea) {
            best = &s;
            bestArea = area;
        }
    }
    // Reached only when the frame touches no screen's area. Squared distances order the screens as
    // the true ones would, and on a tie the earlier screen stays.
    if (!best)
        for (const RECTL& s : screens) {
            int64_t dx = gap(x0, x1, s.xLeft, s.xRight), dy = gap(y0, y1, s.yBottom, s.yTop);
            int64_t g = dx * dx + dy * dy;
            if (g < bestGap) {
                best = &s;
                bestGap = g;
            }
        }
    const RECTL& s = *best;
    int64_t shownX = overlap(x0, x1, s.xLeft, s.xRight), shownY = overlap(y0, y1, s.yBottom, s.yTop);
    // Multiplying avoids the rounding of a division: of a width of 318, 80 shown pels are enough
    // (320) and 79 are not (316).
    if (shownX * 4 >= f.cx && shownY * 4 >= f.cy) return f;
    f.x = fitAxis(x0, f.cx, s.xLeft, s.xRight);
    f.y = fitAxis(y0, f.cy, s.yBottom, s.yTop);
    return f;
}
