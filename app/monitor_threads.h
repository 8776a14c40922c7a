// Starting a monitor thread with its pane's window handle.
#pragma once

#include "pm/types.h"

// A monitor thread procedure: its one parameter is its pane's window handle (0 for none).
using MonitorProc = void (*)(HWND pane);

// Starts proc(pane) on a new thread with the given stack size through DosCreateThread, whose
// parameter is too narrow for a window handle. Returns once the thread has its handle.
APIRET createMonitorThread(TID* tid, MonitorProc proc, HWND pane, ULONG stackBytes);
