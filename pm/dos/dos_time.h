// Control program date and time.
#pragma once

#include "pm/types.h"

// Local date and time.
struct DATETIME {
    UCHAR hours = 0;
    UCHAR minutes = 0;
    UCHAR seconds = 0;
    UCHAR hundredths = 0;
    UCHAR day = 0;
    UCHAR month = 0;
    USHORT year = 0;
    SHORT timezone = 0;  // minutes west of UTC
    UCHAR weekday = 0;   // 0 is Sunday
};

APIRET DosGetDateTime(DATETIME* dt);
