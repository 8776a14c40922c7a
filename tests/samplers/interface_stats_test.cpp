#include <gtest/gtest.h>

#include <algorithm>

#include <stdexcept>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"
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

// Interfaces of a fixture system, in the order of its statistics file: speed file text, counters.
struct Iface {
    const char* speed;  // nullptr: no speed file
    uint64_t rx = 0, tx = 0;
};

class Net {
public:
    explicit Net(std::vector<std::pair<std::string, Iface>> ifs) : ifs_(std::move(ifs)) {
        for (auto& [name, i] : ifs_)
            if (i.speed) tree_.write("/sys/class/net/" + name + "/speed", i.speed);
        write();
    }
    void counters(const std::string& name, uint64_t rx, uint64_t tx) {
        at(name).rx = rx;
        at(name).tx = tx;
        write();
    }
    void plug(const std::string& name, Iface i) {
        ifs_.push_back({name, i});
        if (i.speed) tree_.write("/sys/class/net/" + name + "/speed", i.speed);
        write();
    }
    void unplug(const std::string& name) {
        std::erase_if(ifs_, [&](const auto& p) { return p.first == name; });
        tree_.remove("/sys/class/net/" + name);
        write();
    }
    Iface& at(const std::string& name) {
        for (auto& p : ifs_)
            if (p.first == name) return p.second;
        throw std::out_of_range(name);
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
    std::vector<std::pair<std::string, Iface>> ifs_;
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
    Net net({{"eth0", {"100\n", 1000, 500}}});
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
        EXPECT_EQ(stats->totalIn[0], rx);
        EXPECT_EQ(stats->lastSampleMs, scriptedNow);
    }
}

TEST_F(Traffic, AWrappedCounterStillCounts) {
    Net net({{"eth0", {"1000\n", 4294967296ull - 256, 7}}});
    auto stats = std::make_unique<InterfaceStats>();
    net.counters("eth0", 4294967296ull + 256, 7);
    after(*stats, 1000);
    EXPECT_EQ(stats->rateIn[0], 512u);
    EXPECT_EQ(stats->rateOut[0], 0u);
    // The 32-bit counter wraps, a 64-bit system counter need not: the 32-bit view wraps anyway.
    Net net2({{"eth0", {"1000\n", 0xFFFFFF00u, 0}}});
    auto stats2 = std::make_unique<InterfaceStats>();
    net2.counters("eth0", 0x100000100ull, 0);
    after(*stats2, 1000);
    EXPECT_EQ(stats2->rateIn[0], 512u);
    // A counter the driver keeps in 32 bits wraps at 2^32.
    Net net3({{"eth0", {"1000\n", 0xFFFFFF00u, 0}}});
    auto stats3 = std::make_unique<InterfaceStats>();
    net3.counters("eth0", 0x100, 0);
    after(*stats3, 1000);
    EXPECT_EQ(stats3->rateIn[0], 512u);
}

TEST_F(Traffic, RatesOverLongIntervalsTakeTheFullCounters) {
    // Steady traffic for a whole interval moves the counters by more than 4 GiB.
    struct Case {
        ULONG seconds;
        uint64_t inPerSecond, outPerSecond;
        ULONG inRate, outRate;
    } cases[] = {
        {10, 500000000, 20000000, 500000000, 20000000},
        {100, 43000000, 125000000, 43000000, 125000000},
        {100, 125000000, 1, 125000000, 1},
        {1, 5000000000ull, 4294967295ull, 0xFFFFFFFFu, 0xFFFFFFFFu},  // beyond what a rate holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const uint64_t rx = 7000000000ull, tx = 3000;
        Net net({{"eth0", {"10000\n", rx, tx}}});
        auto stats = std::make_unique<InterfaceStats>();
        net.counters("eth0", rx + c.inPerSecond * c.seconds, tx + c.outPerSecond * c.seconds);
        after(*stats, c.seconds * 1000);
        EXPECT_EQ(stats->rateIn[0], c.inRate);
        EXPECT_EQ(stats->rateOut[0], c.outRate);
        EXPECT_EQ(stats->totalIn[0], rx + c.inPerSecond * c.seconds);
    }
}

TEST_F(Traffic, AFailedRequestGivesZeroRatesThenTheWholeIncrement) {
    Net net({{"eth0", {"100\n", 1000, 1000}}});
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
    Net net({{"eth0", {"100\n", 1000, 1000}}, {"usb0", {"100\n", 900000, 800000}}});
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
    Net back({{"eth0", {"100\n", 1000, 1000}}, {"usb0", {"100\n", 700000, 600000}}});
    after(*stats, 1000);  // back in the slot with counters of its own: no period to measure yet
    EXPECT_EQ(stats->rateIn[1], 0u);
    EXPECT_EQ(stats->rateOut[1], 0u);
    back.counters("usb0", 702000, 600500);
    after(*stats, 1000);
    EXPECT_EQ(stats->rateIn[1], 2000u);
    EXPECT_EQ(stats->rateOut[1], 500u);
}

TEST_F(Traffic, AnInertObjectDoesNothing) {
    Net net({{"eth0", {"100\n", 1000, 1000}}});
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
    Net net({{"eth0", {"1000\n"}},
             {"wlan0", {"-1\n"}},
             {"lo", {nullptr}},
             {"big0", {"100000\n"}}});
    auto stats = std::make_unique<InterfaceStats>();
    // Only the interface shown has its speed read.
    struct Case {
        const char* name;
        LONG slot;
        ULONG scale;
    } cases[] = {
        {"eth0", 0, 125000000u}, {"wlan0", 1, 1u}, {"lo", 2, 1u},
        {"big0", 3, 0xFFFFFFFFu},  // 100 Gbit/s: more bytes than 32 bits hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(showInterface(c.name), c.slot);
        stats->refresh();
        for (LONG slot = 0; slot < 4; ++slot) EXPECT_EQ(trafficScaleOf(*stats, slot), slot == c.slot ? c.scale : 1u) << slot;
    }
    EXPECT_EQ(trafficScaleOf(*stats, 30), 1u);  // empty slot
    showInterface("eth0");
    Settings.iIPCurrent = 0;
    trafficPass(*stats);
    EXPECT_EQ(trafficScale, 125000000u);
    showInterface("wlan0");
    Settings.iIPCurrent = 1;
    trafficPass(*stats);
    EXPECT_EQ(trafficScale, 1u);
}

TEST_F(Traffic, ThePaneIsInvalidatedOnlyWhenAShownValueChanges) {
    Net net({{"eth0", {"100\n", 1000, 1000}}});
    auto stats = std::make_unique<InterfaceStats>();
    showInterface("eth0");
    Settings.iIPInterval = 2;
    MonitorPass prime = trafficPrimePass(*stats);
    EXPECT_EQ(prime.sleepMs, 2u);  // the setting taken as milliseconds, once
    EXPECT_EQ(prime.invalidations, 0);
    std::vector<int> seen;
    int passes = 0;
    auto pass = [&] {
        ++passes;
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
    pass();  // the rate fell to 0
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 0, 1, 1}));
    // A new link speed is read again within a few samples, and shown when it is.
    net.speed("eth0", "1000\n");
    seen.clear();
    while (trafficScale != 125000000u && seen.size() < 6) pass();
    EXPECT_EQ(trafficScale, 125000000u);
    ASSERT_LE(seen.size(), 5u);
    EXPECT_EQ(seen.back(), 1);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1);
    pass();
    EXPECT_EQ(seen.back(), 0);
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
    ASSERT_EQ(h.count, passes);  // pushed on every pass, published or not
    EXPECT_EQ(h.firstSeries[passes - 4], 2000);  // the fourth pass, counted from the newest back
    EXPECT_EQ(h.firstSeries[passes - 5], 0);
}

TEST_F(Traffic, TotalsArePublishedInFullWidth) {
    Net net({{"eth0", {"10000\n", 6000000000ull, 5000000000ull}}});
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
    Net net({{"lo", {nullptr, 0, 0}}, {"eth0", {"100\n", 0, 0}}});
    auto stats = std::make_unique<InterfaceStats>();
    net.counters("lo", 100, 200);
    net.counters("eth0", 7000, 8000);
    struct Case {
        LONG current;
        ULONG in;
    } cases[] = {{1, 7000}, {0, 100}, {42, 100}, {-1, 100}, {2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        Settings.iIPCurrent = c.current;
        scriptedNow += 1000;
        trafficPass(*stats);
        EXPECT_EQ(trafficInRate, c.in);
        net.counters("lo", 100 + stats->totalIn[0], 200 + stats->totalOut[0]);
        net.counters("eth0", 7000 + stats->totalIn[1], 8000 + stats->totalOut[1]);
    }
}

TEST_F(Traffic, TheInterfaceListSkipsEmptySlotsAndKeepsSlotNumbers) {
    Net net({{"lo", {nullptr}}, {"eth0", {"1000\n"}}, {"usb0", {"10\n"}}, {"wlan0", {"-1\n"}}});
    auto stats = std::make_unique<InterfaceStats>();
    net.unplug("usb0");  // its slot stays its own, empty
    stats->refresh();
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
    Settings.iIPCurrent = 1;
    EXPECT_EQ(list(), (std::vector<Item>{{0, "lo", false}, {1, "eth0", true}, {3, "wlan0", false}}));
    Settings.iIPCurrent = 2;  // an empty slot: nothing selected
    EXPECT_EQ(list(), (std::vector<Item>{{0, "lo", false}, {1, "eth0", false}, {3, "wlan0", false}}));
    Settings.iIPCurrent = 77;  // out of range: slot 0, as the pane shows it
    EXPECT_EQ(list()[0], (Item{0, "lo", true}));
}

// After a restart the stored name finds its interface whatever slot it has now; profiles from
// before names were stored kept the slot as the system index less one.
TEST_F(Traffic, TheShownInterfaceAfterTheProfileIsLoaded) {
    FixtureTree tree;
    tree.write("/proc/net/dev", "Inter-|\n face |\n  lo: 1 1 0 0 0 0 0 0 1 1 0 0 0 0 0 0\n"
                                "  eth0: 1 1 0 0 0 0 0 0 1 1 0 0 0 0 0 0\n  wlan0: 1 1 0 0 0 0 0 0 1 1 0 0 0 0 0 0\n");
    tree.write("/sys/class/net/lo/ifindex", "1\n");
    tree.write("/sys/class/net/eth0/ifindex", "5\n");
    tree.write("/sys/class/net/wlan0/ifindex", "3\n");
    tree.write("/proc/net/route", "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n"
                                  "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n");
    auto stats = std::make_unique<InterfaceStats>();
    struct Case {
        const char* name;
        bool slotStored;
        LONG slot;
        LONG expected;
    } cases[] = {
        {"eth0", true, 2, 1},  // the name wins over the slot
        {"", true, 2, 2},      // an older profile: index 3 is wlan0
        {"", true, 0, 0},      // index 1 is the loopback
        {"", true, 40, 2},     // no interface has index 41: the first start's choice
        {"", false, 0, 2},     // a first start: the default route's interface
        {"tun7", true, 0, 3},  // not there now: kept a slot of its own for when it comes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.slot));
        EXPECT_EQ(chooseShownInterface(c.name, c.slotStored, c.slot), c.expected);
    }
    tree.write("/proc/net/dev", "Inter-|\n face |\n  tun7: 9 1 0 0 0 0 0 0 1 1 0 0 0 0 0 0\n"
                                "  lo: 1 1 0 0 0 0 0 0 1 1 0 0 0 0 0 0\n");
    stats->refresh();
    char name[IFE_DESCRIPTION_SIZE];
    ASSERT_TRUE(statsNameOfSlot(3, name, sizeof name));
    EXPECT_STREQ(name, "tun7");
    EXPECT_EQ(stats->totalIn[3], 9u);

    // A stored name is the user's choice, kept at a save; without one the shown interface's
    // name is stored, also while it is away.
    Settings.cIPInterface = "old";
    Settings.iIPCurrent = 1;
    rememberShownInterface();
    EXPECT_EQ(Settings.cIPInterface.str(), "old");
    Settings.cIPInterface = "";
    Settings.iIPCurrent = 9;  // a slot nobody had: no name to store
    rememberShownInterface();
    EXPECT_EQ(Settings.cIPInterface.str(), "");
    Settings.iIPCurrent = 1;
    rememberShownInterface();
    EXPECT_EQ(Settings.cIPInterface.str(), "eth0");
    Settings.cIPInterface = "";
}

namespace {
// Interfaces if0 .. ifN-1, each with counters of its own number, then tun0 .. tun19.
std::vector<std::pair<std::string, Iface>> manyInterfaces(int plain) {
    std::vector<std::pair<std::string, Iface>> ifs;
    for (int i = 0; i < plain; ++i) ifs.push_back({"if" + std::to_string(i), {"1000\n", 1000u * i, 10u * i}});
    for (int i = 0; i < 20; ++i) ifs.push_back({"tun" + std::to_string(i), {nullptr, 5000000u + i, 7000000u + i}});
    return ifs;
}

std::string slotName(LONG slot) {
    char name[IFE_DESCRIPTION_SIZE] = {};
    return statsNameOfSlot(slot, name, sizeof name) ? name : "";
}

std::string blockName(const InterfaceStats& stats, LONG slot) {
    return reinterpret_cast<const char*>(stats.block + ifstatEntryOffset(static_cast<ULONG>(slot)) + IFE_DESCRIPTION);
}
}  // namespace

// More interfaces than the statistics block has slots: whichever the user chose is shown, with
// its own figures, and stays chosen.
TEST_F(Traffic, TheChosenInterfaceIsShownWhateverTheCount) {
    struct Case {
        int plain;  // interfaces before the twenty tunnels
        const char* stored;
    } cases[] = {{42, "tun9"}, {42, "tun19"}, {100, "tun9"}, {30, "tun15"}, {42, "if3"}};
    Settings.iIPTotals = 1;  // the totals shown, so every pass publishes them
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.plain) + " " + c.stored);
        Net net(manyInterfaces(c.plain));
        auto stats = std::make_unique<InterfaceStats>();
        Settings.cIPInterface = c.stored;
        Settings.iIPCurrent = chooseShownInterface(c.stored, true, 0);
        const LONG slot = Settings.iIPCurrent;
        EXPECT_EQ(slotName(slot), c.stored);
        uint64_t rx = net.at(c.stored).rx;
        for (int pass = 0; pass < 3; ++pass) {
            rx += 4000;
            net.counters(c.stored, rx, net.at(c.stored).tx);
            scriptedNow += 1000;
            trafficPass(*stats);
            EXPECT_EQ(blockName(*stats, slot), c.stored);
            EXPECT_EQ(trafficInTotal, rx) << "the chosen interface's own totals";
            if (pass > 0) {
                EXPECT_EQ(trafficInRate, 4000u);
            }
        }
        rememberShownInterface();
        EXPECT_EQ(Settings.cIPInterface.str(), c.stored);
    }
    Settings.cIPInterface = "";
}

TEST_F(Traffic, EveryInterfaceIsListedAndOneWithoutASlotCanBeChosen) {
    Net net(manyInterfaces(42));
    auto stats = std::make_unique<InterfaceStats>();
    Settings.iIPTotals = 1;
    Settings.iIPCurrent = chooseShownInterface("if0", true, 0);
    struct Item {
        LONG slot;
        std::string text;
    };
    std::vector<Item> items;
    stats->fillInterfaceList(
        [](void* ctx, LONG slot, const char* text, BOOL) { static_cast<std::vector<Item>*>(ctx)->push_back({slot, text}); },
        &items);
    ASSERT_EQ(items.size(), 62u);
    for (size_t i = 0; i < 42; ++i) EXPECT_EQ(items[i].slot, static_cast<LONG>(i));
    for (size_t i = 42; i < 62; ++i) {
        EXPECT_EQ(items[i].slot, -1);
        EXPECT_EQ(items[i].text, "tun" + std::to_string(i - 42));
    }
    // Chosen, it gets a slot, taken from an interface that is not shown; the figures of that
    // slot start afresh rather than mixing the two interfaces' counters.
    const LONG slot = showInterface("tun12");
    ASSERT_GE(slot, 0);
    Settings.iIPCurrent = slot;
    const std::string before = blockName(*stats, slot);
    EXPECT_NE(before, "if0");
    net.counters("tun12", net.at("tun12").rx + 2500, net.at("tun12").tx);
    scriptedNow += 1000;
    trafficPass(*stats);
    EXPECT_EQ(blockName(*stats, slot), "tun12");
    EXPECT_EQ(trafficInRate, 0u) << "no period of its own yet";
    EXPECT_EQ(trafficInTotal, net.at("tun12").rx);
    net.counters("tun12", net.at("tun12").rx + 2500, net.at("tun12").tx);
    scriptedNow += 1000;
    trafficPass(*stats);
    EXPECT_EQ(trafficInRate, 2500u);
    EXPECT_EQ(slotName(chooseShownInterface("if0", true, 0)), "if0") << "the first choice kept its slot";
}

// At the limit, the shown interface goes away and a new one comes: the new one must not take
// the shown one's slot, which it gets back, with its own totals, when it returns.
TEST_F(Traffic, AReturningInterfaceGetsItsOwnSlotBack) {
    Net net(manyInterfaces(22));  // 42 interfaces: every slot given
    auto stats = std::make_unique<InterfaceStats>();
    Settings.iIPTotals = 1;
    Settings.cIPInterface = "tun3";
    Settings.iIPCurrent = chooseShownInterface("tun3", true, 0);
    const LONG slot = Settings.iIPCurrent;
    net.unplug("tun3");
    for (int i = 0; i < 3; ++i) after(*stats, 1000);  // long enough gone for its slot to be free
    net.plug("veth7", {nullptr, 999999, 999999});
    for (int i = 0; i < 3; ++i) {
        scriptedNow += 1000;
        trafficPass(*stats);
        EXPECT_EQ(blockName(*stats, slot), "") << "the shown slot stays empty";
        EXPECT_EQ(trafficInTotal, 0u);
    }
    net.plug("tun3", {nullptr, 123456, 654321});
    scriptedNow += 1000;
    trafficPass(*stats);
    EXPECT_EQ(blockName(*stats, slot), "tun3");
    EXPECT_EQ(trafficInTotal, 123456u);
    EXPECT_EQ(trafficInRate, 0u);
    rememberShownInterface();
    EXPECT_EQ(Settings.cIPInterface.str(), "tun3");
    Settings.cIPInterface = "";
}
