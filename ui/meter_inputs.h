// The samplers' published values that the meter painting reads.
#pragma once

#include <atomic>
#include <cstdint>

#include "ui/bar_graph.h"

// Traffic of the selected interface: rates in bytes per second, totals in bytes, and the
// full scale of the bars (never below 1).
extern std::atomic<uint32_t> trafficInRate;
extern std::atomic<uint32_t> trafficOutRate;
extern std::atomic<uint64_t> trafficInTotal;
extern std::atomic<uint64_t> trafficOutTotal;
extern std::atomic<uint32_t> trafficScale;

// Copies of the two sample histories, each taken whole under the history's lock.
void copyCpuHistory(HistorySnapshot& out);
void copyTrafficHistory(HistorySnapshot& out);
