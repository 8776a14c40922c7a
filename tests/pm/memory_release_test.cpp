#include <gtest/gtest.h>

#include <atomic>

#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/menus.h"
#include "pm/win/win.h"

namespace {
std::atomic<int> releases{0};

// Serves the window thread's queue until the driver has released its caches `want` times in
// all, or for `ticks` ticks of the 50 ms timer running on `w`. Returns the releases seen.
int serveUntil(HAB hab, int want, int ticks) {
    QMSG m;
    for (int t = 0; t < ticks && releases.load() < want && WinGetMsg(hab, &m, 0, 0, 0);) {
        if (m.msg == WM_TIMER) ++t;
        WinDispatchMsg(hab, &m);
    }
    return releases.load();
}
}  // namespace

// Work that can leave memory behind (top-level windows that went, a popup menu) makes the
// driver release its caches once the window thread is idle again: once for a burst, and not
// again without new work.
TEST(MemoryGivenBack, TheDriverReleasesItsCachesOnceTheWorkThatGrewThemIsOver) {
    pm::Driver d = pm::nullDriver();
    d.releaseCaches = [] { ++releases; };
    pm::installDriver(d);
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, "ReleaseProbe", WinDefWindowProc, 0, 0));
    HWND keep = WinCreateWindow(HWND_DESKTOP, "ReleaseProbe", "", WS_VISIBLE, 0, 0, 40, 40, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(keep, 0u);
    WinStartTimer(hab, keep, 1, 50);
    EXPECT_EQ(serveUntil(hab, 1, 20), 0) << "nothing went: nothing to release";

    // A dialog and its owned windows close together: one release after them all.
    for (int i = 0; i < 3; ++i) {
        HWND w = WinCreateWindow(HWND_DESKTOP, "ReleaseProbe", "", WS_VISIBLE, 50, 0, 40, 40, 0, HWND_TOP, 2, nullptr, nullptr);
        ASSERT_NE(w, 0u);
        HWND child = WinCreateWindow(w, "ReleaseProbe", "", WS_VISIBLE, 0, 0, 10, 10, w, HWND_TOP, 3, nullptr, nullptr);
        ASSERT_NE(child, 0u);
        WinDestroyWindow(w);
    }
    EXPECT_EQ(serveUntil(hab, 1, 200), 1);
    EXPECT_EQ(serveUntil(hab, 2, 20), 1) << "no new work, no new release";

    // A child window alone is no such work; a popup menu that closed is.
    HWND child = WinCreateWindow(keep, "ReleaseProbe", "", WS_VISIBLE, 0, 0, 10, 10, keep, HWND_TOP, 4, nullptr, nullptr);
    ASSERT_NE(child, 0u);
    WinDestroyWindow(child);
    EXPECT_EQ(serveUntil(hab, 2, 20), 1);
    static const MENUITEMDEF items[] = {{"~Close", 1, MIS_TEXT, nullptr, 0}};
    registerMenuTemplate(4711, items, 1);
    HWND menu = WinLoadMenu(keep, 0, 4711);
    ASSERT_NE(menu, 0u);
    WinPopupMenu(HWND_DESKTOP, keep, menu, 10, 10, 0, 0);
    EXPECT_EQ(serveUntil(hab, 2, 200), 2);

    WinStopTimer(hab, keep, 1);
    WinDestroyWindow(keep);
    pm::installDriver(pm::nullDriver());
}
