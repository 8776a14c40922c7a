// Process-wide values the start-up creates and the rest of the program reads.
#pragma once

#include <atomic>

#include "pm/types.h"

extern HAB hab;
extern HWND MainFrame;
extern HWND hwndCpuPane;
extern HWND hwndTrafficPane;
extern HWND hwndMemoryPane;
extern HWND hwndMailPane;
// Every monitor thread loops while this is non-zero; nothing clears it.
extern std::atomic<int16_t> monitorsRunning;
