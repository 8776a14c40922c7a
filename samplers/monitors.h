// The local samplers' thread: CPU load, free memory, uptime and traffic, each built around a
// one-pass function that samples, publishes and says how many times to invalidate its pane and
// how long until its next pass. The passes run on one thread by one timetable
// (samplers/sampler_schedule.h), while monitorsRunning is non-zero.
#pragma once

#include "pm/types.h"

struct MonitorPass {
    int invalidations = 0;  // times to invalidate the pane (whole pane, children included)
    ULONG sleepMs = 0;      // then sleep this long
};

// Interval settings below 1 (an edited profile) count as 1, so no thread spins.
inline ULONG samplerSeconds(LONG setting) { return setting < 1 ? 1u : static_cast<ULONG>(setting); }

// The panes the samplers refresh: uptime and free memory both the memory pane.
struct SamplerPanes {
    HWND uptime = 0;
    HWND memory = 0;
    HWND cpu = 0;
    HWND traffic = 0;
};

// The thread procedure: registers the thread with the window system, invalidates the CPU and
// traffic panes once, takes the traffic sampler's priming sample, then runs each sampler's
// passes at their instants. The panes that the passes due at one instant invalidate are
// invalidated together, once all of them have run. Tests monitorsRunning after each sleep.
void samplersMonitor(const SamplerPanes& panes);
