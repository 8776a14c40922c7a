// The sampler threads' loops: register with the window system, then sample, invalidate the pane
// and sleep, pass after pass, while monitorsRunning is non-zero.
#include "samplers/monitors.h"

#include "core/globals.h"
#include "core/monitor_threads.h"
#include "pm/dos/dos.h"
#include "pm/win/win.h"
#include "samplers/cpu_load.h"
#include "samplers/interface_stats.h"
#include "samplers/memory_uptime.h"

namespace {
void invalidate(HWND pane, int times) {
    for (int i = 0; i < times; ++i) WinInvalidateRect(pane, nullptr, TRUE);
}

template <typename Pass>
void runPasses(HWND pane, Pass pass) {
    do {
        MonitorPass p = pass();
        invalidate(pane, p.invalidations);
        DosSleep(p.sleepMs);
    } while (monitorsRunning.load(std::memory_order_relaxed) != 0);
}
}  // namespace

void uptimeMonitor(HWND pane) {
    MonitorQueue q;
    if (!q.open()) return;
    runPasses(pane, [] { return uptimePass(); });
    q.close();
}

void freeMemoryMonitor(HWND pane) {
    MonitorQueue q;
    if (!q.open()) return;
    runPasses(pane, [] { return freeMemoryPass(); });
    q.close();
}

void cpuLoadMonitor(HWND pane) {
    MonitorQueue q;
    if (!q.open()) return;
    invalidate(pane, 1);
    CpuMonitorState state;
    runPasses(pane, [&state] { return cpuLoadPass(state); });
    q.close();
}

void trafficMonitor(HWND pane) {
    MonitorQueue q;
    if (!q.open()) return;
    invalidate(pane, 1);
    MonitorPass prime = trafficPrimePass(interfaceStats);
    DosSleep(prime.sleepMs);
    runPasses(pane, [] { return trafficPass(interfaceStats); });
    q.close();
}
