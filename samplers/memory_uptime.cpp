/*
 * Each pass takes one reading, from the remote source when one is active and from this computer
 * otherwise, stores it in Settings and returns how long to wait before the next. Local uptime is
 * first reduced to whole seconds from one of two counters, then split into days, hours, minutes
 * and seconds. The values are separate relaxed atomics, so nothing makes a reader see them change
 * together.
 */
#include "samplers/memory_uptime.h"

#include <cmath>

#include "pm/dos/dos_perf.h"
#include "samplers/reading_report.h"
#include "samplers/remote_source.h"
#include "samplers/sampler_clock.h"

std::atomic<ULONG> hiResTimerFrequency{0};

APIRET readFreeMemory(std::atomic<uint64_t>& out) {
    uint64_t bytes = 0;
    APIRET rc = Dos16MemAvail(&bytes);
    if (rc == NO_ERROR) out.store(bytes, std::memory_order_relaxed);
    return rc;
}

APIRET readMillisecondUptime(ULONG* seconds) {
    ULONG ms = 0;
    APIRET rc = samplerClock.queryMsCount(&ms);
    if (rc == NO_ERROR) *seconds = ms / 1000;
    return rc;
}

APIRET readTimerUptime(ULONG* seconds) {
    ULONG frequency = hiResTimerFrequency.load(std::memory_order_relaxed);
    // A frequency of 0 counts as a failed query: it is not cached, so the next call asks again,
    // and the division below never meets it.
    if (frequency == 0) {
        ULONG f = 0;
        if (samplerClock.tmrQueryFreq(&f) == NO_ERROR && f != 0) {
            frequency = f;
            hiResTimerFrequency.store(f, std::memory_order_relaxed);
        } else {
            return readMillisecondUptime(seconds);
        }
    }
    QWORD ticks;
    APIRET rc = samplerClock.tmrQueryTime(&ticks);
    if (rc != NO_ERROR) return rc;
    // Joins the halves in floating point: ulHi 1 and ulLo 0 at 1000000 ticks per second give
    // 4294.967296, stored as 4294. The remainder by 2^32 keeps the cast within ULONG's range.
    double s = (ticks.ulHi * 4294967296.0 + ticks.ulLo) / frequency;
    *seconds = static_cast<ULONG>(std::fmod(std::trunc(s), 4294967296.0));  // the low 32 bits
    return NO_ERROR;
}

void splitUptime(ULONG s, Uptime& out) {
    // For example, 93784 seconds become 1 day, 2 hours, 3 minutes and 4 seconds.
    out.seconds.store(s % 60, std::memory_order_relaxed);
    out.minutes.store((s / 60) % 60, std::memory_order_relaxed);
    out.hours.store((s / 3600) % 24, std::memory_order_relaxed);
    out.days.store(s / 3600 / 24, std::memory_order_relaxed);
}

APIRET readUptime(Uptime& out) {
    ULONG seconds = 0;
    APIRET rc = Settings.iRAMMethod == 0 ? readMillisecondUptime(&seconds) : readTimerUptime(&seconds);
    if (rc == NO_ERROR) splitUptime(seconds, out);
    return rc;
}

MonitorPass freeMemoryPass() {
    if (remoteSourceActive()) {
        uint64_t bytes = 0, total = 0;
        const APIRET rc = remoteFreeMemory(&bytes, &total);
        reportSamplerReading(Meter::memory, rc, "node_memory_MemAvailable_bytes");
        if (rc == NO_ERROR) {
            Settings.freeMemory.store(bytes, std::memory_order_relaxed);
            Settings.totalMemory.store(total, std::memory_order_relaxed);
        }
    } else {
        reportSamplerReading(Meter::memory, readFreeMemory(Settings.freeMemory), "");
        uint64_t total = 0;
        if (DosMemTotal(&total) == NO_ERROR) Settings.totalMemory.store(total, std::memory_order_relaxed);
    }
    return MonitorPass{1, samplerSeconds(Settings.iRAMInterval) * 1000};
}

MonitorPass uptimePass() {
    if (remoteSourceActive()) {
        ULONG seconds = 0;
        if (remoteUptime(&seconds) == NO_ERROR) splitUptime(seconds, Settings.uptime);
    } else {
        readUptime(Settings.uptime);
    }
    // The uptime is stored either way; the pane is repainted only when one of these settings is
    // on.
    int invalidations = Settings.iRAMUptime != 0 || Settings.iRAMClock != 0 ? 1 : 0;
    return MonitorPass{invalidations, samplerSeconds(Settings.iRAMInterval) * 1000};
}
