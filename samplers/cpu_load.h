// Processor load from the system's performance counters, for the CPU pane.
#pragma once

#include "pm/dos_perf.h"
#include "pm/types.h"
#include "samplers/monitors.h"

inline constexpr int CPU_LOAD_PROCESSORS = 4;  // loads are kept for processors 0 to 3

// Sampler state, used only by the CPU monitor thread.
struct CpuSampler {
    LONG readingsTaken = 0;  // 0, then 2 after the first call, then 3 for good
    // The counter call is told the buffer's size and fills no more, so four records are enough.
    CPUUTIL counters[CPU_LOAD_PROCESSORS];
    double previousTime[CPU_LOAD_PROCESSORS] = {};
    double previousBusy[CPU_LOAD_PROCESSORS] = {};
    LONG processorLoad[CPU_LOAD_PROCESSORS] = {};
};
extern CpuSampler cpuSampler;

// Where readCpuLoad gets its counters and how it sleeps; tests script them.
struct CpuSamplerHooks {
    APIRET (*readCounters)(CPUUTIL* buffer, ULONG bufferBytes);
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

// What the CPU monitor keeps between passes.
struct CpuMonitorState {
    ULONG accumulatorMs = 0;
    LONG p0 = 0;
    LONG p1 = 0;
};
// One reading: publishes cpuLoad and pushes cpuHistory by iCPUInterval and iCPUGraph.
MonitorPass cpuLoadPass(CpuMonitorState& state);
