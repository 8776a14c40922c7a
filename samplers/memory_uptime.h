// Free memory and the time since system start, for the memory pane.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/settings.h"
#include "pm/types.h"
#include "samplers/monitors.h"

// Ticks per second of the high-resolution timer; 0 until the first successful query.
extern std::atomic<ULONG> hiResTimerFrequency;

// Free memory in bytes into out; returns 0, or the error with out unchanged.
APIRET readFreeMemory(std::atomic<uint64_t>& out);

// Whole seconds since system start from the millisecond counter (wraps after about 49.7 days).
APIRET readMillisecondUptime(ULONG* seconds);
// Whole seconds since system start from the high-resolution timer, low 32 bits; falls back to
// the millisecond counter while the timer's frequency is unknown.
APIRET readTimerUptime(ULONG* seconds);
// Seconds by iRAMMethod (0 millisecond counter, else timer), split into out; out is unchanged
// on an error.
APIRET readUptime(Uptime& out);
void splitUptime(ULONG seconds, Uptime& out);

// One pass of each memory-pane monitor.
MonitorPass freeMemoryPass();
MonitorPass uptimePass();
