// What watching another machine costs this one: the CPU time of one scrape of a node exporter's
// page (fetched over the loopback with the HTTP library, then read for the meters' figures),
// beside a raw read of the same page (every byte looked at once, for its line ends) and the
// fetch alone. Two pages: this machine's own, as Debian's node exporter writes it (taken from
// one started here when it is installed), and a made-up busy server's of some 400 kB (64
// processors, 48 network devices, and the many families an exporter writes besides).
// The CPU column is the time of the benchmark's own thread, which makes the fetch (the HTTP
// library works in the calling thread) and reads the page; the serving side is another thread
// that sends a page it has ready, so neither it nor an exporter's gathering is counted.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "pm/tcpip/http_get.h"
#include "samplers/node_figures.h"
#include "tests/samplers/metrics_servers.h"

namespace {

std::string busyServerPage() {
    std::string p;
    p.reserve(450000);
    p += "# HELP node_cpu_seconds_total Seconds the CPUs spent in each mode.\n# TYPE node_cpu_seconds_total counter\n";
    const char* modes[] = {"idle", "iowait", "irq", "nice", "softirq", "steal", "system", "user"};
    for (int cpu = 0; cpu < 64; ++cpu) {
        for (const char* m : modes)
            p += "node_cpu_seconds_total{cpu=\"" + std::to_string(cpu) + "\",mode=\"" + m + "\"} " +
                 std::to_string(123456.78 + cpu * 17.25) + "\n";
        // Families an exporter writes that the meters do not read, some of them beginning alike.
        for (int k = 0; k < 12; ++k)
            p += "node_cpu_scaling_frequency_hertz{cpu=\"" + std::to_string(cpu) + "\",k=\"" + std::to_string(k) +
                 "\"} 2.4e+09\n";
        p += "node_cpu_guest_seconds_total{cpu=\"" + std::to_string(cpu) + "\",mode=\"nice\"} 0\n";
    }
    for (int d = 0; d < 48; ++d) {
        const std::string dev = "{device=\"veth" + std::to_string(d) + "\"} ";
        for (const char* fam : {"node_network_receive_bytes_total", "node_network_transmit_bytes_total"})
            p += std::string(fam) + dev + "9.87654321e+11\n";
        p += "node_network_speed_bytes" + dev + "1.25e+09\n";
        for (const char* other : {"receive_packets_total", "transmit_packets_total", "receive_errs_total",
                                  "transmit_errs_total", "receive_drop_total", "transmit_drop_total", "mtu_bytes",
                                  "up", "carrier", "flags", "iface_id", "address_assign_type"})
            p += "node_network_" + std::string(other) + dev + "12345\n";
    }
    for (int i = 0; p.size() < 400000; ++i)
        p += "node_filesystem_avail_bytes{device=\"/dev/sd" + std::to_string(i) +
             "\",fstype=\"ext4\",mountpoint=\"/srv/data" + std::to_string(i) + "\"} 1.23456789e+12\n";
    p += "node_memory_MemAvailable_bytes 1.2e+11\nnode_memory_MemTotal_bytes 2.5e+11\n"
         "node_time_seconds 1.7978195878780997e+09\nnode_boot_time_seconds 1.797e+09\n";
    return p;
}

// This machine's page from Debian's exporter, or empty when it is not installed.
const std::string& ownPage() {
    static const std::string page = [] {
        metrics_test::NodeExporter exporter;
        if (!exporter.start()) return std::string();
        pm::HttpClient client;
        pm::HttpRequest q;
        const std::string url = exporter.url();
        q.url = url.c_str();
        std::string body;
        return client.get(q, body).ok() ? body : std::string();
    }();
    return page;
}

const std::string& pageOf(int which) {
    static const std::string busy = busyServerPage();
    return which == 0 ? ownPage() : busy;
}

bool havePage(benchmark::State& state, const std::string& page) {
    if (page.empty()) state.SkipWithError("no node exporter page (is prometheus-node-exporter installed?)");
    return !page.empty();
}

void labelPage(benchmark::State& state, const std::string& page, size_t iterations) {
    state.SetLabel(state.range(0) == 0 ? "this machine's page" : "a busy server's page");
    state.SetBytesProcessed(static_cast<int64_t>(page.size() * iterations));
    state.counters["page_kB"] = static_cast<double>(page.size()) / 1024.0;
}

// The raw read: every byte of the page looked at, as the reader at least must.
void BM_RawPageScan(benchmark::State& state) {
    const std::string& page = pageOf(static_cast<int>(state.range(0)));
    if (!havePage(state, page)) return;
    size_t lines = 0;
    for (auto _ : state) {
        const char* p = page.data();
        const char* end = p + page.size();
        size_t n = 0;
        while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
            ++n;
            ++p;
        }
        benchmark::DoNotOptimize(n);
        lines = n;
    }
    if (lines == 0) state.SkipWithError("the page has no lines");
    labelPage(state, page, state.iterations());
}

void BM_ParsePage(benchmark::State& state) {
    const std::string& page = pageOf(static_cast<int>(state.range(0)));
    if (!havePage(state, page)) return;
    auto f = std::make_unique<NodeFigures>();
    for (auto _ : state) benchmark::DoNotOptimize(readNodeFigures(page, *f));
    if (!f->cpuValid || !f->hasMemory || f->deviceCount == 0) state.SkipWithError("the page gave no figures");
    state.counters["processors"] = f->listed;
    state.counters["devices"] = f->deviceCount;
    labelPage(state, page, state.iterations());
}

// One scrape as the fetching thread makes it, with and without reading the figures.
void scrape(benchmark::State& state, bool parse) {
    const std::string& page = pageOf(static_cast<int>(state.range(0)));
    if (!havePage(state, page)) return;
    metrics_test::ScriptedMetricsServer server;
    server.page(page);
    const std::string url = server.url();
    pm::HttpClient client;
    pm::HttpRequest q;
    q.url = url.c_str();
    std::string body;
    body.reserve(1u << 20);
    auto f = std::make_unique<NodeFigures>();
    size_t fetched = 0;
    for (auto _ : state) {
        pm::HttpResult r = client.get(q, body);
        if (!r.ok()) {
            state.SkipWithError(r.reason.c_str());
            return;
        }
        fetched += body.size();
        if (parse) benchmark::DoNotOptimize(readNodeFigures(body, *f));
    }
    if (fetched != page.size() * state.iterations()) state.SkipWithError("a page came incomplete");
    if (parse && !f->cpuValid) state.SkipWithError("the page gave no figures");
    labelPage(state, page, state.iterations());
}
void BM_FetchPage(benchmark::State& state) { scrape(state, false); }
void BM_ScrapeAndParse(benchmark::State& state) { scrape(state, true); }

}  // namespace

BENCHMARK(BM_RawPageScan)->Arg(0)->Arg(1);
BENCHMARK(BM_ParsePage)->Arg(0)->Arg(1);
BENCHMARK(BM_FetchPage)->Arg(0)->Arg(1);
BENCHMARK(BM_ScrapeAndParse)->Arg(0)->Arg(1);
