// Presentation space records shared by the graphics files of the platform layer.
#pragma once

#include "pm/gpi.h"
#include "pm/surface.h"

namespace pm {

struct PresSpace {
    Surface* surface = nullptr;
    POINTL origin;     // surface position of the PS's (0,0)
    RECTL clip;        // surface rectangle drawing may touch
    LONG color = -3;  // CLR_DEFAULT
    POINTL current;    // current position, PS coordinates
    bool rgbMode = false;  // colour table in RGB mode: colours are 0xRRGGBB values
};

// The live record of a PS handle, or null.
PresSpace* presSpace(HPS hps);
// The colour a PS colour value stands for, as 0xRRGGBB.
uint32_t resolveColor(const PresSpace& ps, LONG color);
// Plots one pixel given in PS coordinates, clipped.
void plot(PresSpace& ps, LONG x, LONG y, uint32_t rgb);
// Fills a rectangle given in PS coordinates (right column and top row excluded), clipped.
void fillRect(PresSpace& ps, RECTL r, uint32_t rgb);

}  // namespace pm
