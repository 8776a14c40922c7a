// Software drawing surfaces: 32-bit 0x00RRGGBB pixels, stored top row first so that a surface can
// be handed to the screen as it is. Drawing code addresses pixels with y growing upwards.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "pm/types.h"

namespace pm {

// Sets n pixels to rgb, 8 at a time (the compiler makes each block one or two vector stores).
inline void fillPixels(uint32_t* p, size_t n, uint32_t rgb) {
    uint32_t block[8] = {rgb, rgb, rgb, rgb, rgb, rgb, rgb, rgb};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) std::memcpy(p + i, block, sizeof block);
    for (; i < n; ++i) p[i] = rgb;
}

struct Surface {
    LONG width = 0;
    LONG height = 0;
    std::vector<uint32_t> pixels;  // width * height, row 0 is the top row

    void resize(LONG w, LONG h, uint32_t fill = 0);
    bool contains(LONG x, LONG y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // Pixel at (x, y) with y counted from the bottom; 0 outside the surface.
    uint32_t at(LONG x, LONG y) const;
    void set(LONG x, LONG y, uint32_t rgb);
    uint32_t* row(LONG y) { return pixels.data() + static_cast<size_t>(height - 1 - y) * width; }
    const uint32_t* row(LONG y) const { return pixels.data() + static_cast<size_t>(height - 1 - y) * width; }
};

// A presentation space drawing into a surface: origin is where the drawing's (0,0) lies on the
// surface, clip the surface rectangle that drawing may touch.
HPS createSurfacePS(Surface* surface, POINTL origin, RECTL clip);
void destroySurfacePS(HPS hps);
// The surface a PS draws into, or null for a stale handle.
Surface* surfaceOfPS(HPS hps);

}  // namespace pm
