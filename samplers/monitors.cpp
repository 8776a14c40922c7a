/*
 * One thread serves four samplers, each with a slot holding the instant its next pass is due.
 * Every round runs the due passes, repaints their panes in one call and sleeps until the earliest
 * instant still to come. The traffic priming pass has to precede the loop, as it sets that slot's
 * first instant.
 */
#include "samplers/monitors.h"

#include <algorithm>
#include <vector>

#include "core/globals.h"
#include "core/monitor_threads.h"
#include "pm/dos/dos.h"
#include "pm/win/win.h"
#include "samplers/cpu_load.h"
#include "samplers/interface_stats.h"
#include "samplers/memory_uptime.h"
#include "samplers/sampler_clock.h"
#include "samplers/sampler_schedule.h"

namespace {
// Passes due in the same round run in this order.
enum SamplerId { kCpu, kMemory, kUptime, kTraffic, kSamplers };

struct Slot {
    HWND pane = 0;
    // The initial 0 makes a sampler due in the first round.
    uint64_t dueMs = 0;
};
}  // namespace

void samplersMonitor(const SamplerPanes& panes) {
    MonitorQueue q;
    if (!q.open()) return;
    SamplerTimetable clock(samplerMsCount());
    Slot slots[kSamplers];
    slots[kCpu].pane = panes.cpu;
    slots[kMemory].pane = panes.memory;
    slots[kUptime].pane = panes.uptime;
    slots[kTraffic].pane = panes.traffic;
    const HWND first[] = {panes.cpu, panes.traffic};
    WinInvalidateWindows(first, 2);
    // The rates of the priming sample are never published; the first that are follow after the
    // setting's number of milliseconds.
    slots[kTraffic].dueMs = clock.now(samplerMsCount()) + trafficPrimePass(interfaceStats).sleepMs;
    CpuMonitorState cpu;
    std::vector<HWND> invalid;
    do {
        uint64_t now = clock.now(samplerMsCount());
        invalid.clear();
        for (int i = 0; i < kSamplers; ++i) {
            Slot& s = slots[i];
            if (s.dueMs > now) continue;
            MonitorPass p = i == kCpu      ? cpuLoadPass(cpu)
                            : i == kMemory ? freeMemoryPass()
                            : i == kUptime ? uptimePass()
                                           : trafficPass(interfaceStats);
            // Memory and uptime share a pane, so a handle already in the list is not added twice.
            if (p.invalidations > 0 && std::find(invalid.begin(), invalid.end(), s.pane) == invalid.end())
                invalid.push_back(s.pane);
            s.dueMs = samplerPassAt(s.dueMs, p.sleepMs, now);
        }
        if (!invalid.empty()) WinInvalidateWindows(invalid.data(), static_cast<ULONG>(invalid.size()));
        uint64_t next = slots[0].dueMs;
        for (const Slot& s : slots) next = std::min(next, s.dueMs);
        // Reads the clock again because the passes took time: with next at 5000 and a round begun
        // at 4000 that took 300 ms, the sleep is 700. The comparison keeps the unsigned difference
        // from wrapping when next has already gone by.
        now = clock.now(samplerMsCount());
        if (next > now) DosSleep(static_cast<ULONG>(std::min<uint64_t>(next - now, 0xFFFFFFFFu)));
    } while (monitorsRunning.load(std::memory_order_relaxed) != 0);
    q.close();
}
