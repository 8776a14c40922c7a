// Where the frame opens: the saved place and size, made usable on the screens there are now.
#pragma once

#include <vector>

#include "pm/types.h"

struct FramePlace {
    LONG x = 0, y = 0, cx = 0, cy = 0;
};

// A size of 0 or less, or larger than all screens together, becomes the minimum size. A frame
// of which too little would show (under a quarter of its width or of its height, on the screen
// that holds most of it, or the nearest screen when none does) is moved onto that screen whole,
// no further than needed; one that shows enough stays exactly where it was saved.
FramePlace fitFrameOnScreens(FramePlace saved, const std::vector<RECTL>& screens, LONG minCx, LONG minCy);
