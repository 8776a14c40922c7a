#include "samplers/sampler_schedule.h"

uint64_t samplerPassAt(uint64_t dueMs, ULONG periodMs, uint64_t nowMs) {
    const uint64_t period = periodMs ? periodMs : 1;
    // The first multiple at or after three quarters of a period from dueMs.
    const uint64_t earliest = dueMs + period - period / 4;
    uint64_t at = (earliest + period - 1) / period * period;
    if (at <= nowMs) at += ((nowMs - at) / period + 1) * period;
    return at;
}
