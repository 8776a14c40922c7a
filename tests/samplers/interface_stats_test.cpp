#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/settings.h"
#include "samplers/interface_stats.h"
#include "samplers/sample_history.h"
#include "samplers/sampler_clock.h"
#include "tests/fixture_tree.h"

namespace {
ULONG scriptedNow = 0;
APIRET scriptedMs(ULONG* ms) {
    *ms = scriptedNow;
    return NO_ERROR;
}

// Interfaces of a fixture system: name -> index, speed file text, counters.
struct Iface {
    int ifindex;
    const char* speed;  // nullptr: no speed file
    uint64_t rx = 0, tx = 0;
};

class Net {
public:
    explicit Net(std::map<std::string, Iface> ifs) : ifs_(std::move(ifs)) {
        for (auto& [name, i] : ifs_) {
            tree_.write("/sys/class/net/" + name + "/ifindex", std::to_string(i.ifindex) + "\n");
            if (i.speed) tree_.write("/sys/class/net/" + name + "/speed", i.speed);
        }
        write();
    }
    void counters(const std::string& name, uint64_t rx, uint64_t tx) {
        ifs_.at(name).rx = rx;
        ifs_.at(name).tx = tx;
        write();
    }
    void unplug(const std::string& name) {
        ifs_.erase(name);
        tree_.remove("/sys/class/net/" + name);
        write();
    }
    void speed(const std::string& name, const char* text) { tree_.write("/sys/class/net/" + name + "/speed", text); }
    void breakFile() { tree_.write("/proc/net/dev", "Inter-|\n face |\n  eth0 no colon here\n"); }
    void write() {
        std::string text = "Inter-|   Receive |  Transmit\n face |bytes packets|bytes packets\n";
        for (auto& [name, i] : ifs_)
            text += "  " + name + ": " + std::to_string(i.rx) + " 1 0 0 0 0 0 0 " + std::to_string(i.tx) +
                    " 1 0 0 0 0 0 0\n";
        tree_.write("/proc/net/dev", text);
    }

private:
    FixtureTree tree_;
    std::map<std::string, Iface> ifs_;
};

class Traffic : public ::testing::Test {
protected:
    void SetUp() override {
        scriptedNow = 100000;
        samplerClock.queryMsCount = scriptedMs;
        trafficInRate = 0;
        trafficOutRate = 0;
        trafficInTotal = 0;
        trafficOutTotal = 0;
        trafficScale = 1;
        Settings.iIPCurrent = 0;
        Settings.iIPInterval = 1;
        Settings.iIPTotals = 0;
        Settings.iIPGraphEnabled = 1;
        resetSampleHistory(trafficHistory);
    }
    void TearDown() override { samplerClock = systemSamplerClock; }
    // Advances the clock and samples.
    static void after(InterfaceStats& stats, ULONG ms) {
        scriptedNow += ms;
        stats.refresh();
    }
};
}  // namespace

TEST_F(Traffic, RatesArePerWholeElapsedSecond) {
    Net net({{"eth0", {1, "100\n", 1000, 500}}});
    auto stats = std::make_unique<InterfaceStats>();
    ASSERT_GE(stats->socket, 0);
    EXPECT_EQ(stats->totalIn[0], 1000u);
    EXPECT_EQ(stats->rateIn[0], 0u);
    EXPECT_EQ(stats->lastSampleMs, 100000u);
    struct Case {
        ULONG ms;
        uint64_t inStep, outStep;
        ULONG inRate, outRate;
    } cases[] = {
        {1999, 6000, 300, 6000, 300},  // divided by 1, not by 1.999
        {400, 6000, 300, 6000, 300},   // shorter than a second counts as one
        {2000, 6000, 300, 3000, 150},
        {2999, 6001, 301, 3000, 150},  // integer division drops the fraction
        {0, 10, 0, 10, 0},
        {10500, 0, 0, 0, 0},
    };
    uint64_t rx = 1000, tx = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        rx += c.inStep;
        tx += c.outStep;
        net.counters("eth0", rx, tx);
        after(*stats, c.ms);
        EXPECT_EQ(stats->rateIn[0], c.inRate);
        EXPECT_EQ(stats->rateOut[0], c.outRate);
        EXPECT_EQ(stats->totalIn[0], static_cast<ULONG>(rx));
        EXPECT_EQ(stats->lastSampleMs, scriptedNow);
    }
}

TEST_F(Traffic, AWrappedCounterStillCounts) {
    Net net({{"eth0", {1, "1000\n", 4294967296ull - 256, 7}}});
    auto stats = std::make_unique<InterfaceStats>();
    net.counters("eth0", 4294967296ull + 256, 7);
    after(*stats, 1000);
    EXPECT_EQ(stats->rateIn[0], 512u);
    EXPECT_EQ(stats->rateOut[0], 0u);
    // The 32-bit counter wraps, a 64-bit system counter need not: the 32-bit view wraps anyway.
    Net net2({{"eth0", {1, "1000\n", 0xFFFFFF00u, 0}}});
    auto stats2 = std::make_unique<InterfaceStats>();
    net2.counters("eth0", 0x100000100ull, 0);
    after(*stats2, 1000);
    EXPECT_EQ(stats2->rateIn[0], 512u);
}

TEST_F(Traffic, AFailedRequestGivesZeroRatesThenTheWholeIncrement) {
    Net net({{"eth0", {1, "100\n", 1000, 1000}}});
    auto stats = std::make_unique<InterfaceStats>();
    net.counters("eth0", 3000, 2000);
    after(*stats, 1000);
    EXPECT_EQ(stats->rateIn[0], 2000u);
    net.breakFile();
    after(*stats, 1000);
    EXPECT_EQ(stats->rateIn[0], 0u);  // not the previous rate
    EXPECT_EQ(stats->rateOut[0], 0u);
    net.counters("eth0", 9000, 5000);
    after(*stats, 2000);  // the seconds since the failed sample
    EXPECT_EQ(stats->rateIn[0], 3000u);
    EXPECT_EQ(stats->rateOut[0], 1500u);
}

TEST_F(Traffic, AnInterfaceThatGoesAwayOrComesBackIsNoBurstOfTraffic) {
    Net net({{"eth0", {1, "100\n", 1000, 1000}}, {"usb0", {2, "100\n", 900000, 800000}}});
    auto stats = std::make_unique<InterfaceStats>();
    net.counters("usb0", 903000, 801000);
    after(*stats, 1000);
    EXPECT_EQ(stats->rateIn[1], 3000u);
    EXPECT_EQ(stats->rateOut[1], 1000u);
    net.unplug("usb0");  // its slot is empty now: nothing came in, its counters did not wrap
    after(*stats, 1000);
    EXPECT_EQ(stats->rateIn[1], 0u);
    EXPECT_EQ(stats->rateOut[1], 0u);
    EXPECT_EQ(stats->totalIn[1], 0u);
    Net back({{"eth0", {1, "100\n", 1000, 1000}}, {"usb0", {2, "100\n", 700000, 600000}}});
    after(*stats, 1000);  // back in the slot with counters of its own: no period to measure yet
    EXPECT_EQ(stats->rateIn[1], 0u);
    EXPECT_EQ(stats->rateOut[1], 0u);
    back.counters("usb0", 702000, 600500);
    after(*stats, 1000);
    EXPECT_EQ(stats->rateIn[1], 2000u);
    EXPECT_EQ(stats->rateOut[1], 500u);
}

TEST_F(Traffic, AnInertObjectDoesNothing) {
    Net net({{"eth0", {1, "100\n", 1000, 1000}}});
    auto stats = std::make_unique<InterfaceStats>();
    statsSocketClose(stats->socket.exchange(-1));
    net.counters("eth0", 9000, 9000);
    after(*stats, 1000);
    EXPECT_EQ(stats->totalIn[0], 1000u);
    EXPECT_EQ(stats->lastSampleMs, 100000u);
    int listed = 0;
    stats->fillInterfaceList([](void* n, LONG, const char*, BOOL) { ++*static_cast<int*>(n); }, &listed);
    EXPECT_EQ(listed, 0);
}

TEST_F(Traffic, ScaleIsTheSpeedInBytesOrOneWhenUnknown) {
    Net net({{"eth0", {1, "1000\n"}},
             {"wlan0", {2, "-1\n"}},
             {"lo", {3, nullptr}},
             {"big0", {4, "100000\n"}}});
    auto stats = std::make_unique<InterfaceStats>();
    EXPECT_EQ(trafficScaleOf(*stats, 0), 125000000u);
    EXPECT_EQ(trafficScaleOf(*stats, 1), 1u);
    EXPECT_EQ(trafficScaleOf(*stats, 2), 1u);
    EXPECT_EQ(trafficScaleOf(*stats, 3), 0xFFFFFFFFu);  // 100 Gbit/s: more bytes than 32 bits hold
    EXPECT_EQ(trafficScaleOf(*stats, 30), 1u);  // empty slot
    Settings.iIPCurrent = 1;
    trafficPass(*stats);
    EXPECT_EQ(trafficScale, 1u);
}

TEST_F(Traffic, ThePaneIsInvalidatedOnlyWhenAShownValueChanges) {
    Net net({{"eth0", {1, "100\n", 1000, 1000}}});
    auto stats = std::make_unique<InterfaceStats>();
    Settings.iIPInterval = 2;
    MonitorPass prime = trafficPrimePass(*stats);
    EXPECT_EQ(prime.sleepMs, 2u);  // the setting taken as milliseconds, once
    EXPECT_EQ(prime.invalidations, 0);
    std::vector<int> seen;
    auto pass = [&] {
        scriptedNow += 2000;
        MonitorPass p = trafficPass(*stats);
        EXPECT_EQ(p.sleepMs, 2000u);
        seen.push_back(p.invalidations);
    };
    pass();  // the first sample publishes the scale 12500000 over the initial 1
    EXPECT_EQ(trafficScale, 12500000u);
    pass();
    pass();
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 0}));
    net.counters("eth0", 5000, 1000);
    pass();  // a rate changed
    EXPECT_EQ(trafficInRate, 2000u);
    EXPECT_EQ(trafficInTotal, 5000u);
    net.speed("eth0", "1000\n");
    pass();  // the rate fell to 0 and the speed changed
    EXPECT_EQ(trafficScale, 125000000u);
    pass();
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 0, 1, 1, 0}));
    // One byte in two seconds is a rate of 0: nothing is published, the totals stay behind.
    net.counters("eth0", 5001, 1000);
    pass();
    EXPECT_EQ(seen.back(), 0);
    EXPECT_EQ(trafficInTotal, 5000u);

    Settings.iIPGraphEnabled = 2;  // the graph moves on every sample
    seen.clear();
    pass();
    pass();
    Settings.iIPGraphEnabled = 1;
    Settings.iIPTotals = 1;  // so do shown totals
    pass();
    Settings.iIPTotals = 0;
    pass();
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 1, 0}));
    SampleHistoryCopy h;
    copySampleHistory(trafficHistory, h);
    EXPECT_EQ(h.count, 11);  // pushed on every pass, published or not
    EXPECT_EQ(h.firstSeries[7], 2000);  // the fourth pass
    EXPECT_EQ(h.firstSeries[6], 0);
}

TEST_F(Traffic, TotalsArePublishedInFullWidth) {
    Net net({{"eth0", {1, "10000\n", 6000000000ull, 5000000000ull}}});
    auto stats = std::make_unique<InterfaceStats>();
    Settings.iIPTotals = 2;
    net.counters("eth0", 6000000000ull + 4096, 5000000000ull + 1024);
    scriptedNow += 1000;
    trafficPass(*stats);
    EXPECT_EQ(trafficInRate, 4096u);
    EXPECT_EQ(trafficOutRate, 1024u);
    EXPECT_EQ(trafficInTotal, 6000004096ull);
    EXPECT_EQ(trafficOutTotal, 5000001024ull);
}

TEST_F(Traffic, TheSelectedSlotIsReadAfreshAndOutOfRangeMeansSlot0) {
    Net net({{"lo", {1, nullptr, 0, 0}}, {"eth0", {3, "100\n", 0, 0}}});
    auto stats = std::make_unique<InterfaceStats>();
    net.counters("lo", 100, 200);
    net.counters("eth0", 7000, 8000);
    struct Case {
        LONG current;
        ULONG in;
    } cases[] = {{2, 7000}, {0, 100}, {42, 100}, {-1, 100}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        Settings.iIPCurrent = c.current;
        scriptedNow += 1000;
        trafficPass(*stats);
        EXPECT_EQ(trafficInRate, c.in);
        net.counters("lo", 100 + stats->totalIn[0], 200 + stats->totalOut[0]);
        net.counters("eth0", 7000 + stats->totalIn[2], 8000 + stats->totalOut[2]);
    }
}

TEST_F(Traffic, TheInterfaceListSkipsEmptySlotsAndKeepsSlotNumbers) {
    Net net({{"lo", {1, nullptr}}, {"eth0", {4, "1000\n"}}, {"wlan0", {7, "-1\n"}}, {"veth0", {60, "10\n"}}});
    auto stats = std::make_unique<InterfaceStats>();
    struct Item {
        LONG slot;
        std::string text;
        bool selected;
        bool operator==(const Item&) const = default;
    };
    auto list = [&] {
        std::vector<Item> items;
        stats->fillInterfaceList(
            [](void* ctx, LONG slot, const char* text, BOOL select) {
                static_cast<std::vector<Item>*>(ctx)->push_back({slot, text, select != FALSE});
            },
            &items);
        return items;
    };
    Settings.iIPCurrent = 3;
    EXPECT_EQ(list(), (std::vector<Item>{{0, "lo", false}, {3, "eth0", true}, {6, "wlan0", false}}));
    Settings.iIPCurrent = 2;  // an empty slot: nothing selected
    EXPECT_EQ(list(), (std::vector<Item>{{0, "lo", false}, {3, "eth0", false}, {6, "wlan0", false}}));
    Settings.iIPCurrent = 77;  // out of range: slot 0, as the pane shows it
    EXPECT_EQ(list()[0], (Item{0, "lo", true}));
}
