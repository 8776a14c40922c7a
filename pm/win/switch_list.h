// The desktop's window list ("switch list") and the stacking of top-level windows.
#pragma once

#include "pm/types.h"

inline constexpr UCHAR SWL_INVISIBLE = 1;
inline constexpr UCHAR SWL_GRAYED = 2;
inline constexpr UCHAR SWL_VISIBLE = 4;
inline constexpr UCHAR SWL_JUMPABLE = 2;
inline constexpr UCHAR SWL_NOTJUMPABLE = 1;
inline constexpr size_t MAXNAMEL = 60;

struct SWCNTRL {
    HWND hwnd = 0;
    HWND hwndIcon = 0;
    LHANDLE hprog = 0;
    PID idProcess = 0;
    ULONG idSession = 0;
    ULONG uchVisibility = 0;
    ULONG fbJump = 0;
    CHAR szSwtitle[MAXNAMEL + 4] = {};
    ULONG bProgType = 0;
};

struct SWENTRY {
    HSWITCH hswitch = 0;
    SWCNTRL swctl;
};

struct SWBLOCK {
    ULONG cswentry = 0;
    SWENTRY aswentry[1];
};

// With no buffer: the number of entries. With a buffer of cb bytes: fills as many entries as fit
// (bottom of the stacking first) and returns their number.
ULONG WinQuerySwitchList(HAB hab, SWBLOCK* block, ULONG cb);
// Bytes a SWBLOCK with n entries needs.
inline size_t switchListSize(ULONG n) { return sizeof(SWBLOCK) + (n ? n - 1 : 0) * sizeof(SWENTRY); }
