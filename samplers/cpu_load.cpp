#include "samplers/cpu_load.h"

#include <cstdint>

#include "core/settings.h"
#include "pm/dos/dos.h"
#include "samplers/reading_report.h"
#include "samplers/remote_source.h"
#include "samplers/sample_history.h"

namespace {
double counter(ULONG low, ULONG high) { return high * 4294967296.0 + low; }
__extension__ typedef unsigned __int128 Wide;  // the product of two 64-bit counts

uint64_t joined(ULONG low, ULONG high) { return static_cast<uint64_t>(high) << 32 | low; }

// A load in percent from busy and elapsed time: above 99 reads 100, and it truncates.
LONG percent(double busy, double elapsed) {
    double load = busy / elapsed * 100.0;
    if (load > 99.0) load = 100.0;
    if (load < 0.0) load = 0.0;
    return static_cast<LONG>(load);
}

// Processors 0 to 3, each against its own previous reading, however long ago that was.
void measureFirstProcessors(CpuSampler& s) {
    for (int p = 0; p < CPU_LOAD_PROCESSORS; ++p) {
        if (static_cast<ULONG>(p) >= s.listed) continue;  // not present
        const CPUUTIL& u = s.counters[p];
        double time = counter(u.ulTimeLow, u.ulTimeHigh);
        double busy = counter(u.ulBusyLow, u.ulBusyHigh);
        if (time == 0.0) continue;  // not present
        if (s.readingsTaken > 0) {
            double elapsed = time - s.previousTime[p];
            // A counter that has not advanced gives no new load: keep the last one.
            if (elapsed > 0.0) s.processorLoad[p] = percent(busy - s.previousBusy[p], elapsed);
        }
        s.previousTime[p] = time;
        s.previousBusy[p] = busy;
    }
}

// The whole machine and its busiest processor, over the interval since the previous reading.
void measureMachine(CpuSampler& s) {
    bool changed = false;  // a processor went offline or came back
    bool measured = false;
    uint64_t bestBusy = 0, bestTime = 1;
    for (ULONG p = 0; p < s.listed; ++p) {
        const CPUUTIL& u = s.counters[p];
        const uint64_t time = joined(u.ulTimeLow, u.ulTimeHigh);
        const uint64_t busy = joined(u.ulBusyLow, u.ulBusyHigh);
        const uint64_t lastTime = s.lastTime[p];
        const uint64_t lastBusy = s.lastBusy[p];
        s.lastTime[p] = time;
        s.lastBusy[p] = busy;
        if (time == 0 || lastTime == 0) {
            // Absent now, or new: a processor that comes back is measured from its next reading.
            changed |= (time == 0) != (lastTime == 0);
            continue;
        }
        if (time <= lastTime || busy < lastBusy) continue;  // stopped or stepped back: no interval
        const uint64_t elapsed = time - lastTime;
        const uint64_t worked = busy - lastBusy;
        // worked / elapsed above the best so far, without a division per processor.
        if (!measured || static_cast<Wide>(worked) * bestTime >
                             static_cast<Wide>(bestBusy) * elapsed) {
            bestBusy = worked;
            bestTime = elapsed;
            measured = true;
            s.busiestProcessor = p;
        }
    }
    // Processors past the highest one listed now went offline.
    for (ULONG p = s.listed; p < s.previousListed; ++p) {
        changed |= s.lastTime[p] != 0;
        s.lastTime[p] = 0;
        s.lastBusy[p] = 0;
    }
    s.previousListed = s.listed;
    if (measured) s.busiestLoad = percent(static_cast<double>(bestBusy), static_cast<double>(bestTime));

    // The system's sum jumps when a processor goes offline or comes back (its idle time is then
    // counted another way), so such an interval gives no load for the whole machine.
    const uint64_t time = joined(s.total.ulTimeLow, s.total.ulTimeHigh);
    const uint64_t busy = joined(s.total.ulBusyLow, s.total.ulBusyHigh);
    if (!changed && s.previousTotalTime != 0 && time > s.previousTotalTime && busy >= s.previousTotalBusy)
        s.machineLoad = percent(static_cast<double>(busy - s.previousTotalBusy),
                                static_cast<double>(time - s.previousTotalTime));
    s.previousTotalTime = time;
    s.previousTotalBusy = busy;
}
}  // namespace

CpuSampler cpuSampler;
constinit const CpuSamplerHooks systemCpuSamplerHooks = {DosPerfQueryCounters, DosSleep};
constinit CpuSamplerHooks cpuSamplerHooks = {DosPerfQueryCounters, DosSleep};

void resetCpuSampler() { cpuSampler = CpuSampler{}; }

APIRET readCpuLoad() {
    CpuSampler& s = cpuSampler;
    do {
        ULONG listed = 0;
        APIRET rc = cpuSamplerHooks.readCounters(&s.total, s.counters, CPU_SAMPLER_PROCESSORS, &listed);
        if (rc != NO_ERROR) return rc;
        s.listed = listed < CPU_SAMPLER_PROCESSORS ? listed : CPU_SAMPLER_PROCESSORS;
        measureFirstProcessors(s);
        measureMachine(s);
        if (s.readingsTaken == 0) cpuSamplerHooks.sleep(32);
        if (s.readingsTaken < 3) ++s.readingsTaken;
    } while (s.readingsTaken < 2);
    return NO_ERROR;
}

LONG cpuLoadOf(LONG i) { return i >= 0 && i < CPU_LOAD_PROCESSORS ? cpuSampler.processorLoad[i] : 0; }
LONG machineCpuLoad() { return cpuSampler.machineLoad; }
LONG busiestCpuLoad() { return cpuSampler.busiestLoad; }

namespace {
// Counters of one machine only: a change of source gives no interval across it.
void followSource(CpuMonitorState& st) {
    const bool remote = remoteSourceActive();
    const uint64_t generation = remote ? remoteSourceGeneration() : 0;
    if (remote == st.remote && generation == st.generation) return;
    st.remote = remote;
    st.generation = generation;
    resetCpuSampler();
    cpuSamplerHooks.readCounters = remote ? remoteCpuCounters : systemCpuSamplerHooks.readCounters;
}
}  // namespace

MonitorPass cpuLoadPass(CpuMonitorState& st) {
    MonitorPass pass;
    followSource(st);
    const ULONG interval = samplerSeconds(Settings.iCPUInterval);
    const APIRET rc = readCpuLoad();
    reportSamplerReading(Meter::cpu, rc, "node_cpu_seconds_total");
    if (rc == NO_ERROR) {
        const bool all = Settings.iCPUAll != 0;
        st.p0 = all ? machineCpuLoad() : cpuLoadOf(0);
        st.p1 = all ? busiestCpuLoad() : cpuLoadOf(1);
        Settings.cpuBusiest.store(static_cast<int32_t>(cpuSampler.busiestProcessor), std::memory_order_relaxed);
    }
    auto accept = [&] {
        Settings.cpuLoad[0].store(st.p0, std::memory_order_relaxed);
        Settings.cpuLoad[1].store(st.p1, std::memory_order_relaxed);
        ++pass.invalidations;
    };
    if (Settings.iCPUGraph == 2) {
        st.accumulatorMs += interval * 500;
        if (st.accumulatorMs >= interval * 1000) {
            accept();
            pushCpuHistory(st.p0, st.p1);
            st.accumulatorMs = 0;
        }
    } else {
        // A rising load above 15 % is shown at once, without waiting for the whole interval.
        if ((st.p0 > Settings.cpuLoad[0].load(std::memory_order_relaxed) ||
             st.p1 > Settings.cpuLoad[1].load(std::memory_order_relaxed)) &&
            (st.p0 > 15 || st.p1 > 15))
            accept();
        st.accumulatorMs += interval * 500;
        if (st.accumulatorMs >= interval * 1000) {
            accept();
            st.accumulatorMs = 0;
        }
    }
    pass.sleepMs = interval * 500;
    return pass;
}
