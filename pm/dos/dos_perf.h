// Control program services for the samplers: processor counters, free memory and the
// high-resolution timer.
#pragma once

#include <cstdint>

#include "pm/types.h"

// ---- processor counters -------------------------------------------------------------------------
inline constexpr ULONG CMD_KI_RDCNT = 0x63;

// One record per processor; each Low/High pair is one 64-bit counter. All four counters of a
// processor share one unit (here the kernel's clock ticks). A processor that is not present
// (offline, or beyond the counters the system reports) has every field 0.
struct CPUUTIL {
    ULONG ulTimeLow = 0;
    ULONG ulTimeHigh = 0;
    ULONG ulIdleLow = 0;
    ULONG ulIdleHigh = 0;
    ULONG ulBusyLow = 0;
    ULONG ulBusyHigh = 0;
    ULONG ulIntrLow = 0;
    ULONG ulIntrHigh = 0;
};

// CMD_KI_RDCNT fills buffer with one CPUUTIL per processor, processor n in record n, as far as
// bufferBytes holds whole records; processors beyond that are left out, so a small buffer is
// never overrun. time = every counter of the processor except guest and guest_nice, which the
// kernel already counts in user and nice; busy = user + nice + system, idle = idle + iowait,
// interrupt = irq + softirq. Returns NO_ERROR; ERROR_FILE_NOT_FOUND when
// the counters cannot be read, ERROR_READ_FAULT when they make no sense (the buffer is then left
// as it was); ERROR_INVALID_PARAMETER for another command or a buffer smaller than one record.
APIRET DosPerfSysCall(ULONG command, void* buffer, ULONG bufferBytes, ULONG reserved);

// The most processors one reading reports; processors past it read as absent. (The counter file
// is read into a buffer of 256 KiB, which holds the lines of some 3000 processors.)
inline constexpr ULONG PERF_MAX_PROCESSORS = 4096;

// One reading of the whole machine and of every processor, with the counters defined as for
// CMD_KI_RDCNT.
// - total (may be null): all processors together, as the system sums them itself. The sum covers
//   every processor the machine can have, so a processor going offline does not take its past
//   time out of it.
// - processors (may be null when records is 0): processor n in record n for n below records;
//   processors the system does not list (offline) read all zero.
// - listed (may be null): one more than the highest processor listed. Records from there on are
//   not written, so a caller need look at no more than that many; it may exceed records, and the
//   processors past records are left out.
// Returns as CMD_KI_RDCNT; ERROR_READ_FAULT also when total is asked for and the system gives no
// sum. On an error nothing is written.
APIRET DosPerfQueryCounters(CPUUTIL* total, CPUUTIL* processors, ULONG records, ULONG* listed);

// ---- free memory --------------------------------------------------------------------------------
// Stores the memory available to programs, in bytes, into *bytes. A 64-bit count: machines have
// more than 4 GiB. Returns NO_ERROR, ERROR_FILE_NOT_FOUND or ERROR_READ_FAULT (value unchanged).
APIRET Dos16MemAvail(uint64_t* bytes);
// The bytes of memory the system has in all.
APIRET DosMemTotal(uint64_t* bytes);

// ---- high-resolution timer ----------------------------------------------------------------------
struct QWORD {
    ULONG ulLo = 0;
    ULONG ulHi = 0;
};

// Ticks per second of the timer DosTmrQueryTime reads: 1,000,000,000.
APIRET DosTmrQueryFreq(ULONG* frequency);
// Ticks since the system started, counting time spent suspended.
APIRET DosTmrQueryTime(QWORD* ticks);
