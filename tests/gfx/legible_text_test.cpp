#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/ids.h"
#include "core/settings.h"
#include "gfx_fixture.h"
#include "samplers/interface_stats.h"
#include "samplers/sample_history.h"
#include "ui/legible_text.h"
#include "ui/meter_painting.h"
#include "ui/palette.h"

namespace {
int luminance(uint32_t rgb) {
    return static_cast<int>((299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF)) / 1000);
}

// Whether every channel of c lies between those of a and b (a blend of the two).
bool between(uint32_t c, uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        int v = (c >> shift) & 0xFF, x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
        if (v < std::min(x, y) - 2 || v > std::max(x, y) + 2) return false;
    }
    return true;
}

// Squared distance of two colours.
int distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) {
        int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        d += x * x;
    }
    return d;
}

// The glyphs' pixels: those the text changed (the pane drawn with and without it) that are close
// to the text's colour. Next to them should lie only text, halo or blends of the
// two, or colours that stand out from the text; anything else is the graph touching a glyph.
struct Edges {
    int glyphPixels = 0;
    int touched = 0;
};
Edges judge(const pm::Surface& with, const pm::Surface& without, uint32_t text, uint32_t halo) {
    Edges e;
    for (LONG y = 1; y + 1 < with.height; ++y)
        for (LONG x = 1; x + 1 < with.width; ++x) {
            uint32_t c = with.at(x, y);
            if (c == without.at(x, y)) continue;
            // Glyph pixels of (nearly) full coverage; the soft edge of a smoothed glyph blends
            // with a soft halo.
            if (!between(c, text, halo) || 10 * distance(c, text) > distance(text, halo)) continue;
            ++e.glyphPixels;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    uint32_t n = with.at(x + dx, y + dy);
                    if (!between(n, text, halo) && std::abs(luminance(n) - luminance(text)) < 60) ++e.touched;
                }
        }
    return e;
}
}  // namespace

// In every palette and every drawing mode the pane's glyphs are ringed by a colour that stands
// out from theirs, whatever bar, line or grid lies beneath.
TEST(LegibleText, GlyphEdgesContrastInEveryPaletteAndMode) {
    Settings.iDrawBorder = 0;
    Settings.iCPUText = 1;
    Settings.processorCount = 1;
    Settings.iCPUAll = 1;
    Settings.iIPTotals = 2;
    for (int i = 0; i < 60; ++i) {
        pushCpuHistory(i % 2 ? 100 : 40, 100);
        pushTrafficHistory(i % 3 ? 4096 : 1024, 2048);
    }
    struct Mode {
        const char* what;
        ULONG pane;
        int graph;
        int load;
    } modes[] = {
        {"CPU text", ID_CPU_PANE, 0, 100},     {"CPU bar", ID_CPU_PANE, 1, 60},
        {"CPU bar at 100 %", ID_CPU_PANE, 1, 100}, {"CPU graph", ID_CPU_PANE, 2, 100},
        {"traffic bars", ID_TRAFFIC_PANE, 1, 0},   {"traffic graph", ID_TRAFFIC_PANE, 2, 0},
    };
    for (int palette = 0; palette < kPaletteCount; ++palette) {
        selectPalette(palette);
        for (const Mode& m : modes) {
            std::string where = std::string(m.what) + ", palette " + std::to_string(palette);
            Settings.iCPUGraph = m.graph;
            Settings.iIPGraphEnabled = m.graph;
            Settings.cpuLoad[0] = m.load;
            cpuShownLoad = m.load;
            trafficInRate = 4096;
            trafficOutRate = 2048;
            trafficScale = 4096;
            TestSurface pane(160, 30), bare(160, 30);
            if (palette == kUserPalette) loadUserColors(pane.ps);
            drawMeterPane(m.pane, pane.ps, {0, 0, 160, 30});
            Settings.iCPUText = 0;
            Settings.iIPTotals = 0;
            cpuShownLoad = m.load;
            drawMeterPane(m.pane, bare.ps, {0, 0, 160, 30});
            Settings.iCPUText = 1;
            Settings.iIPTotals = 2;
            uint32_t text = colorOfIndex(pane.ps, currentPalette.text);
            uint32_t halo = colorOfIndex(pane.ps, haloColorFor(pane.ps, currentPalette.text, currentPalette.background));
            EXPECT_GE(std::abs(luminance(text) - luminance(halo)), 80) << where;
            Edges e = judge(pane.surface, bare.surface, text, halo);
            EXPECT_GT(e.glyphPixels, 10) << where << ": the text was drawn";
            EXPECT_EQ(e.touched, 0) << where;
        }
    }
    resetSampleHistory(cpuHistory);
    resetSampleHistory(trafficHistory);
    selectPalette(1);
    Settings.iCPUGraph = 2;
    Settings.iIPGraphEnabled = 2;
    Settings.iIPTotals = 1;
    Settings.cpuLoad[0] = 0;
    cpuShownLoad = 0;
    trafficInRate = 0;
    trafficOutRate = 0;
    trafficScale = 1;
}

TEST(LegibleText, AHaloAlikeTheTextTurnsBlackOrWhite) {
    TestSurface s(4, 4);
    EXPECT_EQ(haloColorFor(s.ps, CLR_BLACK, CLR_PALEGRAY), CLR_PALEGRAY);
    EXPECT_EQ(haloColorFor(s.ps, CLR_GREEN, CLR_BLACK), CLR_BLACK);
    EXPECT_EQ(haloColorFor(s.ps, CLR_BLACK, CLR_DARKBLUE), CLR_WHITE);  // too alike: dark on dark
    EXPECT_EQ(haloColorFor(s.ps, CLR_YELLOW, CLR_WHITE), CLR_BLACK);
}
