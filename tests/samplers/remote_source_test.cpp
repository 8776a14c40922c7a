#include "samplers/remote_source.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/meter_status.h"
#include "core/settings.h"
#include "pm/dos/dos_perf.h"
#include "pm/tcpip/http_get.h"
#include "pm/tcpip/ifstats.h"
#include "samplers/cpu_load.h"
#include "samplers/interface_stats.h"
#include "samplers/memory_uptime.h"
#include "samplers/node_figures.h"
#include "tests/net/test_pki.h"
#include "tests/samplers/metrics_servers.h"

namespace {

using namespace std::chrono_literals;
using metrics_test::NodeExporter;
using metrics_test::waitFor;

// Every test starts and ends on this computer, with no fetching thread.
struct RemoteSource : ::testing::Test {
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        stopRemoteSource();
        for (Meter m : {Meter::cpu, Meter::memory, Meter::traffic}) resetMeterStatus(m);
        Settings.cSourceUrl = "";
        Settings.cSourceUser = "";
        Settings.cSourcePass = "";
        Settings.cIPInterface = "";
        Settings.iCPUInterval = 1;
        Settings.iRAMInterval = 1;
        Settings.iIPInterval = 1;
        cpuSamplerHooks = systemCpuSamplerHooks;
        resetCpuSampler();
    }
    static void take(const std::string& page) { takeRemotePage(page.data(), page.size()); }
};

std::string devicePage(double time, uint64_t rx, uint64_t tx) {
    return "node_network_receive_bytes_total{device=\"lo\"} " + std::to_string(rx) +
           "\nnode_network_transmit_bytes_total{device=\"lo\"} " + std::to_string(tx) +
           "\nnode_network_receive_bytes_total{device=\"eth0\"} 5\nnode_network_transmit_bytes_total{device=\"eth0\"} 5\n"
           "node_network_speed_bytes{device=\"eth0\"} 1.25e+08\nnode_time_seconds " + std::to_string(time) + "\n";
}

TEST_F(RemoteSource, RatesAreTakenOverTheExportersClockAndACounterResetIsNoSpike) {
    Settings.cSourceUrl = "http://127.0.0.1:1/metrics";
    Settings.cIPInterface = "lo";
    struct Step {
        double time;
        uint64_t rx, tx;
        ULONG in, out;  // the rates that follow
    } steps[] = {
        {100.0, 1000, 1000, 0, 0},     // the first page: no interval yet
        {102.0, 3000, 2000, 1000, 500},  // a page that came late still divides by its own 2 s
        {103.0, 500, 2100, 1000, 500},   // received went back (a reset): the rates before stand
        {104.0, 1500, 2600, 1000, 500},  // and from the new base on, they are measured again
        {104.0, 2500, 2700, 1000, 500},  // the exporter's clock did not move: no interval
        {105.5, 4000, 2700, 1000, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        take(devicePage(s.time, s.rx, s.tx));
        RemoteTraffic t;
        ASSERT_EQ(remoteTraffic("lo", t), NO_ERROR);
        EXPECT_EQ(t.inRate, s.in);
        EXPECT_EQ(t.outRate, s.out);
        EXPECT_EQ(t.received, s.rx);
        EXPECT_EQ(t.speedBytes, 0u);
    }
    // The device not named: the first that is not the loopback; one asked for by name that the
    // page lacks: the same, since it may be another machine's name for it.
    RemoteTraffic t;
    ASSERT_EQ(remoteTraffic("", t), NO_ERROR);
    EXPECT_STREQ(t.name, "eth0");
    EXPECT_EQ(t.speedBytes, 125000000u);
    ASSERT_EQ(remoteTraffic("enp3s0", t), NO_ERROR);
    EXPECT_STREQ(t.name, "eth0");
}

TEST_F(RemoteSource, AFailingSourceKeepsTheFiguresShownAndSaysSinceWhenAndWhy) {
    Settings.cSourceUrl = "http://127.0.0.1:1/metrics";
    const std::string good =
        "node_memory_MemAvailable_bytes 123456789\nnode_boot_time_seconds 900\n"
        "node_cpu_seconds_total{cpu=\"0\",mode=\"idle\"} 10\nnode_cpu_seconds_total{cpu=\"0\",mode=\"user\"} 10\n"
        "node_cpu_seconds_total{cpu=\"0\",mode=\"system\"} 0\n" +
        devicePage(1000, 100, 100);
    take(good);
    Settings.freeMemory = 0;
    freeMemoryPass();
    EXPECT_EQ(Settings.freeMemory.load(), 123456789u);
    ULONG up = 0;
    ASSERT_EQ(remoteUptime(&up), NO_ERROR);
    EXPECT_GE(up, 100u);
    EXPECT_LE(up, 102u);
    RemoteStatus st = remoteSourceStatus();
    EXPECT_TRUE(st.active);
    EXPECT_TRUE(st.everRead);
    EXPECT_FALSE(st.failing);

    // Failures of every kind: the figures shown stay, the first failure's time stays, the
    // latest reason is told.
    struct Failure {
        const char* page;  // null: the fetch failed
        const char* why;
        const char* reason;
    } failures[] = {
        {nullptr, "Connection refused", "Connection refused"},
        {"<html><body>Welcome</body></html>\n\x01\x02\xff", nullptr, "none of a node exporter's figures"},
        {nullptr, "Timeout was reached", "Timeout"},
    };
    int64_t since = 0;
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.reason);
        if (f.page) take(f.page);
        else takeRemotePage(nullptr, 0, f.why);
        st = remoteSourceStatus();
        EXPECT_TRUE(st.failing);
        EXPECT_TRUE(st.everRead);
        EXPECT_NE(st.reason.find(f.reason), std::string::npos) << st.reason;
        if (since == 0) since = st.failingSince;
        EXPECT_EQ(st.failingSince, since);
        EXPECT_GT(st.failingSince, 0);
        uint64_t bytes = 0;
        EXPECT_EQ(remoteFreeMemory(&bytes), ERROR_NOT_READY);
        RemoteTraffic t;
        EXPECT_EQ(remoteTraffic("lo", t), ERROR_NOT_READY);
        CPUUTIL total;
        EXPECT_EQ(remoteCpuCounters(&total, nullptr, 0, nullptr), ERROR_NOT_READY);
        freeMemoryPass();
        EXPECT_EQ(Settings.freeMemory.load(), 123456789u);  // never a fall to zero
        // The meter is marked old, with the machine and the reason.
        const MeterStatus m = meterStatus(Meter::memory);
        EXPECT_TRUE(m.stale);
        EXPECT_TRUE(m.everRead);
        EXPECT_EQ(m.reason.rfind("127.0.0.1: ", 0), 0u) << m.reason;
        EXPECT_NE(m.reason.find(f.reason), std::string::npos) << m.reason;
    }
    // A good page again: fresh, with nothing left of the failure.
    take(good);
    freeMemoryPass();
    EXPECT_FALSE(meterStatus(Meter::memory).stale);
    st = remoteSourceStatus();
    EXPECT_FALSE(st.failing);
    EXPECT_TRUE(st.reason.empty());
    EXPECT_EQ(st.failingSince, 0);
    EXPECT_EQ(st.scrapes, 2u);
}

TEST_F(RemoteSource, AFigureThePageGetsWrongIsLeftAsItWas) {
    Settings.cSourceUrl = "http://127.0.0.1:1/metrics";
    take("node_memory_MemAvailable_bytes 5e9\n");
    freeMemoryPass();
    EXPECT_EQ(Settings.freeMemory.load(), 5000000000u);
    for (const char* bad : {"node_memory_MemAvailable_bytes NaN\n", "node_memory_MemAvailable_bytes -1\n",
                            "node_memory_MemAvailable_bytes 1\nnode_memory_MemAvailable_bytes 2\n"}) {
        SCOPED_TRACE(bad);
        take(std::string(bad) + devicePage(5, 1, 1));
        uint64_t bytes = 0;
        EXPECT_EQ(remoteFreeMemory(&bytes), ERROR_READ_FAULT);
        freeMemoryPass();
        EXPECT_NE(meterStatus(Meter::memory).reason.find("no usable node_memory_MemAvailable_bytes"), std::string::npos);
        EXPECT_EQ(Settings.freeMemory.load(), 5000000000u);
    }
}

std::string cpuPage(uint64_t busy, uint64_t idle) {
    return "node_cpu_seconds_total{cpu=\"0\",mode=\"user\"} " + std::to_string(busy) +
           "\nnode_cpu_seconds_total{cpu=\"0\",mode=\"system\"} 0\nnode_cpu_seconds_total{cpu=\"0\",mode=\"idle\"} " +
           std::to_string(idle) + "\n";
}

TEST_F(RemoteSource, TheCpuSamplerReadsTheRemoteCountersAndCountersGoingBackGiveNoLoad) {
    Settings.cSourceUrl = "http://127.0.0.1:1/metrics";
    Settings.iCPUGraph = 1;
    Settings.iCPUAll = 1;
    CpuMonitorState state;
    take(cpuPage(100, 100));
    cpuLoadPass(state);  // the sampler leaves this computer's counters here
    take(cpuPage(130, 110));  // 30 busy of 40
    cpuLoadPass(state);
    EXPECT_EQ(machineCpuLoad(), 75);
    EXPECT_EQ(busiestCpuLoad(), 75);
    take(cpuPage(120, 100));  // backwards: the exporter's machine started anew
    cpuLoadPass(state);
    EXPECT_EQ(machineCpuLoad(), 75);
    take(cpuPage(125, 115));  // measured again from the new base: 5 of 20
    cpuLoadPass(state);
    EXPECT_EQ(machineCpuLoad(), 25);
    // The same page read twice: no interval, the load stands.
    cpuLoadPass(state);
    EXPECT_EQ(machineCpuLoad(), 25);
    // A page whose processor times are NaN: no reading, the pair stays.
    const LONG p0 = state.p0;
    take("node_cpu_seconds_total{cpu=\"0\",mode=\"user\"} NaN\nnode_time_seconds 1\n");
    cpuLoadPass(state);
    EXPECT_EQ(state.p0, p0);
    Settings.iCPUGraph = 2;
}

TEST(SourceUrl, IsCompletedAsAPersonMeansIt) {
    EXPECT_EQ(completeSourceUrl("server:9100"), "http://server:9100/metrics");
    EXPECT_EQ(completeSourceUrl("  http://server:9100/metrics \t"), "http://server:9100/metrics");
    EXPECT_EQ(completeSourceUrl("https://box"), "https://box/metrics");
    EXPECT_EQ(completeSourceUrl("http://box/other"), "http://box/other");
    EXPECT_EQ(completeSourceUrl("   "), "");
    EXPECT_EQ(completeSourceUrl(""), "");
}

// ---- against Debian's node exporter, on this same machine ------------------------------------

pm::HttpResult fetchInto(const std::string& url, std::string& page) {
    static pm::HttpClient client;
    pm::HttpRequest q;
    q.url = url.c_str();
    return client.get(q, page);
}

uint64_t localLoopback(bool received) {
    std::ifstream dev("/proc/net/dev");
    std::string line;
    while (std::getline(dev, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        if (name != "lo") continue;
        std::istringstream in(line.substr(colon + 1));
        uint64_t v[9] = {};
        for (auto& x : v) in >> x;
        return received ? v[0] : v[8];
    }
    return 0;
}

// Sends bytes over the loopback through a TCP connection, as fast as it goes, to a reader that
// drops them.
void loopbackLoad(size_t bytes) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::thread reader([listener] {
        int fd = ::accept(listener, nullptr, nullptr);
        std::vector<char> buf(1 << 20);
        while (::recv(fd, buf.data(), buf.size(), 0) > 0) {
        }
        ::close(fd);
    });
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string block(1 << 20, 'x');
    size_t sent = 0;
    while (sent < bytes) {
        ssize_t n = ::send(s, block.data(), block.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::close(s);
    reader.join();
    ::close(listener);
    ASSERT_GE(sent, bytes);
}

TEST_F(RemoteSource, TheExportersFiguresMatchTheLocalOnesOfTheSameSeconds) {
    NodeExporter exporter;
    ASSERT_TRUE(exporter.start()) << "is prometheus-node-exporter installed (scripts/install-deps)?";
    Settings.cSourceUrl = exporter.url().c_str();
    Settings.cIPInterface = "lo";
    std::string page;

    // Both ends of one interval. The exporter reads the counters somewhere within its fetch, so
    // this computer's are read just before and just after it: the remote figures lie between.
    struct Local {
        CPUUTIL total;
        uint64_t rx, tx;
        std::chrono::steady_clock::time_point at;
    };
    struct Ends {
        Local before, after;
        CPUUTIL remoteTotal;
        double exporterTime;  // its node_time_seconds
    };
    auto readLocal = [](Local& l) {
        l.at = std::chrono::steady_clock::now();
        l.rx = localLoopback(true);
        l.tx = localLoopback(false);
        ASSERT_EQ(DosPerfQueryCounters(&l.total, nullptr, 0, nullptr), NO_ERROR);
    };
    auto figures = std::make_unique<NodeFigures>();
    auto readEnds = [&](Ends& e) {
        readLocal(e.before);
        pm::HttpResult r = fetchInto(exporter.url(), page);
        ASSERT_TRUE(r.ok()) << r.reason;
        readLocal(e.after);
        ASSERT_TRUE(readNodeFigures(page, *figures));
        e.exporterTime = figures->timeSeconds;
        ASSERT_TRUE(takeRemotePage(page.data(), page.size()));
        ASSERT_EQ(remoteCpuCounters(&e.remoteTotal, nullptr, 0, nullptr), NO_ERROR);
    };
    Ends first, last;
    readEnds(first);
    // A known load between them: one processor busy all along, and 200 MB over the loopback.
    std::atomic<bool> spin{true};
    std::thread busy([&] {
        volatile uint64_t x = 0;
        while (spin.load(std::memory_order_relaxed)) x = x + 1;
    });
    const auto loadStarted = std::chrono::steady_clock::now();
    loopbackLoad(200u << 20);
    std::this_thread::sleep_until(loadStarted + 2500ms);
    readEnds(last);
    spin = false;
    busy.join();

    // CPU: the remote load lies within a few points of the local loads over the shortest and the
    // longest interval the two readings can span.
    auto busyOf = [](const CPUUTIL& u) { return u.ulBusyHigh * 4294967296.0 + u.ulBusyLow; };
    auto timeOf = [](const CPUUTIL& u) { return u.ulTimeHigh * 4294967296.0 + u.ulTimeLow; };
    const double remoteLoad = (busyOf(last.remoteTotal) - busyOf(first.remoteTotal)) /
                              (timeOf(last.remoteTotal) - timeOf(first.remoteTotal)) * 100.0;
    const double busyShort = busyOf(last.before.total) - busyOf(first.after.total);
    const double busyLong = busyOf(last.after.total) - busyOf(first.before.total);
    const double timeShort = timeOf(last.before.total) - timeOf(first.after.total);
    const double timeLong = timeOf(last.after.total) - timeOf(first.before.total);
    const double lowest = busyShort / timeLong * 100.0, highest = busyLong / timeShort * 100.0;
    RecordProperty("cpu", std::to_string(remoteLoad) + " remote, " + std::to_string(lowest) + " to " +
                              std::to_string(highest) + " local");
    EXPECT_GE(remoteLoad, lowest - 3.0);
    EXPECT_LE(remoteLoad, highest + 3.0);
    EXPECT_GT(remoteLoad, 0.0);

    RemoteTraffic t;
    ASSERT_EQ(remoteTraffic("lo", t), NO_ERROR);
    // The rates are taken over the exporter's own clock, which lies within the fetches.
    const double exporterSeconds = last.exporterTime - first.exporterTime;
    auto between = [](const Local& a, const Local& b) { return std::chrono::duration<double>(b.at - a.at).count(); };
    EXPECT_GE(exporterSeconds, between(first.after, last.before) - 0.05);
    EXPECT_LE(exporterSeconds, between(first.before, last.after) + 0.05);
    // Over those seconds this computer counted the bytes the exporter did, within 5 %.
    auto check = [&](uint64_t Local::*counter, ULONG rate, const char* what) {
        const double least = static_cast<double>(last.before.*counter - first.after.*counter) / exporterSeconds;
        const double most = static_cast<double>(last.after.*counter - first.before.*counter) / exporterSeconds;
        RecordProperty(what, std::to_string(rate) + " remote, " + std::to_string(least) + " to " +
                                 std::to_string(most) + " local");
        // The load really went over the loopback between the two fetches (a rate floor would
        // fail a loaded machine that only took longer).
        EXPECT_GE(last.before.*counter - first.after.*counter, uint64_t{200} << 20) << what;
        EXPECT_GE(rate, least * 0.95) << what;
        EXPECT_LE(rate, most * 1.05) << what;
    };
    check(&Local::rx, t.inRate, "traffic_in");
    check(&Local::tx, t.outRate, "traffic_out");

    // Memory moves with whatever else the machine runs: the exporter's figure lies within 1 % of
    // the local ones read just before and just after its fetch.
    uint64_t before = 0, after = 0, remoteFree = 0;
    ASSERT_EQ(Dos16MemAvail(&before), NO_ERROR);
    ASSERT_TRUE(fetchInto(exporter.url(), page).ok());
    ASSERT_EQ(Dos16MemAvail(&after), NO_ERROR);
    ASSERT_TRUE(takeRemotePage(page.data(), page.size()));
    ASSERT_EQ(remoteFreeMemory(&remoteFree), NO_ERROR);
    RecordProperty("memory", std::to_string(remoteFree) + " remote, " + std::to_string(before) + " to " +
                                 std::to_string(after) + " local");
    EXPECT_GE(static_cast<double>(remoteFree), std::min(before, after) * 0.99);
    EXPECT_LE(static_cast<double>(remoteFree), std::max(before, after) * 1.01);

    ULONG remoteUp = 0, localUp = 0;
    ASSERT_EQ(remoteUptime(&remoteUp), NO_ERROR);
    ASSERT_EQ(readTimerUptime(&localUp), NO_ERROR);
    // The exporter takes the start from the wall clock's boot time, whole seconds.
    RecordProperty("uptime", std::to_string(remoteUp) + " remote, " + std::to_string(localUp) + " local");
    EXPECT_NEAR(static_cast<double>(remoteUp), static_cast<double>(localUp), 3.0);
}

TEST_F(RemoteSource, AStoppedExporterShowsAsFailingAndARestartedOneIsReadAgain) {
    NodeExporter exporter;
    ASSERT_TRUE(exporter.start());
    Settings.cSourceUrl = exporter.url().c_str();
    startRemoteSource();
    ASSERT_TRUE(waitFor([] { return remoteSourceStatus().scrapes >= 1; }, 20s));
    freeMemoryPass();
    const uint64_t shown = Settings.freeMemory.load();
    EXPECT_GT(shown, 0u);

    exporter.stop();
    ASSERT_TRUE(waitFor([] { return remoteSourceStatus().failing; }, 20s));
    RemoteStatus st = remoteSourceStatus();
    EXPECT_FALSE(st.reason.empty());
    EXPECT_GT(st.failingSince, 0);
    freeMemoryPass();
    EXPECT_EQ(Settings.freeMemory.load(), shown);

    NodeExporter again(exporter.port());
    ASSERT_TRUE(again.start());
    const uint64_t before = remoteSourceStatus().scrapes;
    ASSERT_TRUE(waitFor([&] { return remoteSourceStatus().scrapes > before && !remoteSourceStatus().failing; }, 20s));
    EXPECT_TRUE(remoteSourceStatus().reason.empty());
}

TEST_F(RemoteSource, ANewUrlForgetsTheMachineBefore) {
    Settings.cSourceUrl = "http://127.0.0.1:1/metrics";
    take("node_memory_MemAvailable_bytes 7\n");
    const uint64_t generation = remoteSourceGeneration();
    Settings.cSourceUrl = "http://127.0.0.1:2/metrics";
    takeRemotePage(nullptr, 0, "Connection refused");
    EXPECT_NE(remoteSourceGeneration(), generation);
    RemoteStatus st = remoteSourceStatus();
    EXPECT_FALSE(st.everRead);
    EXPECT_EQ(st.scrapes, 0u);
}

// ---- over TLS ------------------------------------------------------------------------------

void writeKey(const std::string& path, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

TEST(RemoteSourceTls, TheExportersCertificateIsCheckedAgainstTheTrustedOnes) {
    testpki::Pki pki;
    const std::string dir = pki.trustFile().substr(0, pki.trustFile().rfind('/'));
    struct Case {
        const char* name;
        const char* altName;
        bool trusted;
        bool ok;
    } cases[] = {
        {"trusted, for this address", "IP:127.0.0.1", true, true},
        {"from an authority not trusted", "IP:127.0.0.1", false, false},
        {"for another name", "DNS:other.example", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testpki::KeyAndCert server = pki.server(c.altName, c.trusted);
        testpki::writeCert(dir + "/server.pem", server.cert);
        writeKey(dir + "/server.key", server.key);
        testpki::free(server);
        {
            std::ofstream config(dir + "/web.yml");
            config << "tls_server_config:\n  cert_file: " << dir << "/server.pem\n  key_file: " << dir << "/server.key\n";
        }
        NodeExporter exporter;
        ASSERT_TRUE(exporter.startWith({"--web.config.file=" + dir + "/web.yml"}));
        std::string url = exporter.url();
        url.replace(0, 4, "https");
        pm::HttpClient client;
        pm::HttpRequest q;
        q.url = url.c_str();
        q.caFile = pki.trustFile().c_str();
        std::string page;
        pm::HttpResult r = client.get(q, page);
        EXPECT_EQ(r.ok(), c.ok) << r.reason;
        if (!c.ok) {
            EXPECT_EQ(r.outcome, pm::HttpOutcome::tls) << r.reason;
        } else {
            auto f = std::make_unique<NodeFigures>();
            EXPECT_TRUE(readNodeFigures(page, *f));
            EXPECT_TRUE(f->cpuValid);
        }
    }
}

}  // namespace
