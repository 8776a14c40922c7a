// The splitter bar: client window of every split container, drawn as three one-pixel lines and
// dragged to change the split.
#pragma once

#include "pm/types.h"

inline constexpr const char* SPLITTER_BAR_CLASS = "UCC";

MRESULT splitterBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Makes the class known to the window system.
BOOL registerSplitterBar(HAB hab);
