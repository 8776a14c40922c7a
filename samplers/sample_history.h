// The sample histories the CPU and traffic graphs draw: pairs of values, newest first.
#pragma once

#include <mutex>

#include "pm/types.h"

inline constexpr LONG SAMPLE_HISTORY_CAPACITY = 1024;
inline constexpr LONG SAMPLE_HISTORY_MAX_COUNT = 1023;

// Entries at an index of count or more are not samples. Push, reset and copy hold lock briefly,
// so a push never tears a painter's copy and a reset is never lost against a push; read the
// history only through copySampleHistory.
struct SampleHistory {
    LONG count = 0;
    LONG firstSeries[SAMPLE_HISTORY_CAPACITY] = {};
    LONG secondSeries[SAMPLE_HISTORY_CAPACITY] = {};
    LONG phase = 0;
    mutable std::mutex lock;
};

// What a reader works on: the fields of a history taken together.
struct SampleHistoryCopy {
    LONG count = 0;
    LONG firstSeries[SAMPLE_HISTORY_CAPACITY] = {};
    LONG secondSeries[SAMPLE_HISTORY_CAPACITY] = {};
    LONG phase = 0;
};

extern SampleHistory cpuHistory;      // loads of processors 0 and 1, percent
extern SampleHistory trafficHistory;  // input and output rate, bytes per second

void pushSampleHistory(SampleHistory& history, LONG first, LONG second);
void pushCpuHistory(LONG first, LONG second);
void pushTrafficHistory(LONG first, LONG second);

// Forgets the samples (count 0); the series and phase stay. For the settings pages.
void resetSampleHistory(SampleHistory& history);

void copySampleHistory(const SampleHistory& history, SampleHistoryCopy& out);
