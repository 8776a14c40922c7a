// A window-like surface with its PS, as the window core hands one to a painter.
#pragma once

#include <gtest/gtest.h>

#include "pm/gpi/font.h"
#include "pm/gpi/gpi.h"
#include "pm/surface.h"

struct TestSurface {
    pm::Surface surface;
    HPS ps = 0;

    TestSurface(LONG w, LONG h, uint32_t fill = 0x123456, const char* font = "8.Helv") {
        surface.resize(w, h, fill);
        ps = pm::createSurfacePS(&surface, {0, 0}, {0, 0, w, h});
        if (font) pm::setPSFontFromPresParam(ps, font);
    }
    ~TestSurface() { pm::destroySurfacePS(ps); }
    TestSurface(const TestSurface&) = delete;
    TestSurface& operator=(const TestSurface&) = delete;

    uint32_t at(LONG x, LONG y) const { return surface.at(x, y); }
    // Pixels of column x (rows y0..y1 inclusive) that are not rgb.
    int countNot(LONG x0, LONG y0, LONG x1, LONG y1, uint32_t rgb) const {
        int n = 0;
        for (LONG y = y0; y <= y1; ++y)
            for (LONG x = x0; x <= x1; ++x) n += at(x, y) != rgb;
        return n;
    }
};

// Bounding box of the pixels that differ from background (xRight/yTop excluded); empty if none.
inline RECTL inkBox(const pm::Surface& s, uint32_t background) {
    RECTL r{s.width, s.height, 0, 0};
    for (LONG y = 0; y < s.height; ++y)
        for (LONG x = 0; x < s.width; ++x)
            if (s.at(x, y) != background) {
                r.xLeft = std::min(r.xLeft, x);
                r.yBottom = std::min(r.yBottom, y);
                r.xRight = std::max(r.xRight, x + 1);
                r.yTop = std::max(r.yTop, y + 1);
            }
    return r;
}
