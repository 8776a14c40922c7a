// System values (the screen's size, sizing borders) and the bell.
#include "pm/dos/dos.h"
#include "pm/win/win_internal.h"

using namespace pm;

// Hands beeps to the driver and answers system values, asking the driver afresh for the screen
// size on each query.
BOOL WinAlarm(HWND, ULONG) {
    driver().beep(1000, 100);
    return TRUE;
}

LONG WinQuerySysValue(HWND, LONG index) {
    LONG cx = 0, cy = 0;
    switch (index) {
    case SV_CXSIZEBORDER:
    case SV_CYSIZEBORDER: return 4;
    case SV_CXSCREEN: driver().desktopSize(&cx, &cy); return cx;
    case SV_CYSCREEN: driver().desktopSize(&cx, &cy); return cy;
    // An index not listed gives 0 and no error.
    default: return 0;
    }
}

APIRET DosBeep(ULONG frequencyHz, ULONG durationMs) {
    driver().beep(frequencyHz, durationMs);
    return NO_ERROR;
}
