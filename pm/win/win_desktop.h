// Internal: other programs' windows as handles, and the stacking of top-level windows.
#pragma once

#include <vector>

#include "pm/driver.h"
#include "pm/types.h"

namespace pm {
struct Window;
bool isForeign(HWND hwnd);
HWND handleOfHost(unsigned long id);
unsigned long hostIdOfHandle(HWND hwnd);
// The visible window directly above a top-level window (ours or not) in the real stacking; 0
// when it is topmost or unknown.
HWND windowAboveInStacking(HWND hwnd);
bool foreignWindowPos(HWND hwnd, SWP* swp);
// Puts a top-level window behind `behind` (HWND_TOP: on top), talking to the host only when
// the stacking is not already so; owned windows follow above it.
void restackTopLevel(Window* w, HWND behind);
const std::vector<DesktopWindow>& desktopWindowList();
// Restacks any top-level host window; false when there is nothing to do it with.
bool restackHost(unsigned long id, HWND behind);
}  // namespace pm
