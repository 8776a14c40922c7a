#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pm/driver.h"
#include "pm/win.h"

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
