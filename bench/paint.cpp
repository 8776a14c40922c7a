// One paint of each meter pane, at the default size and at four times it, onto a window-like
// surface; counts heap allocations per paint.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/ids.h"
#include "core/settings.h"
#include "pm/gpi/font.h"
#include "pm/gpi/gpi.h"
#include "pm/surface.h"
#include "ui/bar_graph.h"
#include "ui/meter_inputs.h"
#include "ui/meter_painting.h"
#include "ui/palette.h"

namespace {
// Only the number matters and no other data is ordered by it, so relaxed increments are enough. It
// never goes down: it counts allocations made, not blocks still held.
std::atomic<uint64_t> allocations{0};
}

// Counting replacements of the global allocation functions. g++ 12 takes the free() in a
// replaced operator delete for a mismatch with the new expression it inlines; it is not one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for a size of 0, which would look like exhausted memory here, so at
    // least one byte is asked for.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// The nothrow forms report failure by returning null, so malloc's result goes back unchecked.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
// The blocks come from malloc in the operators above, so each form of delete has to hand them to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Fixed figures for the panes, so that runs can be compared. The processor count of 2 goes with
// the two loads set below.
void setUp() {
    Settings.iDrawBorder = 1;
    Settings.iCPUGraph = 2;
    Settings.iCPUText = 1;
    Settings.iIPGraphEnabled = 1;
    Settings.iIPTotals = 2;
    Settings.iRAMText = 1;
    Settings.iRAMUptime = 1;
    Settings.iRAMClock = 1;
    Settings.processorCount = 2;
    Settings.cpuLoad[0] = 37;
    Settings.cpuLoad[1] = 64;
    Settings.freeMemory = 3456789012ull;
    Settings.uptime.days = 12;
    Settings.uptime.hours = 3;
    Settings.uptime.minutes = 45;
    Settings.uptime.seconds = 6;
    Settings.mailCount = 42;
    trafficInRate = 123456;
    trafficOutRate = 7890;
    trafficInTotal = 9876543210ull;
    trafficOutTotal = 123456789ull;
    trafficScale = 1250000;
    selectPalette(1);
}

// The default window is 318 x 26; its four panes are about this size.
constexpr LONG kPaneWidth = 78, kPaneHeight = 24;

// Times one pane at a multiple of its default size: scale 1 gives 78 x 24 pels, scale 4 gives 312
// x 96.
void paintPane(benchmark::State& state, ULONG paneId, int scale) {
    setUp();
    LONG w = kPaneWidth * scale, h = kPaneHeight * scale;
    pm::Surface surface;
    // The extra 20 and 10 pels leave a margin of 10 at the left and right and 5 above and below,
    // so the pane lies inside a larger surface as it would in a window.
    surface.resize(w + 20, h + 10, 0);
    HPS ps = pm::createSurfacePS(&surface, {10, 5}, {10, 5, 10 + w, 5 + h});
    // The font grows with the pane for the two scales registered below: 8 points at 1, 32 at 4.
    // Another scale would need a size of its own here.
    pm::setPSFontFromPresParam(ps, scale == 1 ? "8.Helv" : "32.Helv");
    RECTL rect{0, 0, w, h};
    drawMeterPane(paneId, ps, rect);  // warm: fonts, glyphs, handle slots
    // Read after the warming paint, so that what the first paint allocates once is not spread over
    // the measured ones.
    uint64_t before = allocations.load();
    for (auto _ : state) {
        drawMeterPane(paneId, ps, rect);
        // Makes the compiler treat the painted memory as read, so it cannot drop the drawing as
        // unused.
        benchmark::ClobberMemory();
    }
    // An average over the whole loop: 500 allocations in 1000 paints show as 0.5. The counter is
    // global, so allocations by other code or threads during the loop would be included.
    state.counters["allocs/paint"] = benchmark::Counter(
        static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations()));
    // The presentation space was made on the local surface's address, so it goes before the
    // surface does.
    pm::destroySurfacePS(ps);
}

// The benchmark's argument is the scale, so each pane below is timed at 1 and at 4.
void BM_CpuGraph(benchmark::State& s) { paintPane(s, ID_CPU_PANE, static_cast<int>(s.range(0))); }
void BM_TrafficBars(benchmark::State& s) { paintPane(s, ID_TRAFFIC_PANE, static_cast<int>(s.range(0))); }
void BM_MemoryTwoLines(benchmark::State& s) { paintPane(s, ID_MEMORY_PANE, static_cast<int>(s.range(0))); }
void BM_MailCount(benchmark::State& s) { paintPane(s, ID_MAIL_PANE, static_cast<int>(s.range(0))); }
BENCHMARK(BM_CpuGraph)->Arg(1)->Arg(4);
BENCHMARK(BM_TrafficBars)->Arg(1)->Arg(4);
BENCHMARK(BM_MemoryTwoLines)->Arg(1)->Arg(4);
BENCHMARK(BM_MailCount)->Arg(1)->Arg(4);

// The graph alone over a full history, 1023 samples.
void BM_HistoryGraph1023(benchmark::State& state) {
    setUp();
    static HistorySnapshot h;
    h.count = 1023;
    for (int i = 0; i < kHistorySize; ++i) {
        // The remainders make repeatable, jagged curves without a random source: the first series
        // runs 0, 37, 74, 10 and stays within 0 to 100, the second within 0 to 96.
        h.firstSeries[i] = (i * 37) % 101;
        h.secondSeries[i] = (i * 53) % 97;
    }
    LONG w = kPaneWidth * static_cast<LONG>(state.range(0)), ht = kPaneHeight * static_cast<LONG>(state.range(0));
    pm::Surface surface;
    // Unlike in paintPane, the surface is exactly as large as the graph, with no margin.
    surface.resize(w, ht, 0);
    HPS ps = pm::createSurfacePS(&surface, {0, 0}, {0, 0, w, ht});
    for (auto _ : state) {
        drawHistoryGraph(ps, {0, 0, w, ht}, h.secondSeries, h.firstSeries, 100, 100, h.count, 1);
        benchmark::ClobberMemory();
    }
    pm::destroySurfacePS(ps);
}
BENCHMARK(BM_HistoryGraph1023)->Arg(1)->Arg(4)->Arg(40);  // 40: 3120 pels, all 1023 samples visible

}  // namespace
