/*
 * Paints a meter pane into a memory bitmap and copies the finished image to the pane.
 * drawMeterPane sets up the off-screen surface, font, colours and border, then hands the remaining
 * rectangle to the CPU painter or to the one shared by the other panes. Both draw bars or a
 * history graph first and the text over them. Loads and rates are read from atomics and histories
 * are copied before drawing, while the smoothed CPU load carries over from one paint to the next.
 */
#include "ui/meter_painting.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "core/ids.h"
#include "core/meter_status.h"
#include "core/settings.h"
#include "pm/dos/dos_time.h"
#include "pm/gpi/gpi.h"
#include "ui/bar_graph.h"
#include "ui/legible_text.h"
#include "ui/meter_inputs.h"
#include "ui/palette.h"

int32_t cpuShownLoad = 0;

// Needs the font already selected into ps, since the box is measured with it.
void measureText(HPS ps, const char* text, LONG* width, LONG* height) {
    POINTL box[TXTBOX_COUNT];
    GpiQueryTextBox(ps, static_cast<LONG>(std::strlen(text)), text, TXTBOX_COUNT, box);
    if (width) *width = box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x;
    if (height) *height = box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y;
}

namespace {

// The untyped first parameter lets this serve as the measuring callback of buildFittingPaneText;
// it must point to an HPS, not be one.
LONG textWidthIn(void* ps, const char* text) {
    if (!text[0]) return 0;
    LONG w = 0;
    measureText(*static_cast<HPS*>(ps), text, &w, nullptr);
    return w;
}

void drawText(HPS ps, const char* text, const RECTL& rect) {
    if (!text[0]) return;
    drawLegibleText(ps, text, rect, currentPalette.text, haloColorFor(ps, currentPalette.text, currentPalette.background));
}

void fill(HPS ps, LONG xLeft, LONG yBottom, LONG xRight, LONG yTop, LONG color) {
    RECTL r = {xLeft, yBottom, xRight, yTop};
    WinFillRect(ps, &r, color);
}

void drawCpuPane(HPS ps, const RECTL& content, int orientation) {
    int64_t load0 = Settings.cpuLoad[0].load(std::memory_order_relaxed);
    int64_t load1 = Settings.cpuLoad[1].load(std::memory_order_relaxed);
    bool several = Settings.processorCount.load(std::memory_order_relaxed) > 1;
    // The text shows the whole machine's load when the pair is the whole machine and its busiest
    // processor, and the mean of processors 0 and 1 otherwise.
    bool average = several && !Settings.iCPUAll;
    int32_t v = static_cast<int32_t>(std::clamp<int64_t>(average ? (load0 + load1) / 2 : load0, 0, 100));
    // A falling load moves halfway to the new value per paint: from 80 with a load of 20 it shows
    // 50, 35, 27, 23, 21, 20. Rounding down lets it reach the target. An extra repaint also counts
    // as a step.
    if (v < cpuShownLoad) v = std::clamp((cpuShownLoad + v) / 2, 0, 100);
    cpuShownLoad = v;

    int32_t mode = Settings.iCPUGraph;
    if (mode == 1) {
        if (several) {
            RECTL half;
            splitRect(content, half, orientation == 1 ? upperHalf : leftHalf);
            // The paired bars show the raw loads; only the single bar and the text use the
            // smoothed value.
            drawBar(ps, half, static_cast<uint32_t>(load0), 100, orientation, currentPalette.barGraph);
            splitRect(content, half, orientation == 1 ? lowerHalf : rightHalf);
            drawBar(ps, half, static_cast<uint32_t>(load1), 100, orientation, currentPalette.barGraph);
        } else {
            drawBar(ps, content, static_cast<uint32_t>(v), 100, orientation, currentPalette.barGraph);
        }
    } else if (mode == 2) {
        static HistorySnapshot history;  // main thread only
        copyCpuHistory(history);
        // With one processor the first slot is null and its samples go in the second, the slot
        // they also take when there are two.
        drawHistoryGraph(ps, content, several ? history.secondSeries : nullptr, history.firstSeries, 100, 100,
                         history.count, history.phase);
    }
    if (Settings.iCPUText) {
        char text[16];
        // A question mark after the figure marks a stale reading, as in "42%?".
        std::snprintf(text, sizeof text, "%d%%%s", v, meterStatus(Meter::cpu).stale ? "?" : "");
        // A pane too narrow for the figure shows none rather than a part of it.
        if (textWidthIn(&ps, text) <= content.xRight - content.xLeft - 2) drawText(ps, text, content);
    }
}

void drawOtherPane(HPS ps, ULONG paneId, const RECTL& content, int orientation, const char* mainLine,
                   const char* secondLine) {
    if (paneId == ID_TRAFFIC_PANE) {
        int32_t mode = Settings.iIPGraphEnabled;
        if (mode == 1) {
            // Both bars share one scale, so the lengths of incoming and outgoing traffic can be
            // compared directly.
            uint32_t scale = trafficBarScale();
            RECTL half;
            splitRect(content, half, orientation == 1 ? upperHalf : leftHalf);
            drawBar(ps, half, trafficInRate.load(std::memory_order_relaxed), scale, orientation,
                    currentPalette.barGraph);
            splitRect(content, half, orientation == 1 ? lowerHalf : rightHalf);
            drawBar(ps, half, trafficOutRate.load(std::memory_order_relaxed), scale, orientation,
                    currentPalette.barGraph);
        } else if (mode != 0) {
            static HistorySnapshot history;  // main thread only
            copyTrafficHistory(history);
            // The negative maxima make the graph take its scale from the visible samples.
            drawHistoryGraph(ps, content, history.firstSeries, history.secondSeries, -1, -1, history.count,
                             history.phase);
        }
    }
    // Without a second line the first is centred in the whole pane rather than in its upper half.
    if (!secondLine[0]) {
        drawText(ps, mainLine, content);
    } else {
        RECTL half;
        splitRect(content, half, upperHalf);
        drawText(ps, mainLine, half);
        splitRect(content, half, lowerHalf);
        drawText(ps, secondLine, half);
    }
}

}  // namespace

void drawMeterPane(ULONG paneId, HPS panePS, const RECTL& paneRect) {
    char mainLine[kPaneLineSize] = "";
    char secondLine[kPaneLineSize] = "";
    RECTL rect = paneRect;
    const LONG width = rect.xRight - rect.xLeft;
    const LONG height = rect.yTop - rect.yBottom;
    // A square pane counts as wide, so its bars grow from the left.
    const int orientation = width < height ? 2 : 1;

    // The off-screen surface: a memory device like the pane's, a PS on it, a bitmap of the
    // pane's size.
    HDC paneDC = GpiQueryDevice(panePS);
    SIZEL page;
    ULONG options = GpiQueryPS(panePS, &page);
    HDC memoryDC = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, paneDC);
    // GPIA_ASSOC ties the new presentation space to the memory device; the bitmap selected below
    // then receives its drawing.
    HPS memoryPS = GpiCreatePS(hab, memoryDC, &page, options | GPIA_ASSOC);
    LONG formats[2] = {0, 0};
    // Two consecutive capabilities are read, colour planes and bits per pixel, so that the bitmap
    // has the pane device's format.
    DevQueryCaps(paneDC, CAPS_COLOR_PLANES, 2, formats);
    BITMAPINFOHEADER header;
    header.cbFix = 12;
    header.cx = static_cast<USHORT>(width);
    header.cy = static_cast<USHORT>(height);
    header.cPlanes = static_cast<USHORT>(formats[0]);
    header.cBitCount = static_cast<USHORT>(formats[1]);
    HBITMAP bitmap = GpiCreateBitmap(memoryPS, &header, 0, nullptr, nullptr);
    GpiSetBitmap(memoryPS, bitmap);

    // The font has to be in place before any measuring, because the text height decides between
    // one and two lines and the widths decide which text fits.
    createPaneFont(panePS, memoryPS);
    LONG textHeight = 0;
    measureText(memoryPS, "X", nullptr, &textHeight);
    // With text 14 pels high, a pane of 28 gets two lines and one of 27 gets one.
    const bool twoLines = height >= 2 * textHeight;
    // The user palette's entries are indexes into a colour table that belongs to the presentation
    // space. As that space is new for each paint, the table is loaded each time, before the first
    // fill.
    if (Settings.iCurrPalette == kUserPalette) loadUserColors(memoryPS);
    const bool cpu = paneId == ID_CPU_PANE;
    // The halo takes a pixel on either side; the border a column on the right (and the left, for
    // the CPU pane).
    const LONG textRoom = width - 2 - (Settings.iDrawBorder ? (cpu ? 2 : 1) : 0);
    // A bordered pane 100 pels wide leaves 96 for CPU text and 97 for the others. The CPU pane
    // formats its own figure and does not draw these lines.
    buildFittingPaneText(paneId, twoLines, textRoom, textWidthIn, &memoryPS, mainLine, secondLine);
    if (Settings.iDrawBorder) {
        fill(memoryPS, rect.xLeft, rect.yTop - 1, rect.xRight, rect.yTop, CLR_BLACK);
        if (cpu) fill(memoryPS, rect.xLeft, rect.yBottom, rect.xLeft + 1, rect.yTop, CLR_BLACK);
        // The white edges are filled after the black ones and so own the corners where they meet.
        fill(memoryPS, rect.xRight - 1, rect.yBottom, rect.xRight, rect.yTop, CLR_WHITE);
        fill(memoryPS, rect.xLeft, rect.yBottom, rect.xRight, rect.yBottom + 1, CLR_WHITE);
        // The rectangle shrinks by the border just drawn; otherwise the background fill would
        // paint over it.
        rect.yTop -= 1;
        rect.yBottom += 1;
        rect.xRight -= 1;
        if (cpu) rect.xLeft += 1;
    }
    WinFillRect(memoryPS, &rect, currentPalette.background);

    if (cpu)
        drawCpuPane(memoryPS, rect, orientation);
    else
        drawOtherPane(memoryPS, paneId, rect, orientation, mainLine, secondLine);

    // Target corners, then the source origin: three points copy the image at its own size, without
    // stretching.
    POINTL points[3] = {{0, 0}, {width, height}, {0, 0}};
    GpiBitBlt(panePS, memoryPS, 3, points, ROP_SRCCOPY, BBO_IGNORE);

    // The bitmap is deselected before it is deleted, and the presentation space goes before the
    // device it is associated with.
    HBITMAP old = GpiSetBitmap(memoryPS, NULLHANDLE);
    if (old && old != HBM_ERROR) GpiDeleteBitmap(old);
    GpiDestroyPS(memoryPS);
    DevCloseDC(memoryDC);
}
