#include "samplers/cpu_load.h"

#include "app/settings.h"
#include "pm/dos.h"
#include "samplers/sample_history.h"

namespace {
APIRET systemReadCounters(CPUUTIL* buffer, ULONG bufferBytes) {
    return DosPerfSysCall(CMD_KI_RDCNT, buffer, bufferBytes, 0);
}

double counter(ULONG low, ULONG high) { return high * 4294967296.0 + low; }
}  // namespace

CpuSampler cpuSampler;
constinit const CpuSamplerHooks systemCpuSamplerHooks = {systemReadCounters, DosSleep};
constinit CpuSamplerHooks cpuSamplerHooks = {systemReadCounters, DosSleep};

void resetCpuSampler() { cpuSampler = CpuSampler{}; }

APIRET readCpuLoad() {
    CpuSampler& s = cpuSampler;
    do {
        APIRET rc = cpuSamplerHooks.readCounters(s.counters, sizeof s.counters);
        if (rc != NO_ERROR) return rc;
        for (int p = 0; p < CPU_LOAD_PROCESSORS; ++p) {
            const CPUUTIL& u = s.counters[p];
            double time = counter(u.ulTimeLow, u.ulTimeHigh);
            double busy = counter(u.ulBusyLow, u.ulBusyHigh);
            if (time == 0.0) continue;  // not present
            if (s.readingsTaken > 0) {
                double elapsed = time - s.previousTime[p];
                // A counter that has not advanced gives no new load: keep the last one.
                if (elapsed > 0.0) {
                    double load = (busy - s.previousBusy[p]) / elapsed * 100.0;
                    if (load > 99.0) load = 100.0;
                    if (load < 0.0) load = 0.0;
                    s.processorLoad[p] = static_cast<LONG>(load);
                }
            }
            s.previousTime[p] = time;
            s.previousBusy[p] = busy;
        }
        if (s.readingsTaken == 0) cpuSamplerHooks.sleep(32);
        if (s.readingsTaken < 3) ++s.readingsTaken;
    } while (s.readingsTaken < 2);
    return NO_ERROR;
}

LONG cpuLoadOf(LONG i) { return i >= 0 && i < CPU_LOAD_PROCESSORS ? cpuSampler.processorLoad[i] : 0; }

MonitorPass cpuLoadPass(CpuMonitorState& st) {
    MonitorPass pass;
    const ULONG interval = samplerSeconds(Settings.iCPUInterval);
    if (readCpuLoad() == NO_ERROR) {
        st.p0 = cpuLoadOf(0);
        st.p1 = cpuLoadOf(1);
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
