#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

namespace {

struct Behaviour : ::testing::Test {
    Display* d = nullptr;
    std::vector<Window> ours;  // windows this test created

    void SetUp() override {
        const char* disp = std::getenv("DISPLAY");
        if (!disp || !*disp) GTEST_SKIP() << "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
        for (int i = 0; i < 50 && !d; ++i) {
            d = XOpenDisplay(disp);
            if (!d) x11test::pause(100ms);
        }
        ASSERT_NE(d, nullptr) << "cannot open display " << disp;
    }
    void TearDown() override {
        if (!d) return;
        for (Window w : ours) XDestroyWindow(d, w);
        XCloseDisplay(d);
    }
    std::filesystem::path tempDir(const char* name) {
        auto p = std::filesystem::temp_directory_path() / ("tarvex-x11-" + std::to_string(getpid())) / name;
        std::filesystem::remove_all(p);
        return p;
    }
    Window startAndFind(x11test::Monitor& mon) {
        EXPECT_TRUE(mon.start());
        Window w = x11test::waitForWindow(d, "Tarvex Monitor", 10s);
        EXPECT_NE(w, 0u) << "the monitor's window never appeared";
        return w;
    }
    // A stand-in for the desktop bar: a plain top-level window with the bar's title.
    Window makeBar(const char* title, int x, int y, unsigned w, unsigned h) {
        Window bar = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, w, h, 0, 0, 0x336699);
        XStoreName(d, bar, title);
        XMapWindow(d, bar);
        XFlush(d);
        ours.push_back(bar);
        return bar;
    }
    static std::string readFile(const std::filesystem::path& p) {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static void setInt(const std::filesystem::path& profile, const std::string& key, int value) {
        std::string text = readFile(profile);
        text = std::regex_replace(text, std::regex(key + " = int32 -?[0-9]+"), key + " = int32 " + std::to_string(value));
        std::ofstream(profile) << text;
    }
    // Presses button 1 at (x, y), moves by (stepX, stepY) `steps` times, and releases.
    void dragWithButton1(int x, int y, int stepX, int stepY, int steps) {
        x11test::movePointer(d, x, y);
        x11test::pause(100ms);
        x11test::button(d, 1, true);
        x11test::pause(100ms);
        for (int i = 1; i <= steps; ++i) {
            x11test::movePointer(d, x + stepX * i, y + stepY * i);
            x11test::pause(20ms);
        }
        x11test::button(d, 1, false);
    }
    // A first run writes the profile into dir; then docking is turned off and the frame is put
    // at y 300, so that drags start from a known place.
    void prepareUndockedProfile(const std::filesystem::path& dir) {
        x11test::Monitor first(dir);
        Window w = startAndFind(first);
        ASSERT_NE(w, 0u);
        closeAndWait(first, w);
        setInt(dir / "tarvex-monitor.ini", "iAttach", 0);
        setInt(dir / "tarvex-monitor.ini", "iStartY", 300);
    }
    void closeAndWait(x11test::Monitor& mon, Window w) {
        x11test::sendDelete(d, w);
        auto status = mon.wait(10s);
        ASSERT_TRUE(status.has_value()) << "the monitor did not end";
        EXPECT_EQ(*status, 0);
    }
};

TEST_F(Behaviour, MovedAndResizedWindowComesBackAtTheNextStart) {
    x11test::Monitor mon(tempDir("persist"));
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    XMoveResizeWindow(d, w, 300, 200, 400, 40);
    XFlush(d);
    ASSERT_TRUE(x11test::waitForGeometry(d, w, [](const x11test::Geometry& g) { return g.x == 300 && g.w == 400; }, 5s));
    x11test::pause(300ms);  // a few timer ticks: the monitor must not move it back
    closeAndWait(mon, w);

    auto profile = mon.dir() / "tarvex-monitor.ini";
    ASSERT_TRUE(std::filesystem::exists(profile));
    struct stat st {};
    ASSERT_EQ(stat(profile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the profile holds the mail password";
    EXPECT_NE(readFile(profile).find("[Zelko]"), std::string::npos);

    x11test::Monitor again(mon.dir());
    w = startAndFind(again);
    ASSERT_NE(w, 0u);
    x11test::Geometry g;
    EXPECT_TRUE(x11test::waitForGeometry(
        d, w, [](const x11test::Geometry& g) { return g.x == 300 && g.y == 200 && g.w == 400 && g.h == 40; }, 3s, &g))
        << g.x << "," << g.y << " " << g.w << "x" << g.h;
    closeAndWait(again, w);
}

TEST_F(Behaviour, FrameSavedPartlyOffTheScreenComesBackExactlyThere) {
    x11test::Monitor first(tempDir("off-screen"));
    Window w = startAndFind(first);
    ASSERT_NE(w, 0u);
    closeAndWait(first, w);
    // The second run starts from a folder of its own: the executable just ended may still be
    // busy for a moment, and the copy over it would fail.
    x11test::Monitor again(tempDir("off-screen-again"));
    auto profile = again.dir() / "tarvex-monitor.ini";
    std::filesystem::copy_file(first.dir() / "tarvex-monitor.ini", profile);
    int screenH = DisplayHeight(d, DefaultScreen(d));
    setInt(profile, "iAttach", 0);
    setInt(profile, "iStartX", -100);                // past the left edge
    setInt(profile, "iStartY", screenH - 26 + 16);  // and 16 pixels above the top

    w = startAndFind(again);
    ASSERT_NE(w, 0u);
    x11test::Geometry g;
    EXPECT_TRUE(x11test::waitForGeometry(
        d, w, [](const x11test::Geometry& g) { return g.x == -100 && g.y == -16 && g.w == 318 && g.h == 26; }, 3s, &g))
        << g.x << "," << g.y << " " << g.w << "x" << g.h;
    closeAndWait(again, w);
    EXPECT_NE(readFile(profile).find("iStartX = int32 -100\n"), std::string::npos);
}

TEST_F(Behaviour, DocksOntoTheDesktopBar) {
    makeBar("WarpCenter", 0, 400, 1280, 26);
    x11test::Monitor mon(tempDir("dock"));
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    x11test::Geometry g;
    EXPECT_TRUE(x11test::waitForGeometry(
        d, w, [](const x11test::Geometry& g) { return g.x == 78 && g.y == 400 && g.w == 317 && g.h == 26; }, 3s, &g))
        << g.x << "," << g.y << " " << g.w << "x" << g.h;
    closeAndWait(mon, w);
}

TEST_F(Behaviour, RightButtonMenuCloseEndsTheProgramWithItsProfileSaved) {
    x11test::Monitor mon(tempDir("menu"));
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    x11test::Geometry g = x11test::geometryOf(d, w);
    x11test::movePointer(d, g.x + 20, g.y + 10);
    x11test::pause(100ms);
    x11test::button(d, 3, true);
    x11test::button(d, 3, false);
    x11test::pause(500ms);
    x11test::key(d, XK_Up);  // the last item, "Close"
    x11test::pause(100ms);
    x11test::key(d, XK_Return);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value()) << "Close did not end the monitor";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(std::filesystem::exists(mon.dir() / "tarvex-monitor.ini"));
}

TEST_F(Behaviour, DraggingAPaneMovesTheWindowButNotWhenLocked) {
    auto dir = tempDir("drag");
    for (int locked = 0; locked < 2; ++locked) {
        x11test::Monitor mon(dir);
        Window w = startAndFind(mon);
        ASSERT_NE(w, 0u);
        x11test::Geometry g = x11test::geometryOf(d, w);
        dragWithButton1(g.x + 20, g.y + 12, 5, 10, 10);
        x11test::Geometry after;
        if (!locked) {
            EXPECT_TRUE(x11test::waitForGeometry(
                d, w, [&](const x11test::Geometry& a) { return a.x == g.x + 50 && a.y == g.y + 100; }, 3s, &after))
                << after.x << "," << after.y;
        } else {
            x11test::pause(500ms);
            after = x11test::geometryOf(d, w);
            EXPECT_EQ(after.x, g.x) << "locked in place";
            EXPECT_EQ(after.y, g.y) << "locked in place";
        }
        closeAndWait(mon, w);
        setInt(dir / "tarvex-monitor.ini", "iLock", 1);
    }
}

// The menu takes the right button's release with it: the pane the right button was pressed on
// must not keep the pointer afterwards, or the next drag of a splitter bar moves the window.
TEST_F(Behaviour, ASplitterDragAfterTheMenuMovesTheBarNotTheWindow) {
    auto dir = tempDir("drag-after-menu");
    prepareUndockedProfile(dir);
    if (HasFatalFailure()) return;
    x11test::Monitor mon(dir);
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    x11test::Geometry g = x11test::geometryOf(d, w);
    x11test::movePointer(d, g.x + 20, g.y + 12);
    x11test::pause(100ms);
    x11test::button(d, 3, true);
    x11test::button(d, 3, false);
    x11test::pause(500ms);
    x11test::key(d, XK_Escape);  // the menu goes without a choice
    x11test::pause(300ms);
    // The bar between the CPU and traffic panes: border 3, then 109 pixels of CPU pane.
    dragWithButton1(g.x + 3 + 109 + 1, g.y + 12, 5, 0, 6);
    x11test::pause(500ms);
    x11test::Geometry after = x11test::geometryOf(d, w);
    EXPECT_EQ(after.x, g.x) << "the drag of the bar moved the window";
    EXPECT_EQ(after.y, g.y);
    closeAndWait(mon, w);
    EXPECT_NE(readFile(dir / "tarvex-monitor.ini").find("iSplit1 = int32 63\n"), std::string::npos)
        << "the bar's left edge went from 109 to 139 of 218 pixels";
}

// A panel that takes part of the screen changes the desktop's work area while the monitor runs;
// desktop coordinates are the screen's, so a drag still moves the window by what the pointer moved.
TEST_F(Behaviour, AWorkAreaChangeDoesNotShiftADrag) {
    auto dir = tempDir("work-area");
    prepareUndockedProfile(dir);
    if (HasFatalFailure()) return;
    x11test::Monitor mon(dir);
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    x11test::pause(300ms);
    Atom workArea = XInternAtom(d, "_NET_WORKAREA", False);
    long area[4] = {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)) - 40};
    XChangeProperty(d, DefaultRootWindow(d), workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(area), 4);
    XFlush(d);
    x11test::pause(500ms);
    x11test::Geometry g = x11test::geometryOf(d, w);
    dragWithButton1(g.x + 20, g.y + 12, 5, 0, 6);
    x11test::Geometry after;
    bool moved = x11test::waitForGeometry(
        d, w, [&](const x11test::Geometry& a) { return a.x == g.x + 30 && a.y == g.y; }, 2s, &after);
    XDeleteProperty(d, DefaultRootWindow(d), workArea);
    XFlush(d);
    EXPECT_TRUE(moved) << "from " << g.x << "," << g.y << " to " << after.x << "," << after.y;
    closeAndWait(mon, w);
}

TEST_F(Behaviour, TerminationSignalEndsNormallyAndKeepsTheSettings) {
    x11test::Monitor mon(tempDir("sigterm"));
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    XMoveWindow(d, w, 250, 300);
    XFlush(d);
    ASSERT_TRUE(x11test::waitForGeometry(d, w, [](const x11test::Geometry& g) { return g.x == 250; }, 5s));
    x11test::pause(100ms);
    ::kill(mon.pid(), SIGTERM);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << "a logout or shutdown is a normal end";
    EXPECT_NE(readFile(mon.dir() / "tarvex-monitor.ini").find("iStartX = int32 250"), std::string::npos);
}

// A logout that ends the X server, or a crashed server: the end of the display is a normal end,
// whether the server says goodbye (SIGTERM) or just vanishes (SIGKILL).
TEST_F(Behaviour, TheEndOfTheDisplayEndsNormallyAndKeepsTheSettings) {
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig);
        x11test::PrivateDisplay x;
        ASSERT_NE(x.display(), nullptr) << "the private X server did not start";
        x11test::Monitor mon(tempDir(sig == SIGTERM ? "display-ends" : "display-killed"));
        ASSERT_TRUE(mon.start(x.name()));
        Window w = x11test::waitForWindow(x.display(), "Tarvex Monitor", 10s);
        ASSERT_NE(w, 0u);
        XMoveWindow(x.display(), w, 345, 234);
        XFlush(x.display());
        ASSERT_TRUE(x11test::waitForGeometry(
            x.display(), w, [](const x11test::Geometry& g) { return g.x == 345 && g.y == 234; }, 5s));
        x11test::pause(300ms);
        x.stopServer(sig);
        auto status = mon.wait(5s);
        ASSERT_TRUE(status.has_value()) << "the monitor kept running without its display";
        EXPECT_EQ(*status, 0);
        std::string profile = readFile(mon.dir() / "tarvex-monitor.ini");
        EXPECT_NE(profile.find("iStartX = int32 345\n"), std::string::npos) << profile;
        EXPECT_NE(profile.find("iStartY = int32 " + std::to_string(800 - 234 - 26) + "\n"), std::string::npos);
    }
}

// The frame is made for the task list: a task bar or the window switcher finds it, also when it is
// hidden behind other windows or pushed off the screen.
TEST_F(Behaviour, TheFrameIsInTheTaskBarUnderAWindowManager) {
    if (!std::filesystem::exists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed";
    x11test::PrivateDisplay x;
    ASSERT_NE(x.display(), nullptr);
    ASSERT_TRUE(x.startWindowManager());
    Display* wd = x.display();
    x11test::Monitor mon(tempDir("task-list"));
    ASSERT_TRUE(mon.start(x.name()));
    Window w = x11test::waitForWindow(wd, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u);
    Atom skip = XInternAtom(wd, "_NET_WM_STATE_SKIP_TASKBAR", False);
    auto states = [&] {
        std::vector<Atom> out;
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(wd, w, XInternAtom(wd, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &n,
                               &after, &data) == Success && data) {
            auto* a = reinterpret_cast<Atom*>(data);
            out.assign(a, a + n);
        }
        if (data) XFree(data);
        return out;
    };
    auto clients = [&] {
        std::vector<Window> out;
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(wd, DefaultRootWindow(wd), XInternAtom(wd, "_NET_CLIENT_LIST", False), 0, 1024, False,
                               XA_WINDOW, &type, &format, &n, &after, &data) == Success && data) {
            auto* ids = reinterpret_cast<Window*>(data);
            out.assign(ids, ids + n);
        }
        if (data) XFree(data);
        return out;
    };
    x11test::pause(500ms);  // the window manager has taken the window on and published its state
    auto c = clients();
    EXPECT_NE(std::find(c.begin(), c.end(), w), c.end()) << "not among the window manager's clients";
    auto st = states();
    EXPECT_EQ(std::find(st.begin(), st.end(), skip), st.end()) << "marked to be left out of the task bar";
    x11test::sendDelete(wd, w);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
}

TEST_F(Behaviour, FirstStartShowsTheFrameAgainstTheTopAndClosesCleanly) {
    x11test::Monitor mon(tempDir("first-start"));
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    x11test::Geometry g = x11test::geometryOf(d, w);
    EXPECT_EQ(g.x, 78);
    EXPECT_EQ(g.y, 0) << "against the top of the screen";
    EXPECT_EQ(g.w, 318u);
    EXPECT_EQ(g.h, 26u);
    closeAndWait(mon, w);
}

TEST_F(Behaviour, IdleMonitorSleepsBetweenTimerTicks) {
    x11test::Monitor mon(tempDir("idle"));
    ASSERT_NE(startAndFind(mon), 0u);
    // Context switches of the window thread over a second: a loop that polls would make
    // thousands; four timer ticks a second and a few repaints make a few dozen.
    auto switches = [&] {
        std::ifstream f("/proc/" + std::to_string(mon.pid()) + "/task/" + std::to_string(mon.pid()) + "/status");
        std::string line;
        long total = 0;
        while (std::getline(f, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(line.find(':') + 1));
        return total;
    };
    long before = switches();
    std::this_thread::sleep_for(1s);
    long after = switches();
    EXPECT_LT(after - before, 200) << "the window thread woke " << after - before << " times in a second";
}

// The same docking and stacking with a window manager in charge of the windows: a private X
// server of this test's own, so that the other tests keep a display without one.
TEST_F(Behaviour, DocksAndStacksAboveTheBarUnderAWindowManager) {
    if (!std::filesystem::exists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed";
    std::string disp = x11test::freeDisplay();
    ASSERT_FALSE(disp.empty());
    x11test::Child server({"Xvfb", disp, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(server.started());
    Display* wd = nullptr;
    for (int i = 0; i < 100 && !wd; ++i) {
        x11test::pause(50ms);
        wd = XOpenDisplay(disp.c_str());
    }
    ASSERT_NE(wd, nullptr) << "the private X server did not start";
    x11test::Child wm({"openbox"}, disp);
    Atom check = XInternAtom(wd, "_NET_SUPPORTING_WM_CHECK", False);
    bool managed = false;
    for (int i = 0; i < 100 && !managed; ++i) {
        x11test::pause(50ms);
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        managed = XGetWindowProperty(wd, DefaultRootWindow(wd), check, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                                     &data) == Success && n == 1;
        if (data) XFree(data);
    }
    ASSERT_TRUE(managed) << "the window manager did not start";

    auto topLevel = [&](const char* title, int x, int y, unsigned w, unsigned h) {
        Window win = XCreateSimpleWindow(wd, DefaultRootWindow(wd), x, y, w, h, 0, 0, 0x446688);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = static_cast<int>(w);
        hints.height = static_cast<int>(h);
        XSetWMNormalHints(wd, win, &hints);
        XStoreName(wd, win, title);
        XMapWindow(wd, win);
        XFlush(wd);
        return win;
    };
    Window bar = topLevel("WarpCenter", 0, 400, 1280, 26);
    x11test::pause(300ms);

    x11test::Monitor mon(tempDir("wm"));
    ASSERT_TRUE(mon.start(disp));
    Window w = x11test::waitForWindow(wd, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u);
    x11test::Geometry b = x11test::geometryOf(wd, bar), g;
    EXPECT_TRUE(x11test::waitForGeometry(
        wd, w,
        [&](const x11test::Geometry& m) { return m.x == b.x + 78 && m.y == b.y && m.w == 317 && m.h == 26; }, 3s, &g))
        << "bar at " << b.x << "," << b.y << "; monitor at " << g.x << "," << g.y << " " << g.w << "x" << g.h;

    // A window opened later lands on top, and then the bar is raised over the monitor: the
    // monitor puts itself back directly above the bar.
    Window other = topLevel("Editor", 40, 300, 500, 300);
    x11test::pause(200ms);
    XRaiseWindow(wd, bar);
    XFlush(wd);
    auto directlyAboveBar = [&] {
        auto order = x11test::managedStacking(wd);
        auto ib = std::find(order.begin(), order.end(), bar);
        auto im = std::find(order.begin(), order.end(), w);
        return ib != order.end() && im != order.end() && im == ib + 1;
    };
    bool ok = false;
    for (int i = 0; i < 60 && !ok; ++i) {
        x11test::pause(50ms);
        ok = directlyAboveBar();
    }
    EXPECT_TRUE(ok) << "the monitor is not stacked directly above the bar";
    x11test::sendDelete(wd, w);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    XDestroyWindow(wd, other);
    XDestroyWindow(wd, bar);
    XCloseDisplay(wd);
}

}  // namespace
