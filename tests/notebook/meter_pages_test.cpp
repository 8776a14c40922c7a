/*
 * Tests the CPU, memory and traffic pages: boxes that cycle through modes, interval limits,
 * interface selection, and when Apply empties the sample history. A history may be cleared only
 * when its samples would no longer mean the same, so the tests fill it just before Apply and count
 * what is left. The traffic tests also replace the shared statistics block and its socket, and put
 * both back afterwards. Selected interfaces are kept by slot for this computer and by device name
 * for another one.
 */
#include <cstring>

#include "core/ids.h"
#include "tests/notebook/page_fixture.h"

#include "samplers/interface_stats.h"
#include "samplers/remote_source.h"
#include "samplers/sample_history.h"

namespace c = cpu_page;
namespace m = memory_page;
namespace t = traffic_page;

namespace {

LONG historyCount(const SampleHistory& h) {
    // The count is read under the history's own lock and returned as a copy, so the caller needs
    // no lock.
    std::lock_guard<std::mutex> guard(h.lock);
    return h.count;
}

void fillHistory(SampleHistory& h) {
    // Adds five samples to whatever is there; a count of exactly 5 can be expected only after a
    // reset.
    for (int i = 0; i < 5; ++i) pushSampleHistory(h, 10, 20);
}

TEST_F(PageTest, CpuModeBoxCyclesAndNamesItsState) {
    open(cpuPageProc, IDD_CPU_PAGE);
    EXPECT_EQ(spinValue(meter_page::Interval), 1);
    EXPECT_EQ(checkState(c::Text), 1);
    EXPECT_EQ(checkState(c::AllProcessors), 1);
    EXPECT_EQ(checkState(c::Graph), 2);
    EXPECT_EQ(text(c::Graph), "Graph");
    // The box opens in state 2, so the first click wraps round to 0, and four clicks cover the
    // full cycle and one wrap more.
    const struct {
        LONG state;
        const char* text;
    } cycle[] = {{0, "None"}, {1, "Bar"}, {2, "Graph"}, {0, "None"}};
    for (const auto& step : cycle) {
        click(c::Graph);
        EXPECT_EQ(checkState(c::Graph), step.state);
        EXPECT_EQ(text(c::Graph), step.text);
    }
}

TEST_F(PageTest, CpuApplyEmptiesTheHistoryOnlyWhenItsMeaningChanges) {
    // From Graph, two clicks go through None to Bar (2, 0, 1) and a third returns to Graph. What
    // counts is the state at Apply against the stored one, not that the box was clicked.
    struct Case {
        const char* what;
        int graphClicks;  // from "Graph"
        bool toggleAll;
        bool emptied;
        int32_t graph, all;
    } cases[] = {
        {"nothing changed", 0, false, false, 2, 1},
        {"Graph to Bar", 2, false, true, 1, 1},
        {"round the cycle back to Graph", 3, false, false, 2, 1},
        {"all processors off", 0, true, true, 2, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        resetPageSettings();
        open(cpuPageProc, IDD_CPU_PAGE);
        for (int i = 0; i < k.graphClicks; ++i) click(c::Graph);
        if (k.toggleAll) click(c::AllProcessors);
        // Reset and filled after the clicks, so that only Apply can be what empties it.
        resetSampleHistory(cpuHistory);
        fillHistory(cpuHistory);
        apply();
        EXPECT_EQ(historyCount(cpuHistory), k.emptied ? 0 : 5);
        EXPECT_EQ(Settings.iCPUGraph, k.graph);
        EXPECT_EQ(Settings.iCPUAll, k.all);
        // A second Apply of the same state keeps what was sampled since.
        fillHistory(cpuHistory);
        // Read here and not assumed, because the number depends on whether the first Apply emptied
        // the history.
        const LONG before = historyCount(cpuHistory);
        apply();
        EXPECT_EQ(historyCount(cpuHistory), before);
        WinDestroyWindow(page);
        page = 0;
    }
}

TEST_F(PageTest, IntervalSpinButtonsKeepToTheirRanges) {
    struct Case {
        PFNWP proc;
        ULONG templateId;
        LONG lower, upper;
        IntSetting* setting;
    } cases[] = {
        {cpuPageProc, IDD_CPU_PAGE, 1, 10, &Settings.iCPUInterval},
        {memoryPageProc, IDD_MEMORY_PAGE, 1, 100, &Settings.iRAMInterval},
        {trafficPageProc, IDD_TRAFFIC_PAGE, 1, 100, &Settings.iIPInterval},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.templateId);
        open(k.proc, k.templateId);
        // Both bounds, one step beyond each, and two values far outside, all on the same open
        // page. For the CPU page, with range 1 to 10, the 11 is stored as 10 and the 0 as 1.
        for (LONG v : {k.lower, k.upper, k.upper + 1, k.lower - 1, 1000, -5}) {
            typeNumber(meter_page::Interval, v);
            apply();
            const LONG expected = v < k.lower ? k.lower : v > k.upper ? k.upper : v;
            EXPECT_EQ(k.setting->get(), expected) << v;
        }
        WinDestroyWindow(page);
        page = 0;
        *k.setting = 1;
    }
}

TEST_F(PageTest, MemoryPageRoundTrip) {
    // Method 1 stands for the HiRes button and 0 for Standard. The second case is the reverse of
    // the first, so each control is tested in both directions.
    struct Case {
        int32_t uptime, clock, ram, method;
    } cases[] = {{0, 0, 1, 1}, {1, 1, 0, 0}};
    for (const auto& k : cases) {
        Settings.iRAMUptime = k.uptime;
        Settings.iRAMClock = k.clock;
        Settings.iRAMText = k.ram;
        Settings.iRAMMethod = k.method;
        open(memoryPageProc, IDD_MEMORY_PAGE);
        EXPECT_EQ(checkState(m::Uptime), k.uptime);
        EXPECT_EQ(checkState(m::Clock), k.clock);
        EXPECT_EQ(checkState(m::Ram), k.ram);
        EXPECT_EQ(checkState(m::HiRes), k.method);
        EXPECT_EQ(checkState(m::Standard), 1 - k.method);
        // Every box flipped; the uptime box leaves the method alone.
        click(m::Uptime);
        EXPECT_TRUE(enabled(m::Standard));
        EXPECT_TRUE(enabled(m::HiRes));
        click(m::Clock);
        click(m::Ram);
        // Clicks whichever of the two radio buttons is not checked; clicking the checked one would
        // not flip the method.
        click(k.method ? m::Standard : m::HiRes);
        apply();
        EXPECT_EQ(Settings.iRAMUptime, 1 - k.uptime);
        EXPECT_EQ(Settings.iRAMClock, 1 - k.clock);
        EXPECT_EQ(Settings.iRAMText, 1 - k.ram);
        EXPECT_EQ(Settings.iRAMMethod, 1 - k.method);
        WinDestroyWindow(page);
        page = 0;
    }
}

TEST_F(PageTest, TrafficModesAndTheAdaptiveBox) {
    // Set before the page opens, so the last check can show that a greyed box keeps its stored
    // value.
    Settings.iIPAdaptive = 1;
    open(trafficPageProc, IDD_TRAFFIC_PAGE);
    EXPECT_EQ(text(t::Graph), "Graph");
    EXPECT_EQ(text(t::Totals), "In/Out");
    EXPECT_FALSE(enabled(t::Adaptive));
    // The Adaptive box is enabled only while the graph mode is Bar; the totals mode has no effect
    // on it. Totals cycles on its own, from In/Out by way of In/Out/Totals to None.
    const struct {
        USHORT box;
        const char* graph;
        const char* totals;
        bool adaptive;
    } steps[] = {
        {t::Graph, "None", "In/Out", false},
        {t::Graph, "Bar", "In/Out", true},
        {t::Totals, "Bar", "In/Out/Totals", true},
        {t::Totals, "Bar", "None", true},
        {t::Graph, "Graph", "None", false},
    };
    for (const auto& s : steps) {
        click(s.box);
        EXPECT_EQ(text(t::Graph), s.graph);
        EXPECT_EQ(text(t::Totals), s.totals);
        EXPECT_EQ(enabled(t::Adaptive), s.adaptive) << s.graph << " " << s.totals;
    }
    // Stored as it stands, greyed or not.
    apply();
    EXPECT_EQ(Settings.iIPGraphEnabled, 2);
    EXPECT_EQ(Settings.iIPTotals, 0);
    EXPECT_EQ(Settings.iIPAdaptive, 1);
}

// Interfaces in slots 0, 2 and 5 of the statistics block, as the traffic monitor last saw them.
struct TrafficPage : PageTest {
    // The statistics block is a global shared with other tests, so its bytes are kept here and
    // copied back in TearDown.
    unsigned char saved[IFSTAT_BLOCK_SIZE];
    int savedSocket = -1;

    void SetUp() override {
        PageTest::SetUp();
        std::lock_guard<std::mutex> guard(interfaceStats.blockLock);
        std::memcpy(saved, interfaceStats.block, sizeof saved);
        // A zeroed slot has an empty name and is not listed, which leaves slots 1, 3 and 4 out.
        std::memset(interfaceStats.block, 0, sizeof interfaceStats.block);
        const struct {
            ULONG slot;
            const char* name;
        } present[] = {{0, "lo"}, {2, "eth0"}, {5, "wlan0"}};
        for (const auto& p : present)
            std::strcpy(reinterpret_cast<char*>(interfaceStats.block + ifstatEntryOffset(p.slot) + IFE_DESCRIPTION), p.name);
        savedSocket = interfaceStats.socket.load();
        // The object answers only while it has a socket; any non-negative number serves here.
        if (savedSocket < 0) interfaceStats.socket.store(1000);
    }
    void TearDown() override {
        {
            // The inner scope releases the lock as soon as the block is copied back, before the
            // base tear-down runs.
            std::lock_guard<std::mutex> guard(interfaceStats.blockLock);
            std::memcpy(interfaceStats.block, saved, sizeof saved);
        }
        // Needed even when SetUp kept the socket, because a test may have stored -1 in the
        // meantime.
        interfaceStats.socket.store(savedSocket);
        PageTest::TearDown();
    }
    // Slots and list positions differ because empty slots are skipped: slot 5 is the item at index
    // 2. The slot is found through the item handle, and LIT_NONE means that no item stands for it.
    SHORT itemOfSlot(LONG slot) const {
        const auto names = items(t::Interfaces);
        for (SHORT i = 0; i < static_cast<SHORT>(names.size()); ++i)
            if (static_cast<LONG>(itemHandle(t::Interfaces, i)) == slot) return i;
        return LIT_NONE;
    }
};

TEST_F(TrafficPage, InterfacesAreListedWithTheirSlots) {
    Settings.iIPCurrent = 2;
    open(trafficPageProc, IDD_TRAFFIC_PAGE);
    EXPECT_EQ(items(t::Interfaces), (std::vector<std::string>{"lo", "eth0", "wlan0"}));
    EXPECT_EQ(itemHandle(t::Interfaces, 2), 5u);
    EXPECT_EQ(selection(t::Interfaces), itemOfSlot(2));
}

TEST_F(TrafficPage, ApplyEmptiesTheHistoryOnlyForAnotherInterface) {
    // The name is written only when another interface is applied, so it stays empty in the second
    // case. In the third, slot 3 has no interface; with nothing selected, Apply keeps both the
    // slot and the history.
    struct Case {
        const char* what;
        LONG current;  // iIPCurrent when the page opens
        LONG chosen;   // slot selected before Apply; -1 none
        LONG stored;
        bool emptied;
        const char* name;  // cIPInterface afterwards
    } cases[] = {
        {"another interface", 2, 5, 5, true, "wlan0"},
        {"the same interface", 2, 2, 2, false, ""},
        {"the current slot is empty: nothing is selected", 3, -1, 3, false, ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        Settings.iIPCurrent = k.current;
        Settings.cIPInterface = "";
        open(trafficPageProc, IDD_TRAFFIC_PAGE);
        if (k.chosen >= 0) select(t::Interfaces, itemOfSlot(k.chosen));
        // Also covers the page's own choice: with an empty current slot it must not fall back to
        // the first interface.
        EXPECT_EQ(selection(t::Interfaces), k.chosen >= 0 ? itemOfSlot(k.chosen) : LIT_NONE);
        resetSampleHistory(trafficHistory);
        fillHistory(trafficHistory);
        apply();
        EXPECT_EQ(Settings.iIPCurrent, k.stored);
        EXPECT_EQ(historyCount(trafficHistory), k.emptied ? 0 : 5);
        EXPECT_EQ(Settings.cIPInterface.str(), k.name);
        // Re-applying the same interface keeps the history.
        fillHistory(trafficHistory);
        const LONG before = historyCount(trafficHistory);
        apply();
        EXPECT_EQ(historyCount(trafficHistory), before);
        WinDestroyWindow(page);
        page = 0;
    }
}

TEST_F(TrafficPage, AnotherMachinesDevicesAreListedAndKeptByName) {
    Settings.cSourceUrl = "http://127.0.0.1:1/metrics";
    const std::string remote =
        "node_network_receive_bytes_total{device=\"lo\"} 1\nnode_network_transmit_bytes_total{device=\"lo\"} 1\n"
        "node_network_receive_bytes_total{device=\"enp1s0\"} 1\nnode_network_transmit_bytes_total{device=\"enp1s0\"} 1\n"
        "node_network_receive_bytes_total{device=\"wg0\"} 1\nnode_network_transmit_bytes_total{device=\"wg0\"} 1\n";
    // The metrics text is handed over directly, so the devices are known before the page opens.
    takeRemotePage(remote.data(), remote.size());
    // Read as a list position, 2 would select wg0. The page must select index 1 instead, which
    // shows that the local slot is not used for another machine.
    Settings.iIPCurrent = 2;
    Settings.cIPInterface = "";  // none chosen: the first that is not the loopback is shown
    open(trafficPageProc, IDD_TRAFFIC_PAGE);
    EXPECT_EQ(items(t::Interfaces), (std::vector<std::string>{"lo", "enp1s0", "wg0"}));
    EXPECT_EQ(selection(t::Interfaces), 1);
    select(t::Interfaces, 2);
    fillHistory(trafficHistory);
    apply();
    EXPECT_EQ(Settings.cIPInterface.str(), "wg0");
    EXPECT_EQ(Settings.iIPCurrent, 2);  // this computer's slot is left alone
    EXPECT_EQ(historyCount(trafficHistory), 0);
    WinDestroyWindow(page);
    page = 0;
    // Opened again, the page has to find wg0 by the name that Apply stored.
    open(trafficPageProc, IDD_TRAFFIC_PAGE);
    EXPECT_EQ(selection(t::Interfaces), 2);
    // Without this, a later test would still be set to read from another machine.
    Settings.cSourceUrl = "";
    Settings.cIPInterface = "";
}

TEST_F(TrafficPage, WithoutInterfaceStatisticsTheListIsEmptyAndTheSlotStays) {
    // The block still holds the three names from SetUp, so an empty list can only come from the
    // negative socket.
    interfaceStats.socket.store(-1);
    Settings.iIPCurrent = 5;
    open(trafficPageProc, IDD_TRAFFIC_PAGE);
    EXPECT_TRUE(items(t::Interfaces).empty());
    // With no item to select, Apply has nothing to store and must leave slot 5 as it was.
    apply();
    EXPECT_EQ(Settings.iIPCurrent, 5);
}

}  // namespace
