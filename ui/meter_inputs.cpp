// Stand-ins for the traffic sampler's values and the histories until the samplers are linked:
// no traffic and empty histories.
#include "ui/meter_inputs.h"

std::atomic<uint32_t> trafficInRate{0};
std::atomic<uint32_t> trafficOutRate{0};
std::atomic<uint64_t> trafficInTotal{0};
std::atomic<uint64_t> trafficOutTotal{0};
std::atomic<uint32_t> trafficScale{1};

void copyCpuHistory(HistorySnapshot& out) {
    out.count = 0;
    out.phase = 0;
}

void copyTrafficHistory(HistorySnapshot& out) {
    out.count = 0;
    out.phase = 0;
}
