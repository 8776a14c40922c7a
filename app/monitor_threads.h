// What every monitor thread shares: the flag it loops on, and a way to start it with its pane.
#pragma once

#include <atomic>
#include <cstdint>

#include "pm/types.h"

// 1 from program load; every monitor thread loops while it is non-zero. Nothing clears it.
extern std::atomic<int16_t> monitorsRunning;

// A monitor thread procedure: its one parameter is its pane's window handle (0 for none).
using MonitorProc = void (*)(HWND pane);

// Starts proc(pane) on a new thread with the given stack size through DosCreateThread, whose
// parameter is too narrow for a window handle. Returns once the thread has its handle.
APIRET createMonitorThread(TID* tid, MonitorProc proc, HWND pane, ULONG stackBytes);
