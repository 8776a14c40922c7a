/*
 * Fills a DATETIME from one reading of the realtime clock, so the local fields and the hundredths
 * belong to the same instant.
 */
#include "pm/dos/dos_time.h"

#include <time.h>

#include "pm/dos/dos.h"

APIRET DosGetDateTime(DATETIME* dt) {
    if (!dt) return ERROR_INVALID_PARAMETER;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    if (!localtime_r(&now.tv_sec, &local)) return ERROR_INVALID_PARAMETER;
    dt->hours = static_cast<UCHAR>(local.tm_hour);
    dt->minutes = static_cast<UCHAR>(local.tm_min);
    // A leap second, 60, is stored as 59.
    dt->seconds = static_cast<UCHAR>(local.tm_sec > 59 ? 59 : local.tm_sec);
    dt->hundredths = static_cast<UCHAR>(now.tv_nsec / 10000000);
    dt->day = static_cast<UCHAR>(local.tm_mday);
    dt->month = static_cast<UCHAR>(local.tm_mon + 1);
    dt->year = static_cast<USHORT>(local.tm_year + 1900);
    // tm_gmtoff counts seconds east of UTC: 7200 at UTC+2 becomes -120.
    dt->timezone = static_cast<SHORT>(-local.tm_gmtoff / 60);
    dt->weekday = static_cast<UCHAR>(local.tm_wday);
    return NO_ERROR;
}
