#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/net/pop3_server.h"
#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

namespace {

struct Behaviour : x11test::DisplayTest {
    std::vector<Window> ours;  // windows this test created

    void TearDown() override {
        if (d)
            for (Window w : ours) XDestroyWindow(d, w);
        DisplayTest::TearDown();
    }
    Window startAndFind(x11test::Monitor& mon) {
        Window w = x11test::startAndFind(d, mon);
        EXPECT_NE(w, 0u) << "the monitor's window never appeared";
        // Settled: placed by the monitor and painted in the default palette's pale gray. A
        // window the test put off the screen is not waited for.
        if (w) x11test::waitForPixels(d, w, 0xCCCCCC, 5s);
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
    static void setString(const std::filesystem::path& profile, const std::string& key, const std::string& value) {
        std::string text = readFile(profile);
        text = std::regex_replace(text, std::regex(key + " = \"[^\"]*\""), key + " = \"" + value + "\"");
        std::ofstream(profile) << text;
    }
    static void setInt(const std::filesystem::path& profile, const std::string& key, int value) {
        std::string text = readFile(profile);
        text = std::regex_replace(text, std::regex(key + " = int32 -?[0-9]+"), key + " = int32 " + std::to_string(value));
        std::ofstream(profile) << text;
    }
    // Presses button 1 at (x, y) on the monitor's frame w, moves by (stepX, stepY) `steps` times,
    // and releases. The moves wait for the drag's outline, as a user waits to see what he drags:
    // the outline starts from where the pointer is when the monitor takes the press in. A
    // drag that shows none (the frame locked in place) waits until the monitor has taken the
    // press in.
    void dragWithButton1(Display* dd, Window w, int x, int y, int stepX, int stepY, int steps, bool outlined = true) {
        x11test::movePointer(dd, x, y);
        x11test::button(dd, 1, true);
        if (outlined) {
            EXPECT_TRUE(waitForOutline(dd));
        } else {
            EXPECT_TRUE(x11test::waitUntilHandled(dd, w));
        }
        for (int i = 1; i <= steps; ++i) x11test::movePointer(dd, x + stepX * i, y + stepY * i);
        x11test::button(dd, 1, false);
    }
    void dragWithButton1(Window w, int x, int y, int stepX, int stepY, int steps, bool outlined = true) {
        dragWithButton1(d, w, x, y, stepX, stepY, steps, outlined);
    }
    // Waits for the four strips of a drag outline.
    static ::testing::AssertionResult waitForOutline(Display* dd) {
        return x11test::waitUntil("the drag outline", [&] { return outlineStrips(dd).size() == 4; });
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
    void closeAndWait(x11test::Monitor& mon, Window w) { x11test::closeAndWait(d, mon, w); }
    // The strips of the drag outline on the screen now: thin override-redirect windows.
    std::vector<Window> outlineStrips() { return outlineStrips(d); }
    static std::vector<Window> outlineStrips(Display* d) {
        std::vector<Window> strips;
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        // A window listed may be gone the moment after: its error is no failure of the test.
        XSync(d, False);
        auto before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, kids[i], &a) && a.override_redirect && a.map_state == IsViewable &&
                (a.width == 2 || a.height == 2))
                strips.push_back(kids[i]);
        }
        if (kids) XFree(kids);
        XSync(d, False);
        XSetErrorHandler(before);
        return strips;
    }
};

TEST_F(Behaviour, MovedAndResizedWindowComesBackAtTheNextStart) {
    x11test::Monitor mon(x11test::testFolder("persist"));
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    XMoveResizeWindow(d, w, 300, 200, 400, 40);
    XFlush(d);
    ASSERT_TRUE(x11test::waitForGeometry(d, w, [](const x11test::Geometry& g) { return g.x == 300 && g.w == 400; }, 5s));
    x11test::letTimerTicksPass(1);  // the monitor's timer must not move it back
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
    x11test::Monitor first(x11test::testFolder("off-screen"));
    Window w = startAndFind(first);
    ASSERT_NE(w, 0u);
    closeAndWait(first, w);
    // The second run starts from a folder of its own: the executable just ended may still be
    // busy for a moment, and the copy over it would fail.
    x11test::Monitor again(x11test::testFolder("off-screen-again"));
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

// A frame at the bottom edge of the screen (as on a bottom panel) opens its menu whole: the
// toolkit lines an overlong popup up with its last item at the pointer, which left that item
// hanging off the screen.
TEST_F(Behaviour, TheMenuOfAFrameAtTheBottomEdgeShowsWhole) {
    x11test::Monitor first(x11test::testFolder("menu-bottom"));
    Window w = startAndFind(first);
    ASSERT_NE(w, 0u);
    closeAndWait(first, w);
    x11test::Monitor again(x11test::testFolder("menu-bottom-again"));
    auto profile = again.dir() / "tarvex-monitor.ini";
    std::filesystem::copy_file(first.dir() / "tarvex-monitor.ini", profile);
    const int screenH = DisplayHeight(d, DefaultScreen(d));
    setInt(profile, "iAttach", 0);
    setInt(profile, "iStartX", 100);
    setInt(profile, "iStartY", 0);  // its lower edge on the screen's
    w = startAndFind(again);
    ASSERT_NE(w, 0u);
    x11test::Geometry g;
    ASSERT_TRUE(x11test::waitForGeometry(
        d, w, [&](const x11test::Geometry& g) { return g.x == 100 && g.y + static_cast<int>(g.h) == screenH; }, 3s, &g))
        << g.x << "," << g.y << " " << g.w << "x" << g.h;
    x11test::movePointer(d, g.x + 20, screenH - 2);
    x11test::button(d, 3, true);
    x11test::button(d, 3, false);
    Window shown = x11test::waitForMenus(d, 1, {w});
    ASSERT_NE(shown, 0u) << "no menu";
    XWindowAttributes menu{};
    ASSERT_TRUE(XGetWindowAttributes(d, shown, &menu));
    EXPECT_LE(menu.y + menu.height, screenH) << "menu at " << menu.y << ", " << menu.height << " tall";
    EXPECT_GE(menu.y, 0);
    x11test::key(d, XK_Up);  // the last item, "Close", which hung off the screen
    x11test::key(d, XK_Return);
    auto status = again.wait(10s);
    ASSERT_TRUE(status.has_value()) << "Close did not end the monitor";
    EXPECT_EQ(*status, 0);
}

TEST_F(Behaviour, DocksOntoTheDesktopBar) {
    makeBar("WarpCenter", 0, 400, 1280, 26);
    x11test::Monitor mon(x11test::testFolder("dock"));
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    x11test::Geometry g;
    EXPECT_TRUE(x11test::waitForGeometry(
        d, w, [](const x11test::Geometry& g) { return g.x == 78 && g.y == 400 && g.w == 317 && g.h == 26; }, 3s, &g))
        << g.x << "," << g.y << " " << g.w << "x" << g.h;
    closeAndWait(mon, w);
}

TEST_F(Behaviour, RightButtonMenuCloseEndsTheProgramWithItsProfileSaved) {
    x11test::Monitor mon(x11test::testFolder("menu"));
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    ASSERT_NE(x11test::openMenu(d, w), 0u) << "the right button opened no menu";
    x11test::key(d, XK_Up);  // the last item, "Close"
    x11test::key(d, XK_Return);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value()) << "Close did not end the monitor";
    EXPECT_EQ(*status, 0);
    EXPECT_TRUE(std::filesystem::exists(mon.dir() / "tarvex-monitor.ini"));
}

TEST_F(Behaviour, DraggingAPaneMovesTheWindowButNotWhenLocked) {
    auto dir = x11test::testFolder("drag");
    for (int locked = 0; locked < 2; ++locked) {
        x11test::Monitor mon(dir);
        Window w = startAndFind(mon);
        ASSERT_NE(w, 0u);
        x11test::Geometry g = x11test::geometryOf(d, w);
        dragWithButton1(w, g.x + 20, g.y + 12, 5, 10, 10, !locked);
        x11test::Geometry after;
        if (!locked) {
            EXPECT_TRUE(x11test::waitForGeometry(
                d, w, [&](const x11test::Geometry& a) { return a.x == g.x + 50 && a.y == g.y + 100; }, 3s, &after))
                << after.x << "," << after.y;
        } else {
            EXPECT_TRUE(x11test::waitUntilHandled(d, w)) << "the drag never reached the monitor";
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
    auto dir = x11test::testFolder("drag-after-menu");
    prepareUndockedProfile(dir);
    if (HasFatalFailure()) return;
    x11test::Monitor mon(dir);
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    x11test::Geometry g = x11test::geometryOf(d, w);
    ASSERT_NE(x11test::openMenu(d, w), 0u) << "the right button opened no menu";
    x11test::key(d, XK_Escape);  // the menu goes without a choice
    ASSERT_TRUE(x11test::waitForNoMenu(d));
    // The bar between the CPU and traffic panes: border 3, then 109 pixels of CPU pane.
    dragWithButton1(w, g.x + 3 + 109 + 1, g.y + 12, 5, 0, 6);
    // A frame dragged in its place would move once the outline has gone.
    EXPECT_TRUE(x11test::waitUntilHandled(d, w));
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
    auto dir = x11test::testFolder("work-area");
    prepareUndockedProfile(dir);
    if (HasFatalFailure()) return;
    x11test::Monitor mon(dir);
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    Atom workArea = XInternAtom(d, "_NET_WORKAREA", False);
    long area[4] = {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d)) - 40};
    XChangeProperty(d, DefaultRootWindow(d), workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(area), 4);
    // The change of the root's property reaches the monitor before the round trip's exposure.
    ASSERT_TRUE(x11test::waitUntilHandled(d, w));
    x11test::Geometry g = x11test::geometryOf(d, w);
    dragWithButton1(w, g.x + 20, g.y + 12, 5, 0, 6);
    x11test::Geometry after;
    bool moved = x11test::waitForGeometry(
        d, w, [&](const x11test::Geometry& a) { return a.x == g.x + 30 && a.y == g.y; }, 2s, &after);
    XDeleteProperty(d, DefaultRootWindow(d), workArea);
    XFlush(d);
    EXPECT_TRUE(moved) << "from " << g.x << "," << g.y << " to " << after.x << "," << after.y;
    closeAndWait(mon, w);
}

TEST_F(Behaviour, TerminationSignalEndsNormallyAndKeepsTheSettings) {
    x11test::Monitor mon(x11test::testFolder("sigterm"));
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    XMoveWindow(d, w, 250, 300);
    XFlush(d);
    ASSERT_TRUE(x11test::waitForGeometry(d, w, [](const x11test::Geometry& g) { return g.x == 250; }, 5s));
    // The server has moved it; the monitor has heard of it.
    ASSERT_TRUE(x11test::waitUntilHandled(d, w));
    ::kill(mon.pid(), SIGTERM);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << "a logout or shutdown is a normal end";
    EXPECT_NE(readFile(mon.dir() / "tarvex-monitor.ini").find("iStartX = int32 250"), std::string::npos);
}

// A logout that ends the X server, or a crashed server: the end of the display is a normal end,
// whether the server says goodbye (SIGTERM) or just vanishes (SIGKILL), and the frame's place is
// the one it was last moved to. Under a window manager the end also hands the frame back to the
// root window while the server goes, which is news the monitor reads as the connection breaks.
TEST_F(Behaviour, TheEndOfTheDisplayEndsNormallyAndKeepsTheSettings) {
    struct End {
        const char* what;
        bool windowManager;
        int sig;
    };
    const End ends[] = {
        {"display-ends", false, SIGTERM},
        {"display-killed", false, SIGKILL},
        {"display-ends-managed", true, SIGTERM},
        {"display-killed-managed", true, SIGKILL},
    };
    for (const End& end : ends) {
        SCOPED_TRACE(end.what);
        if (end.windowManager && !std::filesystem::exists("/usr/bin/openbox")) {
            ADD_FAILURE() << "openbox is not installed";
            continue;
        }
        x11test::PrivateDisplay x;
        Display* xd = x.display();
        ASSERT_NE(xd, nullptr) << "the private X server did not start";
        if (end.windowManager) {
            ASSERT_TRUE(x.startWindowManager());
        }
        x11test::Monitor mon(x11test::testFolder(end.what));
        ASSERT_TRUE(mon.start(x.name()));
        Window w = x11test::waitForWindow(xd, "Tarvex Monitor", 10s);
        ASSERT_NE(w, 0u);
        ASSERT_TRUE(x11test::waitForPixels(xd, w, 0xCCCCCC, 10s)) << "the monitor never painted";
        // Dragged by a pane, as a user moves it.
        x11test::Geometry g = x11test::geometryOf(xd, w);
        dragWithButton1(xd, w, g.x + 20, g.y + 12, 25, 20, 10);
        const int wantX = g.x + 250, wantY = g.y + 200;
        ASSERT_TRUE(x11test::waitForGeometry(
            xd, w, [&](const x11test::Geometry& a) { return a.x == wantX && a.y == wantY; }, 5s));
        // Moved on the server; under a window manager, its news of the move has reached the monitor.
        ASSERT_TRUE(x11test::waitUntilHandled(xd, w));
        x.stopServer(end.sig);
        auto status = mon.wait(5s);
        ASSERT_TRUE(status.has_value()) << "the monitor kept running without its display";
        EXPECT_EQ(*status, 0);
        std::string profile = readFile(mon.dir() / "tarvex-monitor.ini");
        EXPECT_NE(profile.find("iStartX = int32 " + std::to_string(wantX) + "\n"), std::string::npos) << profile;
        EXPECT_NE(profile.find("iStartY = int32 " + std::to_string(800 - wantY - 26) + "\n"), std::string::npos);
        EXPECT_NE(profile.find("iSizeX = int32 " + std::to_string(g.w) + "\n"), std::string::npos);
        EXPECT_NE(profile.find("iSizeY = int32 26\n"), std::string::npos);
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
    x11test::Monitor mon(x11test::testFolder("task-list"));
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
    EXPECT_TRUE(x11test::waitUntil("the window manager to list the frame among its clients", [&] {
        auto c = clients();
        return std::find(c.begin(), c.end(), w) != c.end();
    }));
    // The monitor has heard that the frame is managed, and its timer, which sets the frame's role
    // on the desktop anew, has ticked.
    EXPECT_TRUE(x11test::waitUntilHandled(wd, w));
    x11test::letTimerTicksPass(1);
    auto st = states();
    EXPECT_EQ(std::find(st.begin(), st.end(), skip), st.end()) << "marked to be left out of the task bar";
    x11test::sendDelete(wd, w);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
}

// While the popup menu is open the monitor lives on: its timer still docks it (it follows the
// bar), and the frame goes back above the bar that opening the menu raised. A termination
// request closes the menu and ends the program normally.
TEST_F(Behaviour, TheMonitorKeepsWorkingWhileItsMenuIsOpen) {
    for (bool withBar : {true, false}) {
        SCOPED_TRACE(withBar ? "docked to the bar" : "floating on top");
        Window bar = withBar ? makeBar("WarpCenter", 0, 400, 1280, 26) : 0;
        x11test::Monitor mon(x11test::testFolder(withBar ? "menu-open-docked" : "menu-open-floating"));
        Window w = startAndFind(mon);
        ASSERT_NE(w, 0u);
        int dockedY = withBar ? 400 : 0;
        ASSERT_TRUE(x11test::waitForGeometry(d, w, [&](const x11test::Geometry& g) { return g.y == dockedY; }, 3s));
        auto stackIndex = [&](Window which) {
            std::vector<Window> top;
            Window root, parent, *kids = nullptr;
            unsigned n = 0;
            XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n);
            top.assign(kids, kids + n);
            if (kids) XFree(kids);
            return std::find(top.begin(), top.end(), which) - top.begin();
        };
        auto shownMenu = [&] {
            auto menus = x11test::shownMenus(d, {w, bar});
            return menus.empty() ? 0 : menus.back();
        };
        Window menu = x11test::openMenu(d, w);
        ASSERT_NE(menu, 0u);
        if (withBar) {
            // The timer puts the frame back above the bar, which the menu's opening raised.
            EXPECT_TRUE(x11test::waitUntil("the frame to go back above the bar",
                                           [&] { return stackIndex(w) > stackIndex(bar); }))
                << "the frame stays under the bar while the menu is open";
        } else {
            x11test::letTimerTicksPass(2);  // the timer keeps the floating frame on top
        }
        EXPECT_GT(stackIndex(menu), stackIndex(w)) << "the frame covers its own menu";
        if (withBar) {
            XMoveWindow(d, bar, 0, 500);
            XFlush(d);
            x11test::Geometry after;
            EXPECT_TRUE(
                x11test::waitForGeometry(d, w, [](const x11test::Geometry& a) { return a.y == 500; }, 2s, &after))
                << "the frame did not follow the bar: " << after.x << "," << after.y;
            EXPECT_EQ(shownMenu(), menu);
        }
        ::kill(mon.pid(), SIGTERM);
        auto status = mon.wait(3s);
        ASSERT_TRUE(status.has_value()) << "the open menu kept the program from ending";
        EXPECT_EQ(*status, 0);
        if (bar) XDestroyWindow(d, bar);
        ours.clear();
        XFlush(d);
    }
}

// The window manager may size the frame (Alt+drag, keyboard sizing, tiling): it is told the
// frame's real limits, and a size it sets is the user's new size, kept at the end.
TEST_F(Behaviour, TheWindowManagerCanSizeTheFrame) {
    if (!std::filesystem::exists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed";
    x11test::PrivateDisplay x;
    ASSERT_NE(x.display(), nullptr);
    ASSERT_TRUE(x.startWindowManager());
    Display* wd = x.display();
    x11test::Monitor mon(x11test::testFolder("wm-size"));
    ASSERT_TRUE(mon.start(x.name()));
    Window w = x11test::waitForWindow(wd, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u);
    // The toolkit maps the frame with its present size as both limits; the monitor's own limits
    // follow a moment later.
    XSizeHints hints{};
    EXPECT_TRUE(x11test::waitUntil("the frame's size hints to allow a smaller frame", [&] {
        long supplied = 0;
        return XGetWMNormalHints(wd, w, &hints, &supplied) && (hints.flags & PMinSize) && hints.min_width <= 30 &&
               hints.min_height <= 30;
    }));
    ASSERT_TRUE(hints.flags & PMinSize);
    EXPECT_LE(hints.min_width, 30);
    EXPECT_LE(hints.min_height, 30);
    EXPECT_TRUE(!(hints.flags & PMaxSize) || (hints.max_width > 2000 && hints.max_height > 2000))
        << "max " << hints.max_width << "x" << hints.max_height;

    // The window manager's own move-and-size request, as its keyboard sizing sends.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(wd, "_NET_MOVERESIZE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12);  // x, y, w, h; from a pager
    ev.xclient.data.l[1] = 200;
    ev.xclient.data.l[2] = 300;
    ev.xclient.data.l[3] = 500;
    ev.xclient.data.l[4] = 60;
    XSendEvent(wd, DefaultRootWindow(wd), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(wd);
    x11test::Geometry g;
    EXPECT_TRUE(x11test::waitForGeometry(
        wd, w, [](const x11test::Geometry& a) { return a.w == 500 && a.h == 60; }, 3s, &g))
        << g.w << "x" << g.h;
    ASSERT_TRUE(x11test::waitUntilHandled(wd, w));
    x11test::letTimerTicksPass(2);  // the monitor's timer leaves the new size alone
    g = x11test::geometryOf(wd, w);
    EXPECT_EQ(g.w, 500u);
    EXPECT_EQ(g.h, 60u);
    x11test::sendDelete(wd, w);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value());
    std::string profile = readFile(mon.dir() / "tarvex-monitor.ini");
    EXPECT_NE(profile.find("iSizeX = int32 500\n"), std::string::npos);
    EXPECT_NE(profile.find("iSizeY = int32 60\n"), std::string::npos);
}

// The outline shown while the frame is dragged is seen on a dark desktop as on a light one: its
// pixels alternate black and white.
TEST_F(Behaviour, TheDragOutlineShowsOnAnyBackground) {
    x11test::Monitor mon(x11test::testFolder("outline"));
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    x11test::Geometry g = x11test::geometryOf(d, w);
    x11test::movePointer(d, g.x + 20, g.y + 12);
    x11test::button(d, 1, true);
    ASSERT_TRUE(waitForOutline(d));
    for (int i = 1; i <= 5; ++i) x11test::movePointer(d, g.x + 20 + 10 * i, g.y + 12 + 40 * i);
    // The outline follows the pointer: its top strip at the frame's new top left.
    std::vector<Window> strips;
    EXPECT_TRUE(x11test::waitUntil("the outline to follow the pointer", [&] {
        strips = outlineStrips();
        return strips.size() == 4 && std::any_of(strips.begin(), strips.end(), [&](Window s) {
                   x11test::Geometry sg = x11test::geometryOf(d, s);
                   return sg.x == g.x + 50 && sg.y == g.y + 200 && sg.h == 2;
               });
    }));
    EXPECT_EQ(strips.size(), 4u);
    for (Window s : strips) {
        x11test::Geometry sg = x11test::geometryOf(d, s);
        XImage* img = XGetImage(d, s, 0, 0, sg.w, sg.h, AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr);
        int black = 0, white = 0;
        for (unsigned y = 0; y < sg.h; ++y)
            for (unsigned x = 0; x < sg.w; ++x) {
                unsigned long p = XGetPixel(img, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF;
                black += p == 0;
                white += p == 0xFFFFFF;
            }
        XDestroyImage(img);
        EXPECT_GT(black, static_cast<int>(sg.w * sg.h) / 3) << sg.w << "x" << sg.h;
        EXPECT_GT(white, static_cast<int>(sg.w * sg.h) / 3) << sg.w << "x" << sg.h;
    }
    x11test::button(d, 1, false);
    EXPECT_TRUE(x11test::waitForGeometry(
        d, w, [&](const x11test::Geometry& a) { return a.x == g.x + 50 && a.y == g.y + 200; }, 3s));
    closeAndWait(mon, w);
}

// The outline goes with the button, however short the drag: a press, a few quick moves and the
// release, of the frame as of a splitter bar.
TEST_F(Behaviour, TheDragOutlineGoesWithTheButton) {
    struct Drag {
        const char* what;
        int fromX;  // where the press is, from the frame's left edge
        int moves;
    };
    // The bar between the CPU and traffic panes: border 3, then 109 pixels of CPU pane.
    const int bar = 3 + 109 + 1;
    const Drag drags[] = {
        {"frame, one move", 20, 1},  {"frame, two moves", 20, 2},  {"frame, five moves", 20, 5},
        {"bar, one move", bar, 1},   {"bar, two moves", bar, 2},   {"bar, five moves", bar, 5},
    };
    auto dir = x11test::testFolder("outline-goes");
    prepareUndockedProfile(dir);
    if (HasFatalFailure()) return;
    for (const Drag& drag : drags) {
        SCOPED_TRACE(drag.what);
        setInt(dir / "tarvex-monitor.ini", "iSplit1", 50);
        x11test::Monitor mon(dir);
        Window w = startAndFind(mon);
        ASSERT_NE(w, 0u);
        x11test::Geometry g = x11test::geometryOf(d, w);
        int x = g.x + drag.fromX;
        dragWithButton1(w, x, g.y + 12, 3, drag.fromX == bar ? 0 : 3, drag.moves);
        if (drag.fromX != bar) {
            // The frame moves once the drag is over and its outline has been taken away.
            int by = 3 * drag.moves;
            EXPECT_TRUE(x11test::waitForGeometry(
                d, w, [&](const x11test::Geometry& a) { return a.x == g.x + by && a.y == g.y + by; }, 3s))
                << "the drag moved the frame";
        }
        EXPECT_TRUE(x11test::waitUntil("the outline to go", [&] { return outlineStrips().empty(); }))
            << "the outline stayed on the screen after the button";
        // Nor does it come back once the monitor has taken in all that followed the release.
        EXPECT_TRUE(x11test::waitUntilHandled(d, w));
        EXPECT_EQ(outlineStrips().size(), 0u) << "the outline came back after the button";
        closeAndWait(mon, w);
        if (drag.fromX == bar) {
            EXPECT_EQ(readFile(dir / "tarvex-monitor.ini").find("iSplit1 = int32 50\n"), std::string::npos)
                << "the drag moved the bar";
        }
    }
}

// On a dense screen (Xft.dpi 192) the pane text doubles, so a first start opens the frame twice
// as large, against the top, and the popup menu grows with it.
TEST_F(Behaviour, AFirstStartOnADenseScreenScalesTheFrameAndTheMenu) {
    x11test::PrivateDisplay x;
    ASSERT_NE(x.display(), nullptr);
    Display* xd = x.display();
    auto menuHeight = [&](Window w) {
        unsigned height = 0;
        if (Window menu = x11test::openMenu(xd, w)) height = x11test::geometryOf(xd, menu).h;
        x11test::key(xd, XK_Escape);
        EXPECT_TRUE(x11test::waitForNoMenu(xd));
        return height;
    };
    unsigned heights[2] = {};
    for (int dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        std::string db = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(xd, DefaultRootWindow(xd), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(db.data()), static_cast<int>(db.size()));
        XFlush(xd);
        x11test::Monitor mon(x11test::testFolder(dpi == 96 ? "dpi96" : "dpi192"));
        ASSERT_TRUE(mon.start(x.name()));
        Window w = x11test::waitForWindow(xd, "Tarvex Monitor", 10s);
        ASSERT_NE(w, 0u);
        x11test::Geometry g;
        unsigned wantW = 318u * static_cast<unsigned>(dpi) / 96, wantH = 26u * static_cast<unsigned>(dpi) / 96;
        EXPECT_TRUE(x11test::waitForGeometry(
            xd, w, [&](const x11test::Geometry& a) { return a.w == wantW && a.h == wantH && a.y == 0; }, 3s, &g))
            << g.x << "," << g.y << " " << g.w << "x" << g.h;
        heights[dpi == 192] = menuHeight(w);
        x11test::sendDelete(xd, w);
        ASSERT_TRUE(mon.wait(10s).has_value());
    }
    ASSERT_GT(heights[0], 0u) << "no menu seen";
    EXPECT_GE(heights[1] * 10, heights[0] * 17) << heights[0] << " then " << heights[1];
}

// A session manager that ends the session waits a moment, then kills: the end must come within a
// second, settings saved, also while the mail check waits for a server that delays its answer
// to a wrong password.
TEST_F(Behaviour, ATerminationSignalEndsAtOnceDuringASlowMailCheck) {
    std::atomic<bool> release{false};
    std::atomic<bool> passwordSent{false};
    Pop3TestServer server([&](Pop3TestServer::Link& link) {
        link.send("+OK ready\r\n");
        link.answer("+OK\r\n");
        std::string line;
        if (!link.readLine(line)) return;
        passwordSent = true;
        for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(10ms);
        link.send("-ERR invalid password\r\n");
    });
    ASSERT_TRUE(server.bound());
    auto dir = x11test::testFolder("slow-mail");
    prepareUndockedProfile(dir);
    if (HasFatalFailure()) return;
    auto profile = dir / "tarvex-monitor.ini";
    setInt(profile, "iMailEnabled", 1);
    setString(profile, "cMailServ", "127.0.0.1");
    setString(profile, "cMailPort", server.port());
    x11test::Monitor mon(dir);
    Window w = startAndFind(mon);
    ASSERT_NE(w, 0u);
    XMoveWindow(d, w, 321, 123);
    XFlush(d);
    ASSERT_TRUE(x11test::waitForGeometry(d, w, [](const x11test::Geometry& g) { return g.x == 321; }, 5s));
    ASSERT_TRUE(x11test::waitUntil("the mail check to send the password", [&] { return passwordSent.load(); }));
    // The check reads the answer right after sending: nothing outside the process shows it
    // waiting in that read, so a moment passes for it to get there.
    x11test::pause(200ms);
    auto start = std::chrono::steady_clock::now();
    ::kill(mon.pid(), SIGTERM);
    auto status = mon.wait(5s);
    auto took = std::chrono::steady_clock::now() - start;
    release = true;
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_LT(took, 1s);
    EXPECT_NE(readFile(profile).find("iStartX = int32 321\n"), std::string::npos);
}

// What the screen shows is what the meters painted: the default scheme's pale gray ground with
// black text, on the X server's own copy of the window, whether the pixels go through shared
// memory or, with a server that has no shared memory extension, over the socket.
TEST_F(Behaviour, TheScreenShowsThePaintedMeters) {
    for (bool shm : {true, false}) {
        SCOPED_TRACE(shm ? "shared memory" : "socket");
        x11test::PrivateDisplay x(shm ? std::vector<std::string>{} : std::vector<std::string>{"-extension", "MIT-SHM"});
        ASSERT_NE(x.display(), nullptr);
        Display* xd = x.display();
        x11test::Monitor mon(x11test::testFolder(shm ? "pixels-shm" : "pixels-socket"));
        ASSERT_TRUE(mon.start(x.name()));
        Window w = x11test::waitForWindow(xd, "Tarvex Monitor", 10s);
        ASSERT_NE(w, 0u);
        long ground = 0, black = 0, total = 0;
        // Every pane painted: the ground, and text in it.
        EXPECT_TRUE(x11test::waitUntil("the meters to show", [&] {
            x11test::Geometry g = x11test::geometryOf(xd, w);
            XImage* img = XGetImage(xd, w, 0, 0, g.w, g.h, AllPlanes, ZPixmap);
            if (!img) return false;
            ground = black = 0;
            total = static_cast<long>(g.w) * static_cast<long>(g.h);
            for (unsigned y = 0; y < g.h; ++y)
                for (unsigned x0 = 0; x0 < g.w; ++x0) {
                    unsigned long p = XGetPixel(img, static_cast<int>(x0), static_cast<int>(y)) & 0xFFFFFF;
                    ground += p == 0xCCCCCC;
                    black += p == 0;
                }
            XDestroyImage(img);
            return ground > total / 3 && black > 20;
        }));
        EXPECT_GT(ground, total / 3) << "pale gray pixels: " << ground << " of " << total;
        EXPECT_GT(black, 20) << "no text drawn";
        x11test::sendDelete(xd, w);
        ASSERT_TRUE(mon.wait(10s).has_value());
    }
}

TEST_F(Behaviour, FirstStartShowsTheFrameAgainstTheTopAndClosesCleanly) {
    x11test::Monitor mon(x11test::testFolder("first-start"));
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
    x11test::Monitor mon(x11test::testFolder("idle"));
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
    ASSERT_TRUE(x11test::waitUntil("the private X server to start", [&] { return (wd = XOpenDisplay(disp.c_str())); }));
    x11test::Child wm({"openbox"}, disp);
    ASSERT_TRUE(x11test::waitForWindowManager(wd)) << "the window manager did not start";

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
    auto managed = [&](Window win) {
        return x11test::waitUntil("the window manager to take window " + std::to_string(win) + " on", [&] {
            auto order = x11test::managedStacking(wd);
            return std::find(order.begin(), order.end(), win) != order.end();
        });
    };
    Window bar = topLevel("WarpCenter", 0, 400, 1280, 26);

    x11test::Monitor mon(x11test::testFolder("wm"));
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
    ASSERT_TRUE(managed(other));
    XRaiseWindow(wd, bar);
    XFlush(wd);
    auto directlyAboveBar = [&] {
        auto order = x11test::managedStacking(wd);
        auto ib = std::find(order.begin(), order.end(), bar);
        auto im = std::find(order.begin(), order.end(), w);
        return ib != order.end() && im != order.end() && im == ib + 1;
    };
    EXPECT_TRUE(x11test::waitUntil("the monitor to stack itself directly above the bar", directlyAboveBar));
    x11test::sendDelete(wd, w);
    auto status = mon.wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    XDestroyWindow(wd, other);
    XDestroyWindow(wd, bar);
    XCloseDisplay(wd);
}

}  // namespace
