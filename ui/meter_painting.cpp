#include "ui/meter_painting.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/globals.h"
#include "app/meter_status.h"
#include "app/settings.h"
#include "pm/dos_time.h"
#include "pm/gpi.h"
#include "ui/bar_graph.h"
#include "ui/legible_text.h"
#include "ui/meter_inputs.h"
#include "ui/palette.h"

int32_t cpuShownLoad = 0;

void formatByteCount(char* buffer, uint64_t value) {
    if (value >= 1048576)
        std::snprintf(buffer, kByteCountSize, "%.1fM", static_cast<double>(value) / 1048576.0);
    else if (value < 1024)
        std::snprintf(buffer, kByteCountSize, "%u", static_cast<unsigned>(value));
    else
        std::snprintf(buffer, kByteCountSize, "%.1fK", static_cast<double>(value) / 1024.0);
}

void measureText(HPS ps, const char* text, LONG* width, LONG* height) {
    POINTL box[TXTBOX_COUNT];
    GpiQueryTextBox(ps, static_cast<LONG>(std::strlen(text)), text, TXTBOX_COUNT, box);
    if (width) *width = box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x;
    if (height) *height = box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y;
}

namespace {

// Appends formatted text to a pane line, which holds 255 characters at most.
void append(char* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append(char* line, const char* format, ...) {
    size_t len = std::strlen(line);
    if (len >= kPaneLineSize - 1) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + len, kPaneLineSize - len, format, args);
    va_end(args);
}

struct ByteCount {
    char text[kByteCountSize];
    explicit ByteCount(uint64_t v) { formatByteCount(text, v); }
};

void buildTrafficText(bool twoLines, char* mainLine, char* secondLine) {
    int32_t totals = Settings.iIPTotals;
    if (totals == 0) return;
    ByteCount in(trafficInRate.load(std::memory_order_relaxed));
    ByteCount out(trafficOutRate.load(std::memory_order_relaxed));
    if (totals == 1 && twoLines) {
        append(mainLine, "%s in", in.text);
        append(secondLine, "%s out", out.text);
        return;
    }
    append(mainLine, "%s:%s", in.text, out.text);
    if (totals != 2) return;
    ByteCount inTotal(trafficInTotal.load(std::memory_order_relaxed));
    ByteCount outTotal(trafficOutTotal.load(std::memory_order_relaxed));
    if (twoLines)
        append(secondLine, "Total %s in :%s out", inTotal.text, outTotal.text);
    else
        append(mainLine, " (%s:%s)", inTotal.text, outTotal.text);
}

void buildMemoryText(bool twoLines, char* mainLine, char* secondLine) {
    if (Settings.iRAMText)
        append(mainLine, "%lluK",
               static_cast<unsigned long long>(Settings.freeMemory.load(std::memory_order_relaxed) / 1024));
    if (Settings.iRAMUptime) {
        char up[kPaneLineSize];
        std::snprintf(up, sizeof up, "[%u:%02u:%02u:%02u]", Settings.uptime.days.load(std::memory_order_relaxed),
                      Settings.uptime.hours.load(std::memory_order_relaxed),
                      Settings.uptime.minutes.load(std::memory_order_relaxed),
                      Settings.uptime.seconds.load(std::memory_order_relaxed));
        if (twoLines)
            append(secondLine, "%s", up);
        else
            append(mainLine, " %s", up);
    }
    if (Settings.iRAMClock) {
        DATETIME now;
        DosGetDateTime(&now);
        append(mainLine, " [%02u:%02u:%02u]", now.hours, now.minutes, now.seconds);
    }
}

// The count of the last successful check; a "?" after it while the checks fail, and alone when
// no check has succeeded yet.
void buildMailText(char* mainLine) {
    MeterStatus status = meterStatus(Meter::mail);
    if (status.stale && !status.everRead) {
        append(mainLine, "?");
        return;
    }
    append(mainLine, "%d%s", Settings.mailCount.load(std::memory_order_relaxed), status.stale ? "?" : "");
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
    if (v < cpuShownLoad) v = std::clamp((cpuShownLoad + v) / 2, 0, 100);
    cpuShownLoad = v;

    int32_t mode = Settings.iCPUGraph;
    if (mode == 1) {
        if (several) {
            RECTL half;
            splitRect(content, half, orientation == 1 ? upperHalf : leftHalf);
            drawBar(ps, half, static_cast<uint32_t>(load0), 100, orientation, currentPalette.barGraph);
            splitRect(content, half, orientation == 1 ? lowerHalf : rightHalf);
            drawBar(ps, half, static_cast<uint32_t>(load1), 100, orientation, currentPalette.barGraph);
        } else {
            drawBar(ps, content, static_cast<uint32_t>(v), 100, orientation, currentPalette.barGraph);
        }
    } else if (mode == 2) {
        static HistorySnapshot history;  // main thread only
        copyCpuHistory(history);
        drawHistoryGraph(ps, content, several ? history.secondSeries : nullptr, history.firstSeries, 100, 100,
                         history.count, history.phase);
    }
    if (Settings.iCPUText) {
        char text[16];
        std::snprintf(text, sizeof text, "%d%%", v);
        drawText(ps, text, content);
    }
}

void drawOtherPane(HPS ps, ULONG paneId, const RECTL& content, int orientation, const char* mainLine,
                   const char* secondLine) {
    if (paneId == kTrafficPaneId) {
        int32_t mode = Settings.iIPGraphEnabled;
        if (mode == 1) {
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
            drawHistoryGraph(ps, content, history.firstSeries, history.secondSeries, -1, -1, history.count,
                             history.phase);
        }
    }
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

void buildPaneText(ULONG paneId, bool twoLines, char* mainLine, char* secondLine) {
    mainLine[0] = 0;
    secondLine[0] = 0;
    switch (paneId) {
    case kMailPaneId: buildMailText(mainLine); break;
    case kTrafficPaneId: buildTrafficText(twoLines, mainLine, secondLine); break;
    case kMemoryPaneId: buildMemoryText(twoLines, mainLine, secondLine); break;
    default: break;
    }
}

void drawMeterPane(ULONG paneId, HPS panePS, const RECTL& paneRect) {
    char mainLine[kPaneLineSize] = "";
    char secondLine[kPaneLineSize] = "";
    RECTL rect = paneRect;
    const LONG width = rect.xRight - rect.xLeft;
    const LONG height = rect.yTop - rect.yBottom;
    const int orientation = width < height ? 2 : 1;

    // The off-screen surface: a memory device like the pane's, a PS on it, a bitmap of the
    // pane's size.
    HDC paneDC = GpiQueryDevice(panePS);
    SIZEL page;
    ULONG options = GpiQueryPS(panePS, &page);
    HDC memoryDC = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, paneDC);
    HPS memoryPS = GpiCreatePS(hab, memoryDC, &page, options | GPIA_ASSOC);
    LONG formats[2] = {0, 0};
    DevQueryCaps(paneDC, CAPS_COLOR_PLANES, 2, formats);
    BITMAPINFOHEADER header;
    header.cbFix = 12;
    header.cx = static_cast<USHORT>(width);
    header.cy = static_cast<USHORT>(height);
    header.cPlanes = static_cast<USHORT>(formats[0]);
    header.cBitCount = static_cast<USHORT>(formats[1]);
    HBITMAP bitmap = GpiCreateBitmap(memoryPS, &header, 0, nullptr, nullptr);
    GpiSetBitmap(memoryPS, bitmap);

    createPaneFont(panePS, memoryPS);
    LONG textHeight = 0;
    measureText(memoryPS, "X", nullptr, &textHeight);
    const bool twoLines = height >= 2 * textHeight;
    if (Settings.iCurrPalette == kUserPalette) loadUserColors(memoryPS);
    buildPaneText(paneId, twoLines, mainLine, secondLine);

    const bool cpu = paneId == kCpuPaneId;
    if (Settings.iDrawBorder) {
        fill(memoryPS, rect.xLeft, rect.yTop - 1, rect.xRight, rect.yTop, CLR_BLACK);
        if (cpu) fill(memoryPS, rect.xLeft, rect.yBottom, rect.xLeft + 1, rect.yTop, CLR_BLACK);
        fill(memoryPS, rect.xRight - 1, rect.yBottom, rect.xRight, rect.yTop, CLR_WHITE);
        fill(memoryPS, rect.xLeft, rect.yBottom, rect.xRight, rect.yBottom + 1, CLR_WHITE);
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

    POINTL points[3] = {{0, 0}, {width, height}, {0, 0}};
    GpiBitBlt(panePS, memoryPS, 3, points, ROP_SRCCOPY, BBO_IGNORE);

    HBITMAP old = GpiSetBitmap(memoryPS, NULLHANDLE);
    if (old && old != HBM_ERROR) GpiDeleteBitmap(old);
    GpiDestroyPS(memoryPS);
    DevCloseDC(memoryDC);
}
