// Another client destroys the monitor's frame window outright (xdotool windowclose does this):
// the monitor must end as if the window had been closed, with its settings saved.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

TEST(ForeignDestroy, AFrameDestroyedByAnotherClientEndsNormallyAndKeepsTheSettings) {
    const char* disp = std::getenv("DISPLAY");
    if (!disp || !*disp) GTEST_SKIP() << "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
    Display* d = XOpenDisplay(disp);
    ASSERT_NE(d, nullptr);
    auto dir = x11test::testFolder("destroyed");
    x11test::Monitor mon(dir);
    ASSERT_TRUE(mon.start());
    Window w = x11test::waitForWindow(d, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(x11test::waitForPixels(d, w, 0xCCCCCC, 10s)) << "the monitor never painted";
    XMoveWindow(d, w, 321, 300);
    XFlush(d);
    ASSERT_TRUE(x11test::waitForGeometry(d, w, [](const x11test::Geometry& g) { return g.x == 321; }, 5s));
    // The server has moved it; the monitor has heard of it.
    ASSERT_TRUE(x11test::waitUntilHandled(d, w));
    XDestroyWindow(d, w);
    XFlush(d);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value()) << "the monitor kept running without its window";
    EXPECT_EQ(*status, 0) << "a window destroyed from outside is a normal end, not a crash";
    std::ifstream f(dir / "tarvex-monitor.ini");
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_NE(text.str().find("iStartX = int32 321\n"), std::string::npos) << text.str();
    XCloseDisplay(d);
}
