// When the local samplers take their readings. They share one thread and one timetable counted
// from the thread's start: each keeps its own interval, and those whose intervals are equal (or
// one a multiple of the other) take their readings at the same instants, so that the panes they
// repaint go to the screen together, with one wakeup of the window thread.
#pragma once

#include <cstdint>

#include "pm/types.h"

// The instant of a sampler's next reading, in milliseconds on the timetable: one period after
// the reading due at `dueMs`, on a multiple of the period, so that a sampler whose first reading
// came off the timetable (or whose period changed) joins the others of its period: the first
// multiple at least three quarters of a period after dueMs. Readings missed while the thread
// could not run (a suspended machine) are skipped: the result is always after nowMs.
uint64_t samplerPassAt(uint64_t dueMs, ULONG periodMs, uint64_t nowMs);

// A millisecond clock that does not wrap, from the samplers' 32-bit millisecond counter: each
// reading adds what the counter moved since the one before.
struct SamplerTimetable {
    ULONG lastCount = 0;
    uint64_t elapsedMs = 0;
    explicit SamplerTimetable(ULONG count) : lastCount(count) {}
    uint64_t now(ULONG count) {
        elapsedMs += static_cast<ULONG>(count - lastCount);
        lastCount = count;
        return elapsedMs;
    }
};
