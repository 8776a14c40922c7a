// The figures the meters show, read from one scrape of a node exporter's metrics page: the
// processors' times by mode, the memory available, the time since the machine started, and the
// byte counters and speed of each network device.
#pragma once

#include <cstdint>
#include <string_view>

#include "pm/dos/dos_perf.h"

inline constexpr int kNodeMaxProcessors = 1024;
inline constexpr int kNodeMaxDevices = 64;
inline constexpr int kNodeDeviceName = 64;  // bytes, the NUL included

struct NodeDevice {
    char name[kNodeDeviceName] = {};
    bool hasReceived = false;
    bool hasSent = false;
    uint64_t received = 0;  // bytes
    uint64_t sent = 0;
    uint64_t speedBytes = 0;  // bytes per second; 0 unknown
};

// One processor's counters, summed as the local ones are: time = every mode, busy = user + nice
// + system, idle = idle + iowait, interrupt = irq + softirq; in milliseconds.
struct NodeProcessor {
    uint64_t time = 0;
    uint64_t busy = 0;
    uint64_t idle = 0;
    uint64_t interrupt = 0;
    unsigned modes = 0;  // the known modes read, one bit each
};

struct NodeFigures {
    // Every processor's times were read whole, none was NaN, negative or given twice.
    bool cpuValid = false;
    NodeProcessor total;  // all processors together
    NodeProcessor processors[kNodeMaxProcessors];
    int listed = 0;  // one more than the highest processor on the page (up to kNodeMaxProcessors)
    bool hasMemory = false;
    uint64_t memAvailable = 0;  // bytes
    uint64_t memTotal = 0;      // bytes; 0 when the page lacks it
    bool hasUptime = false;
    uint64_t uptimeSeconds = 0;
    bool hasTime = false;
    double timeSeconds = 0.0;  // the exporter's clock at the scrape, seconds since the epoch
    NodeDevice devices[kNodeMaxDevices];
    int deviceCount = 0;  // in the page's order
    // Lines of the families read that could not be used: malformed, NaN or negative counters,
    // the same figure twice.
    size_t rejected = 0;
};

// Reads the figures of a metrics page into out, which is cleared first. The page is not copied.
// True when it held at least one of the figures.
bool readNodeFigures(std::string_view page, NodeFigures& out);

// The device of that name, or null.
const NodeDevice* findNodeDevice(const NodeFigures& figures, std::string_view name);

// The counters of processor p (the whole machine for p = -1) as a CPUUTIL record: all zero for a
// processor not on the page.
void nodeProcessorRecord(const NodeFigures& figures, int p, CPUUTIL& out);
