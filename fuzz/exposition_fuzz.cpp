// The metrics page reader against arbitrary pages: every sample it hands over belongs to a family
// asked for and has labels inside their room; nothing is handed over or counted that has no line
// of its own; the figures read from a page never break their sums (a processor's busy, idle and
// interrupt time within its whole time, the machine's within the sum of its processors'), its
// devices are named, distinct and within their table, and a record read before holds nothing of
// that page afterwards: reading a page into a used record gives what a fresh one gets.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "samplers/exposition_reader.h"
#include "samplers/node_figures.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

constexpr std::string_view kFamilies[] = {"node_cpu_seconds_total", "node_network_receive_bytes_total", "x"};

struct Tally {
    size_t samples = 0;
};

void check(void* context, const ExpositionSample& s) {
    static_cast<Tally*>(context)->samples++;
    require(s.family >= 0 && s.family < 3);
    require(s.labelCount >= 0 && s.labelCount <= kExpositionMaxLabels);
    size_t room = 0;
    for (int i = 0; i < s.labelCount; ++i) {
        require(!s.labels[i].name.empty());
        room += s.labels[i].value.size();
    }
    require(room <= kExpositionLabelRoom);
}

void checkFigures(const NodeFigures& f) {
    require(f.listed >= 0 && f.listed <= kNodeMaxProcessors);
    require(f.deviceCount >= 0 && f.deviceCount <= kNodeMaxDevices);
    if (f.cpuValid) {
        uint64_t time = 0, busy = 0;
        for (int i = 0; i < f.listed; ++i) {
            const NodeProcessor& p = f.processors[i];
            require(p.busy <= p.time && p.idle <= p.time - p.busy && p.interrupt <= p.time - p.busy - p.idle);
            time += p.time;
            busy += p.busy;
        }
        require(time == f.total.time && busy == f.total.busy);
    }
    for (int i = 0; i < f.deviceCount; ++i) {
        const char* name = f.devices[i].name;
        require(std::memchr(name, 0, kNodeDeviceName) != nullptr && name[0] != 0);
        for (int j = 0; j < i; ++j) require(std::strcmp(name, f.devices[j].name) != 0);
    }
    if (f.hasUptime) require(f.hasTime);
}

bool same(const NodeFigures& a, const NodeFigures& b) {
    if (a.cpuValid != b.cpuValid || a.listed != b.listed || a.hasMemory != b.hasMemory ||
        a.memAvailable != b.memAvailable || a.hasUptime != b.hasUptime || a.uptimeSeconds != b.uptimeSeconds ||
        a.deviceCount != b.deviceCount || a.rejected != b.rejected)
        return false;
    for (int i = 0; i < a.listed; ++i) {
        const NodeProcessor &p = a.processors[i], &q = b.processors[i];
        if (p.time != q.time || p.busy != q.busy || p.idle != q.idle || p.interrupt != q.interrupt) return false;
    }
    for (int i = 0; i < a.deviceCount; ++i) {
        const NodeDevice &d = a.devices[i], &e = b.devices[i];
        if (std::strcmp(d.name, e.name) != 0 || d.received != e.received || d.sent != e.sent ||
            d.hasReceived != e.hasReceived || d.hasSent != e.hasSent || d.speedBytes != e.speedBytes)
            return false;
    }
    return true;
}

constexpr char kFullPage[] =
    "node_cpu_seconds_total{cpu=\"0\",mode=\"idle\"} 1\nnode_cpu_seconds_total{cpu=\"0\",mode=\"user\"} 2\n"
    "node_cpu_seconds_total{cpu=\"0\",mode=\"system\"} 3\nnode_cpu_seconds_total{cpu=\"7\",mode=\"idle\"} 1\n"
    "node_cpu_seconds_total{cpu=\"7\",mode=\"user\"} 2\nnode_cpu_seconds_total{cpu=\"7\",mode=\"system\"} 3\n"
    "node_network_receive_bytes_total{device=\"a\"} 1\nnode_network_speed_bytes{device=\"b\"} 9\n"
    "node_memory_MemAvailable_bytes 5\nnode_time_seconds 10\nnode_boot_time_seconds 2\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    size_t lines = 0;
    for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';
    if (size > 0 && data[size - 1] != '\n') ++lines;

    Tally tally;
    ExpositionCounts counts = readExposition(page, kFamilies, 3, check, &tally);
    require(counts.samples == tally.samples);
    require(counts.samples + counts.malformed <= lines);

    static auto fresh = std::make_unique<NodeFigures>();
    static auto used = std::make_unique<NodeFigures>();
    *fresh = NodeFigures{};
    readNodeFigures(page, *fresh);
    checkFigures(*fresh);
    readNodeFigures(kFullPage, *used);
    readNodeFigures(page, *used);
    require(same(*fresh, *used));
    return 0;
}
