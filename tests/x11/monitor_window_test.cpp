/*
 * Runs the monitor as a separate process on a real X display and checks it from outside, through
 * its window, its exit status and its kernel counters. The fixture holds the test's own display
 * connection. Each test gives the monitor an emptied folder, starts it and waits for its window
 * before measuring anything.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

namespace {

struct MonitorOnDisplay : ::testing::Test {
    Display* d = nullptr;
    void SetUp() override {
        const char* disp = std::getenv("DISPLAY");
        if (!disp || !*disp) GTEST_SKIP() << "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
        d = XOpenDisplay(disp);
        if (!d) GTEST_SKIP() << "cannot open display " << disp;
    }
    void TearDown() override {
        // Runs after a skip in SetUp too, when d can still be null.
        if (d) XCloseDisplay(d);
    }
    std::filesystem::path tempDir(const char* name) {
        // The process id keeps test runs going on at the same time out of each other's folders.
        auto p = std::filesystem::temp_directory_path() / ("tarvex-x11-" + std::to_string(getpid())) / name;
        std::filesystem::remove_all(p);
        return p;
    }
};

TEST_F(MonitorOnDisplay, FirstStartShowsTheFrameAgainstTheTopAndClosesCleanly) {
    x11test::Monitor mon(tempDir("first-start"));
    ASSERT_TRUE(mon.start());
    Window w = x11test::waitForWindow(d, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u) << "the monitor's window never appeared";
    x11test::Geometry g = x11test::geometryOf(d, w);
    EXPECT_EQ(g.x, 78);
    EXPECT_EQ(g.y, 0) << "against the top of the screen";
    EXPECT_EQ(g.w, 318u);
    EXPECT_EQ(g.h, 26u);
    x11test::sendDelete(d, w);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value()) << "the monitor did not end after the close request";
    EXPECT_EQ(*status, 0);
}

TEST_F(MonitorOnDisplay, IdleMonitorSleepsBetweenTimerTicks) {
    x11test::Monitor mon(tempDir("idle"));
    ASSERT_TRUE(mon.start());
    ASSERT_NE(x11test::waitForWindow(d, "Tarvex Monitor", 10s), 0u);
    // Context switches of the window thread over a second: a loop that polls would make
    // thousands; four timer ticks a second and a few repaints make a few dozen.
    auto switches = [&] {
        // The task whose id equals the process id is the main thread; other threads are not
        // counted.
        std::ifstream f("/proc/" + std::to_string(mon.pid()) + "/task/" + std::to_string(mon.pid()) + "/status");
        std::string line;
        long total = 0;
        // rfind from position 0 matches only at the line's start; stol skips the blanks after the
        // colon.
        while (std::getline(f, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        return total;
    };
    // The counters run from the thread's start, so only the difference measures this second.
    long before = switches();
    std::this_thread::sleep_for(1s);
    long after = switches();
    EXPECT_LT(after - before, 200) << "the window thread woke " << after - before << " times in a second";
}

}  // namespace
