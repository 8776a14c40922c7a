// Control program services: threads, sleeping, mutex and event semaphores, system information.
#pragma once

#include "pm/types.h"

inline constexpr ULONG QSV_MS_COUNT = 14;
inline constexpr ULONG QSV_VERSION_MINOR = 12;
inline constexpr ULONG QSV_NUMPROCESSORS = 26;

inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_BUFFER_OVERFLOW = 111;
inline constexpr APIRET ERROR_TIMEOUT = 640;
inline constexpr APIRET ERROR_NOT_OWNER = 288;
inline constexpr APIRET ERROR_SEM_BUSY = 301;
inline constexpr APIRET ERROR_ALREADY_POSTED = 299;
inline constexpr APIRET ERROR_ALREADY_RESET = 300;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_READ_FAULT = 30;
inline constexpr APIRET ERROR_NOT_READY = 21;

inline constexpr ULONG DC_SEM_SHARED = 1;
inline constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;
inline constexpr ULONG SEM_IMMEDIATE_RETURN = 0;

using PFNTHREAD = void (*)(ULONG);
inline constexpr ULONG CREATE_READY = 0;

// Starts a thread running proc(param) at once; stack is the requested stack size in bytes.
APIRET DosCreateThread(TID* tid, PFNTHREAD proc, ULONG param, ULONG flags, ULONG stack);
APIRET DosSleep(ULONG ms);
// Names the calling thread for the system's tools (top -H, ps -L); longer names are cut to 15
// characters.
APIRET DosSetThreadName(const char* name);

APIRET DosCreateMutexSem(PCSZ name, HMTX* hmtx, ULONG attr, BOOL initialState);
APIRET DosRequestMutexSem(HMTX hmtx, ULONG timeoutMs);
APIRET DosReleaseMutexSem(HMTX hmtx);
// Refused with ERROR_SEM_BUSY while a thread owns the semaphore or waits for it; calls with a
// closed handle fail with ERROR_INVALID_HANDLE, and a release by a thread that does not own it
// with ERROR_NOT_OWNER.
APIRET DosCloseMutexSem(HMTX hmtx);

// Event semaphores (dos_event_sem.cpp): a post wakes every thread that waits and leaves the
// semaphore posted until it is reset, so a post made while nobody waits wakes the next wait at
// once. A post of a posted semaphore answers ERROR_ALREADY_POSTED, a reset of a reset one
// ERROR_ALREADY_RESET (with the count of posts since the last reset, 0 then); a wait that times
// out ERROR_TIMEOUT; a close while a thread waits ERROR_SEM_BUSY.
APIRET DosCreateEventSem(PCSZ name, HEV* hev, ULONG attr, BOOL posted);
APIRET DosPostEventSem(HEV hev);
APIRET DosResetEventSem(HEV hev, ULONG* postCount);
APIRET DosWaitEventSem(HEV hev, ULONG timeoutMs);
APIRET DosCloseEventSem(HEV hev);

// Fills (last - first + 1) 32-bit values starting at index first.
APIRET DosQuerySysInfo(ULONG first, ULONG last, void* buf, ULONG cbBuf);

namespace pm {
// The minor version number QSV_VERSION_MINOR answers (45), replaced for tests: a value to answer
// instead, kVersionMinorFails to make the query fail, kVersionMinorSystem for the system's own.
inline constexpr LONG kVersionMinorSystem = -1;
inline constexpr LONG kVersionMinorFails = -2;
void overrideVersionMinor(LONG value);
}  // namespace pm

// Sounds the bell at the given pitch for the given time; returns at once.
APIRET DosBeep(ULONG frequencyHz, ULONG durationMs);

// The id of this process.
PID DosQueryProcessId();
