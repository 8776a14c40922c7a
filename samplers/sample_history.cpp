/*
 * Keeps two histories of paired values, newest at index 0, by shifting both series up one place on
 * each push. Push, reset and copy take the history's own lock, so a copy holds whole pairs.
 */
#include "samplers/sample_history.h"

#include <cstring>

SampleHistory cpuHistory;
SampleHistory trafficHistory;

void pushSampleHistory(SampleHistory& h, LONG first, LONG second) {
    std::lock_guard<std::mutex> guard(h.lock);
    // 1023 entries move up, so the value at index 1023 drops out.
    constexpr size_t kMoved = (SAMPLE_HISTORY_CAPACITY - 1) * sizeof(LONG);
    std::memmove(h.firstSeries + 1, h.firstSeries, kMoved);
    std::memmove(h.secondSeries + 1, h.secondSeries, kMoved);
    h.firstSeries[0] = first;
    h.secondSeries[0] = second;
    if (h.count < SAMPLE_HISTORY_MAX_COUNT) ++h.count;
    // Steps on even when count stays at 1023: 0, 1, 2, 0.
    h.phase = (h.phase + 1) % 3;
}

void pushCpuHistory(LONG first, LONG second) { pushSampleHistory(cpuHistory, first, second); }
void pushTrafficHistory(LONG first, LONG second) { pushSampleHistory(trafficHistory, first, second); }

void resetSampleHistory(SampleHistory& h) {
    std::lock_guard<std::mutex> guard(h.lock);
    h.count = 0;
}

void copySampleHistory(const SampleHistory& h, SampleHistoryCopy& out) {
    std::lock_guard<std::mutex> guard(h.lock);
    out.count = h.count;
    out.phase = h.phase;
    std::memcpy(out.firstSeries, h.firstSeries, sizeof out.firstSeries);
    std::memcpy(out.secondSeries, h.secondSeries, sizeof out.secondSeries);
}
