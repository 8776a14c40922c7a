// The time sources the samplers read, in one table so tests can script them.
#pragma once

#include "pm/dos/dos_perf.h"
#include "pm/types.h"

struct SamplerClock {
    // The system millisecond counter (milliseconds since boot, wrapping at 2^32).
    APIRET (*queryMsCount)(ULONG* ms);
    APIRET (*tmrQueryFreq)(ULONG* frequency);
    APIRET (*tmrQueryTime)(QWORD* ticks);
};

// Defaults to the system's services. Replace only while no sampler runs.
extern SamplerClock samplerClock;
extern const SamplerClock systemSamplerClock;

// samplerClock.queryMsCount, or 0 when it fails.
ULONG samplerMsCount();
