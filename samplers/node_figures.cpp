#include "samplers/node_figures.h"

#include <cmath>
#include <cstring>

#include "samplers/exposition_reader.h"

namespace {

enum Family { cpuSeconds, memAvailable, timeSeconds, bootTime, received, sent, speed, memTotal, familyCount };

constexpr std::string_view kFamilies[familyCount] = {
    "node_cpu_seconds_total",           "node_memory_MemAvailable_bytes",
    "node_time_seconds",                "node_boot_time_seconds",
    "node_network_receive_bytes_total", "node_network_transmit_bytes_total",
    "node_network_speed_bytes",         "node_memory_MemTotal_bytes",
};

// Where a mode's time goes besides the processor's whole time.
enum class Sum { none, busy, idle, interrupt };
struct Mode {
    std::string_view name;
    Sum sum;
};
constexpr Mode kModes[] = {
    {"user", Sum::busy}, {"nice", Sum::busy},     {"system", Sum::busy},   {"idle", Sum::idle},
    {"iowait", Sum::idle}, {"irq", Sum::interrupt}, {"softirq", Sum::interrupt}, {"steal", Sum::none},
};
// The most milliseconds one mode may count (some 285,000 years), so that the sums over every mode
// and processor stay inside 64 bits.
constexpr double kModeLimitMs = 9007199254740992.0;  // 2^53
constexpr unsigned kNeededModes = 1u << 0 | 1u << 2 | 1u << 3;  // user, system and idle at the least

// What one scrape's reading keeps besides the figures.
struct Reading {
    NodeFigures& out;
    bool cpuBad = false;
    int memorySeen = 0, totalSeen = 0, timeSeen = 0, bootSeen = 0;
    double boot = 0.0;
};

// A count below limit, from a finite value of at least 0; false for anything else.
bool toCount(double v, double scale, uint64_t& out, double limit = 18446744073709551615.0) {
    if (!std::isfinite(v) || v < 0.0) return false;
    const double scaled = v * scale + 0.5;
    if (scaled >= limit) return false;
    out = static_cast<uint64_t>(scaled);
    return true;
}

bool parseIndex(std::string_view text, int& out) {
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

NodeDevice* deviceOf(NodeFigures& f, std::string_view name) {
    if (name.empty() || name.size() >= static_cast<size_t>(kNodeDeviceName)) return nullptr;
    if (name.find('\0') != std::string_view::npos) return nullptr;
    for (int i = 0; i < f.deviceCount; ++i)
        if (name == f.devices[i].name) return &f.devices[i];
    if (f.deviceCount >= kNodeMaxDevices) return nullptr;
    NodeDevice& d = f.devices[f.deviceCount++];
    std::memcpy(d.name, name.data(), name.size());
    d.name[name.size()] = 0;
    return &d;
}

void addCpu(Reading& r, const ExpositionSample& s) {
    int cpu = 0;
    const std::string_view modeName = s.label("mode");
    uint64_t ms = 0;
    if (!parseIndex(s.label("cpu"), cpu) || modeName.empty() || !toCount(s.value, 1000.0, ms, kModeLimitMs)) {
        r.cpuBad = true;
        return;
    }
    if (cpu >= kNodeMaxProcessors) return;  // past the processors kept: left out
    NodeProcessor& p = r.out.processors[cpu];
    for (size_t m = 0; m < sizeof kModes / sizeof kModes[0]; ++m) {
        if (kModes[m].name != modeName) continue;
        if (p.modes & (1u << m)) {  // the same figure twice: which one is true?
            r.cpuBad = true;
            return;
        }
        p.modes |= 1u << m;
        switch (kModes[m].sum) {
        case Sum::busy: p.busy += ms; break;
        case Sum::idle: p.idle += ms; break;
        case Sum::interrupt: p.interrupt += ms; break;
        case Sum::none: break;
        }
        break;
    }
    // Every mode, also those this reader does not know; a page of endless made-up modes could
    // take the sum past 64 bits.
    if (__builtin_add_overflow(p.time, ms, &p.time)) r.cpuBad = true;
    if (cpu >= r.out.listed) r.out.listed = cpu + 1;
}

void addDeviceCounter(Reading& r, const ExpositionSample& s, bool isReceived) {
    NodeDevice* d = deviceOf(r.out, s.label("device"));
    if (!d) {
        ++r.out.rejected;
        return;
    }
    bool& has = isReceived ? d->hasReceived : d->hasSent;
    uint64_t& value = isReceived ? d->received : d->sent;
    uint64_t bytes = 0;
    // A counter given twice is neither; one that is no count is not taken.
    if (has || !toCount(s.value, 1.0, bytes)) {
        ++r.out.rejected;
        has = false;
        value = 0;
        return;
    }
    has = true;
    value = bytes;
}

void take(void* context, const ExpositionSample& s) {
    Reading& r = *static_cast<Reading*>(context);
    NodeFigures& f = r.out;
    switch (s.family) {
    case cpuSeconds: addCpu(r, s); break;
    case memAvailable:
        ++r.memorySeen;
        if (!toCount(s.value, 1.0, f.memAvailable)) ++f.rejected;
        else f.hasMemory = true;
        break;
    case memTotal:
        ++r.totalSeen;
        if (!toCount(s.value, 1.0, f.memTotal)) {
            f.memTotal = 0;
            ++f.rejected;
        }
        break;
    case timeSeconds:
        ++r.timeSeen;
        if (std::isfinite(s.value) && s.value > 0.0) {
            f.timeSeconds = s.value;
            f.hasTime = true;
        } else {
            ++f.rejected;
        }
        break;
    case bootTime:
        ++r.bootSeen;
        if (std::isfinite(s.value) && s.value > 0.0) r.boot = s.value;
        else ++f.rejected;
        break;
    case received: addDeviceCounter(r, s, true); break;
    case sent: addDeviceCounter(r, s, false); break;
    case speed: {
        NodeDevice* d = deviceOf(f, s.label("device"));
        uint64_t bytes = 0;
        // The exporter writes a negative speed for a device that does not know its own.
        if (d && toCount(s.value, 1.0, bytes)) d->speedBytes = bytes;
        break;
    }
    default: break;
    }
}

void sumProcessors(NodeFigures& f) {
    for (int i = 0; i < f.listed; ++i) {
        const NodeProcessor& p = f.processors[i];
        if (p.modes == 0 && p.time == 0) continue;  // not on the page
        if ((p.modes & kNeededModes) != kNeededModes) {
            f.cpuValid = false;
            return;
        }
        if (__builtin_add_overflow(f.total.time, p.time, &f.total.time)) {
            f.cpuValid = false;
            return;
        }
        f.total.busy += p.busy;  // each below time, which did not overflow
        f.total.idle += p.idle;
        f.total.interrupt += p.interrupt;
    }
}

void split(uint64_t v, ULONG& low, ULONG& high) {
    low = static_cast<ULONG>(v & 0xFFFFFFFFu);
    high = static_cast<ULONG>(v >> 32);
}

}  // namespace

bool readNodeFigures(std::string_view page, NodeFigures& out) {
    // Cleared by hand: the record is large, and only the processors the last page listed are
    // not zero already.
    const int listedBefore = out.listed;
    for (int i = 0; i < listedBefore && i < kNodeMaxProcessors; ++i) out.processors[i] = NodeProcessor{};
    for (int i = 0; i < out.deviceCount && i < kNodeMaxDevices; ++i) out.devices[i] = NodeDevice{};
    out.cpuValid = false;
    out.total = NodeProcessor{};
    out.listed = 0;
    out.hasMemory = out.hasUptime = out.hasTime = false;
    out.memAvailable = out.memTotal = out.uptimeSeconds = 0;
    out.timeSeconds = 0.0;
    out.deviceCount = 0;
    out.rejected = 0;

    Reading r{out};
    const ExpositionCounts counts = readExposition(page, kFamilies, familyCount, take, &r);
    out.rejected += counts.malformed;
    // A figure given twice is not taken: the page contradicts itself.
    if (r.memorySeen > 1) out.hasMemory = false;
    if (r.totalSeen > 1) out.memTotal = 0;
    if (r.timeSeen > 1) out.hasTime = false;
    if (out.hasTime && r.bootSeen == 1 && r.boot > 0.0 && out.timeSeconds >= r.boot) {
        const double up = out.timeSeconds - r.boot;
        if (up < 4294967296.0 * 1000.0) {
            out.uptimeSeconds = static_cast<uint64_t>(up);
            out.hasUptime = true;
        }
    }
    out.cpuValid = out.listed > 0 && !r.cpuBad;
    if (r.cpuBad) out.rejected += 1;
    if (out.cpuValid) sumProcessors(out);
    return out.cpuValid || out.hasMemory || out.hasUptime || out.deviceCount > 0;
}

const NodeDevice* findNodeDevice(const NodeFigures& figures, std::string_view name) {
    for (int i = 0; i < figures.deviceCount; ++i)
        if (name == figures.devices[i].name) return &figures.devices[i];
    return nullptr;
}

void nodeProcessorRecord(const NodeFigures& f, int p, CPUUTIL& out) {
    out = CPUUTIL{};
    const NodeProcessor* n = p < 0 ? &f.total : (p < f.listed ? &f.processors[p] : nullptr);
    if (!n) return;
    split(n->time, out.ulTimeLow, out.ulTimeHigh);
    split(n->busy, out.ulBusyLow, out.ulBusyHigh);
    split(n->idle, out.ulIdleLow, out.ulIdleHigh);
    split(n->interrupt, out.ulIntrLow, out.ulIntrHigh);
}
