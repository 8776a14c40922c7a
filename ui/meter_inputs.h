// The samplers' published values that the meter painting reads.
#pragma once

#include "samplers/interface_stats.h"
#include "samplers/sample_history.h"
#include "ui/bar_graph.h"

// Copies of the two sample histories, each taken whole under the history's lock.
inline void copyCpuHistory(HistorySnapshot& out) { copySampleHistory(cpuHistory, out); }
inline void copyTrafficHistory(HistorySnapshot& out) { copySampleHistory(trafficHistory, out); }
