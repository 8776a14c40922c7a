// Processor load from the system's performance counters, for the CPU pane.
#pragma once

#include "pm/dos/dos_perf.h"
#include "pm/types.h"
#include "samplers/monitors.h"

inline constexpr int CPU_LOAD_PROCESSORS = 4;  // loads are kept for processors 0 to 3
// The processors that take part in the busiest one; the whole machine's load counts every one.
inline constexpr ULONG CPU_SAMPLER_PROCESSORS = 1024;

// Sampler state, used only by the CPU monitor thread.
struct CpuSampler {
    LONG readingsTaken = 0;  // 0, then 2 after the first call, then 3 for good
    // One reading: the whole machine, and every processor as far as `listed`.
    CPUUTIL total;
    CPUUTIL counters[CPU_SAMPLER_PROCESSORS];
    ULONG listed = 0;
    // Processors 0 to 3, each on its own.
    double previousTime[CPU_LOAD_PROCESSORS] = {};
    double previousBusy[CPU_LOAD_PROCESSORS] = {};
    LONG processorLoad[CPU_LOAD_PROCESSORS] = {};
    // The whole machine and the busiest processor over the interval between two readings.
    uint64_t previousTotalTime = 0;
    uint64_t previousTotalBusy = 0;
    ULONG previousListed = 0;
    uint64_t lastTime[CPU_SAMPLER_PROCESSORS] = {};  // 0: not listed in the previous reading
    uint64_t lastBusy[CPU_SAMPLER_PROCESSORS] = {};
    LONG machineLoad = 0;
    LONG busiestLoad = 0;
    ULONG busiestProcessor = 0;  // which one that is, counted from 0
};
extern CpuSampler cpuSampler;

// Where readCpuLoad gets its counters and how it sleeps; tests script them. readCounters has the
// form of DosPerfQueryCounters.
struct CpuSamplerHooks {
    APIRET (*readCounters)(CPUUTIL* total, CPUUTIL* processors, ULONG records, ULONG* listed);
    APIRET (*sleep)(ULONG ms);
};
extern CpuSamplerHooks cpuSamplerHooks;
extern const CpuSamplerHooks systemCpuSamplerHooks;

// Back to the state at program start (for tests).
void resetCpuSampler();

// Takes one counter reading (two, 32 ms apart, on the very first call) and updates the load of
// every processor present. Returns 0 or the error of the counter read, which changes nothing.
APIRET readCpuLoad();
// processorLoad[i] for i from 0 to 3, else 0.
LONG cpuLoadOf(LONG i);
// The load of all processors together (their busy time over their time), and that of the
// busiest single processor, in percent over the interval of the latest reading. Across a reading
// in which processors went offline or came back the whole machine keeps its previous load, and a
// processor is measured again only from its second reading on, so neither bursts nor goes below 0.
LONG machineCpuLoad();
LONG busiestCpuLoad();

// What the CPU monitor keeps between passes.
struct CpuMonitorState {
    ULONG accumulatorMs = 0;
    LONG p0 = 0;
    LONG p1 = 0;
    // The machine the counters came from: this one, or the remote source of that generation.
    bool remote = false;
    uint64_t generation = 0;
};
// One reading: publishes cpuLoad and pushes cpuHistory by iCPUInterval and iCPUGraph. The pair is
// the whole machine and the busiest processor when iCPUAll is set, else processors 0 and 1. The
// counters are this computer's, or the remote source's while one is set; at a change of machine
// the sampler starts afresh.
MonitorPass cpuLoadPass(CpuMonitorState& state);
