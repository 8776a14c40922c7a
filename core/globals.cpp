/*
 * Defines the shared handles, 0 until assigned, and the monitors' loop flag, initially 1.
 */
#include "core/globals.h"

HAB hab = 0;
HWND MainFrame = 0;
HWND hwndCpuPane = 0;
HWND hwndTrafficPane = 0;
HWND hwndMemoryPane = 0;
HWND hwndMailPane = 0;
std::atomic<int16_t> monitorsRunning{1};
