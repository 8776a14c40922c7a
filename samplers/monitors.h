// The sampler threads. Each procedure takes the window handle of the pane it refreshes and loops
// while monitorsRunning is non-zero; each loop is built around a one-pass function that samples,
// publishes and says how many times to invalidate the pane and how long to sleep.
#pragma once

#include "pm/types.h"

struct MonitorPass {
    int invalidations = 0;  // times to invalidate the pane (whole pane, children included)
    ULONG sleepMs = 0;      // then sleep this long
};

// Interval settings below 1 (an edited profile) count as 1, so no thread spins.
inline ULONG samplerSeconds(LONG setting) { return setting < 1 ? 1u : static_cast<ULONG>(setting); }

void uptimeMonitor(HWND pane);
void freeMemoryMonitor(HWND pane);
void cpuLoadMonitor(HWND pane);
void trafficMonitor(HWND pane);
