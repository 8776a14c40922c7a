// The samplers' thread with the window system: it registers itself, invalidates the panes from
// there, and ends once monitorsRunning is 0 after its first round of passes.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/monitor_threads.h"
#include "core/settings.h"
#include "pm/driver.h"
#include "pm/win/win.h"
#include "samplers/cpu_load.h"
#include "samplers/monitors.h"
#include "tests/fixture_tree.h"

namespace {
std::map<HWND, int> paints;

MRESULT paneProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_PAINT) {
        ++paints[hwnd];
        RECTL r;
        WinEndPaint(WinBeginPaint(hwnd, 0, &r));
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

APIRET fixedCounters(CPUUTIL* total, CPUUTIL* processors, ULONG records, ULONG* listed) {
    static ULONG tick = 0;
    tick += 100;
    *total = CPUUTIL{2 * tick, 0, 0, 0, tick, 0, 0, 0};
    for (ULONG i = 0; i < 2 && i < records; ++i) processors[i] = CPUUTIL{tick, 0, 0, 0, tick / 2, 0, 0, 0};
    *listed = 2;
    return NO_ERROR;
}
APIRET noSleep(ULONG) { return NO_ERROR; }

// What the message loop does with what other threads asked for: paints, here without waiting.
void dispatchWaiting(HAB hab) {
    QMSG m;
    for (int guard = 0; guard < 1000 && WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE); ++guard) WinDispatchMsg(hab, &m);
}
}  // namespace

TEST(MonitorLoop, EachSamplerInvalidatesItsPaneFromTheSamplersThread) {
    FixtureTree tree;
    tree.write("/proc/meminfo", "MemAvailable: 2048 kB\n");
    tree.write("/proc/net/dev", "Inter-|\n face |\n  lo: 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0\n");
    tree.write("/sys/class/net/lo/ifindex", "1\n");
    resetCpuSampler();
    cpuSamplerHooks = {fixedCounters, noSleep};
    Settings.iCPUInterval = 1;
    Settings.iCPUGraph = 1;
    Settings.iRAMInterval = 1;
    Settings.iRAMUptime = 0;
    Settings.iRAMClock = 0;
    Settings.iIPInterval = 1;

    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, "SamplerTestPane", paneProc, 0, 0));
    std::vector<HWND> panes;
    for (int i = 0; i < 4; ++i) {
        HWND w = WinCreateWindow(HWND_DESKTOP, "SamplerTestPane", "", WS_VISIBLE, 10 * i, 0, 10, 10, 0,
                                 HWND_TOP, 100 + i, nullptr, nullptr);
        ASSERT_NE(w, 0u);
        panes.push_back(w);
    }
    pm::processPending();
    paints.clear();

    monitorsRunning = 0;  // one round of passes
    std::thread samplers(samplersMonitor, SamplerPanes{panes[2], panes[1], panes[0], panes[3]});
    samplers.join();
    monitorsRunning = 1;
    cpuSamplerHooks = systemCpuSamplerHooks;
    dispatchWaiting(hab);

    EXPECT_GE(paints[panes[0]], 1);  // the CPU pane at start
    EXPECT_GE(paints[panes[1]], 1);  // free memory repaints after every reading
    EXPECT_EQ(paints[panes[2]], 0);  // neither uptime nor clock shown: no repaint
    EXPECT_GE(paints[panes[3]], 1);  // the traffic pane at start
    EXPECT_EQ(Settings.freeMemory, 2048u * 1024);
    for (HWND w : panes) WinDestroyWindow(w);
    pm::processPending();
}
