/*
 * Checks fitFrameOnScreens with saved places on one screen and on two: a place that shows enough
 * is kept, others are moved onto a screen, and an unusable size becomes the minimum.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "app/frame_placement.h"

namespace {

TEST(FramePlacement, TheFrameOpensWhereItShowsEnoughOfItself) {
    // Left, bottom, right, top, with y growing upward: a frame 26 high at y 774 touches the top
    // edge at 800.
    const std::vector<RECTL> small{{0, 0, 1280, 800}};
    // Two screens side by side: a 1920x1080 one left, a 1280x1024 one right, bottoms aligned.
    const std::vector<RECTL> pair{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    // Moved places follow from the edges: 1280 - 318 = 962 on the small screen, 3200 - 318 = 2882
    // and 1024 - 26 = 998 on the right one of the pair.
    struct Case {
        const char* what;
        const std::vector<RECTL>* screens;
        FramePlace saved, expected;
    } cases[] = {
        {"on the screen: unchanged", &small, {78, 774, 318, 26}, {78, 774, 318, 26}},
        {"partly off the left and the top, most of it showing: kept", &small, {-100, 790, 318, 26}, {-100, 790, 318, 26}},
        {"saved on a larger screen, 31 pixels left: pulled in by as little as needed", &small, {1249, 500, 318, 26},
         {962, 500, 318, 26}},
        {"off every screen above and right: into the corner", &small, {1678, 960, 318, 26}, {962, 774, 318, 26}},
        {"far below the left edge", &small, {-30000, -30000, 318, 26}, {0, 0, 318, 26}},
        {"no size: the minimum", &small, {100, 100, 0, -4}, {100, 100, 18, 18}},
        {"larger than all screens: the minimum", &small, {100, 100, 16384, 26}, {100, 100, 18, 26}},
        {"on the right screen of two: stays", &pair, {2500, 900, 318, 26}, {2500, 900, 318, 26}},
        {"in the gap above the shorter right screen: onto it, not the left one", &pair, {3000, 1040, 318, 26},
         {2882, 998, 318, 26}},
        {"across both screens: kept", &pair, {1800, 500, 318, 26}, {1800, 500, 318, 26}},
        {"wider than one screen but not than both: kept", &pair, {0, 500, 2400, 26}, {0, 500, 2400, 26}},
    };
    for (const auto& c : cases) {
        // The minimum of 18 replaces width and height separately: 16384 by 26 comes out as 18 by
        // 26.
        FramePlace f = fitFrameOnScreens(c.saved, *c.screens, 18, 18);
        EXPECT_EQ(f.x, c.expected.x) << c.what;
        EXPECT_EQ(f.y, c.expected.y) << c.what;
        EXPECT_EQ(f.cx, c.expected.cx) << c.what;
        EXPECT_EQ(f.cy, c.expected.cy) << c.what;
    }
}

TEST(FramePlacement, ExtremePlacesDoNotOverflow) {
    const std::vector<RECTL> screens{{0, 0, 1280, 800}};
    // The right edge, INT_MAX + INT_MAX, does not fit an int.
    FramePlace f = fitFrameOnScreens({INT_MAX, INT_MIN, INT_MAX, INT_MAX}, screens, 18, 18);
    EXPECT_EQ(f.cx, 18);
    EXPECT_EQ(f.cy, 18);
    EXPECT_EQ(f.x, 1280 - 18);
    EXPECT_EQ(f.y, 0);
}

}  // namespace
