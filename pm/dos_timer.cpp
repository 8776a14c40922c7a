/*
 * Provides a nanosecond timer, with its frequency and its reading in two 32-bit halves, and the
 * process id.
 */
#include <time.h>
#include <unistd.h>

#include <cstdint>

#include "pm/dos.h"

// The timer counts nanoseconds of CLOCK_BOOTTIME, so it keeps counting across suspend.
APIRET DosTmrQueryFreq(ULONG* frequency) {
    if (!frequency) return ERROR_INVALID_PARAMETER;
    *frequency = 1000000000u;
    return NO_ERROR;
}

APIRET DosTmrQueryTime(QWORD* time) {
    if (!time) return ERROR_INVALID_PARAMETER;
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    uint64_t ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    // The low half wraps about every 4.29 seconds, so intervals need both: 5,000,000,000 ns gives
    // ulHi 1 and ulLo 705,032,704.
    time->ulLo = static_cast<ULONG>(ns & 0xFFFFFFFFu);
    time->ulHi = static_cast<ULONG>(ns >> 32);
    return NO_ERROR;
}

PID DosQueryProcessId() { return static_cast<PID>(getpid()); }
