#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/win.h"

// Another thread's invalidation does not wake the window thread when a timer of a quarter second
// or less runs on its queue: the paint comes with the next tick, in the same wakeup. Without such
// a timer the window thread is woken at once.
TEST(WindowQueue, InvalidationsFromOtherThreadsWaitForAShortTimersTick) {
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, "QueueProbe", WinDefWindowProc, 0, 0));
    HWND w = WinCreateWindow(HWND_DESKTOP, "QueueProbe", "", WS_VISIBLE, 0, 0, 40, 40, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(w, 0u);
    struct Case {
        ULONG period;
        ULONG firstMessage;
    } cases[] = {{250, WM_TIMER}, {1000, WM_PAINT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        WinStartTimer(hab, w, 1, c.period);
        pm::processPending();
        std::thread other([w] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the window thread waits by now
            WinInvalidateRect(w, nullptr, FALSE);
        });
        QMSG m;
        ASSERT_TRUE(WinGetMsg(hab, &m, 0, 0, 0));
        other.join();
        EXPECT_EQ(m.msg, c.firstMessage);
        WinDispatchMsg(hab, &m);
        if (c.firstMessage == WM_TIMER) {
            ASSERT_TRUE(WinGetMsg(hab, &m, 0, 0, 0));
            EXPECT_EQ(m.msg, static_cast<ULONG>(WM_PAINT)) << "the paint comes with the tick";
            WinDispatchMsg(hab, &m);
        }
        WinStopTimer(hab, w, 1);
    }
    WinDestroyWindow(w);
}

namespace {
std::vector<RECTL> flushed;
}

// Only the changed parts of a window go to the screen: separate rectangles for parts that do not
// meet, one for parts that do, and one around them all when there are many.
TEST(WindowQueue, OnlyTheChangedRectanglesAreFlushed) {
    pm::Driver d = pm::nullDriver();
    d.flush = [](pm::HostWindow, const pm::Surface&, const RECTL& r) { flushed.push_back(r); };
    pm::installDriver(d);
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, "FlushProbe", WinDefWindowProc, 0, 0));
    HWND top = WinCreateWindow(HWND_DESKTOP, "FlushProbe", "", WS_VISIBLE, 0, 0, 300, 20, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(top, 0u);
    HWND kids[6];
    for (int i = 0; i < 6; ++i) {
        kids[i] = WinCreateWindow(top, "FlushProbe", "", WS_VISIBLE, i * 50, 0, 40, 20, top, HWND_TOP, 10 + i, nullptr,
                                  nullptr);
        ASSERT_NE(kids[i], 0u);
    }
    pm::processPending();
    auto flushAfter = [&](std::initializer_list<int> which) {
        flushed.clear();
        for (int i : which) WinInvalidateRect(kids[i], nullptr, FALSE);
        pm::processPending();
        return flushed;
    };
    auto r = [](LONG l, LONG rr) { return RECTL{l, 0, rr, 20}; };
    auto same = [](const std::vector<RECTL>& a, const std::vector<RECTL>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].xLeft != b[i].xLeft || a[i].xRight != b[i].xRight || a[i].yBottom != b[i].yBottom ||
                a[i].yTop != b[i].yTop)
                return false;
        return true;
    };
    EXPECT_TRUE(same(flushAfter({0, 5}), {r(0, 40), r(250, 290)})) << "two panes apart: two copies";
    EXPECT_TRUE(same(flushAfter({2}), {r(100, 140)}));
    // 40 wide every 50: neighbours do not meet; five apart are too many, one around them all.
    EXPECT_TRUE(same(flushAfter({0, 1, 2, 3, 4}), {r(0, 240)}));
    WinInvalidateRect(top, nullptr, FALSE);
    flushed.clear();
    pm::processPending();
    EXPECT_TRUE(same(flushed, {r(0, 300)})) << "the whole window once";
    WinDestroyWindow(top);
    pm::installDriver(pm::nullDriver());
}
