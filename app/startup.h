// Start-up, message loop and shutdown of the monitor.
#pragma once

// The monitor's main function: returns the process exit code (0 after a normal end, -1 when the
// window system cannot be initialised, -2 when the message queue cannot be created).
int monitorMain();

#include "pm/types.h"

// Creates the monitor threads in their order, each with its pane; returns the last creation's
// result.
APIRET startMonitorThreads(HWND uptimePane, HWND memoryPane, HWND cpuPane, HWND mailPane, HWND trafficPane,
                           HWND connectivityPane);
