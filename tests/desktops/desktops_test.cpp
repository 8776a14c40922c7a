// The monitor under the window managers and panels people use, each on an X server of its own:
// floating keeps it above a window raised over it, docking puts it visibly onto the panel and
// follows the panel when it moves or restarts, and it shows on every workspace.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void setInt(const std::filesystem::path& profile, const std::string& key, int value) {
    std::string text = std::regex_replace(readFile(profile), std::regex(key + " = int32 -?[0-9]+"),
                                          key + " = int32 " + std::to_string(value));
    std::ofstream(profile) << text;
}

// Runs a short command to its end; its exit status, -1 when it could not start.
int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int st = -1;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) waitpid(pid, &st, 0);
    posix_spawn_file_actions_destroy(&fa);
    return st;
}

bool installed(const char* program) {
    std::string path = std::string("/usr/bin/") + program;
    return std::filesystem::exists(path);
}

std::vector<unsigned long> cardinals(Display* d, Window w, const char* name) {
    std::vector<unsigned long> out;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, AnyPropertyType, &type, &format, &n, &after,
                           &data) == Success &&
        data && format == 32) {
        auto* v = reinterpret_cast<unsigned long*>(data);
        out.assign(v, v + n);
    }
    if (data) XFree(data);
    return out;
}

bool hasDockType(Display* d, Window w) {
    auto types = cardinals(d, w, "_NET_WM_WINDOW_TYPE");
    Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    return std::find(types.begin(), types.end(), dock) != types.end();
}

bool viewable(Display* d, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The panel: a viewable dock window of another program spanning the screen's width; 0 if none.
Window findPanel(Display* d, Window monitor) {
    std::vector<Window> all;
    x11test::collect(d, DefaultRootWindow(d), all);
    for (Window w : all)
        if (w != monitor && hasDockType(d, w) && viewable(d, w) &&
            x11test::geometryOf(d, w).w == static_cast<unsigned>(DisplayWidth(d, DefaultScreen(d))))
            return w;
    return 0;
}

Window waitForPanel(Display* d, Window monitor, std::chrono::milliseconds limit, Window other = 0) {
    Window p = 0;
    bool found = x11test::waitUntil("the panel", [&] {
        p = findPanel(d, monitor);
        return p && p != other;
    }, limit);
    return found ? p : 0;
}

// Whether the window manager lists the window among those it manages.
bool managed(Display* d, Window w) {
    auto clients = cardinals(d, DefaultRootWindow(d), "_NET_CLIENT_LIST");
    return std::find(clients.begin(), clients.end(), w) != clients.end();
}

void clientMessage(Display* d, Window w, const char* type, long l0, long l1 = 0) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, type, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    XFlush(d);
}

// Where the default settings dock the frame on a panel of that place (any height but 22).
bool dockedOn(const x11test::Geometry& m, const x11test::Geometry& p) {
    return m.x == p.x + 78 && m.y == p.y && m.w == 317 && m.h == p.h;
}

struct Desktop {
    const char* name;
    std::vector<std::string> wm;
    // The panel moves from the bottom to the top: tint2 reads its new place on SIGUSR1 (making
    // a new window), xfce4-panel takes it from its settings.
    bool tint2;
};

class Desktops : public ::testing::TestWithParam<Desktop> {};

TEST_P(Desktops, FloatsDocksAndShowsOnEveryWorkspace) {
    const Desktop& desk = GetParam();
    for (const std::string& p : {desk.wm[0], std::string(desk.tint2 ? "tint2" : "xfce4-panel")})
        if (!installed(p.c_str())) GTEST_SKIP() << p << " is not installed (scripts/install-deps test)";
    if (!desk.tint2 && !installed("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    auto home = x11test::testFolder(std::string("home-") + desk.name);
    std::filesystem::create_directories(home);
    // The panels keep their settings in a home of the test's own.
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("HOME", home.c_str(), 1);

    x11test::PrivateDisplay x;
    Display* d = x.display();
    ASSERT_NE(d, nullptr);
    // Windows of the panels come and go while they are looked at.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::unique_ptr<x11test::Child> bus;
    if (!desk.tint2) {
        // xfwm4 and xfce4-panel talk over a session bus: a private one, ended with the test.
        std::string address = (home / "bus").string();
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + address).c_str(), 1);
        bus = std::make_unique<x11test::Child>(std::vector<std::string>{"dbus-daemon", "--session", "--nofork",
                                                                        "--address=unix:path=" + address},
                                               x.name());
        EXPECT_TRUE(x11test::waitUntil("the session bus", [&] { return std::filesystem::exists(address); }));
    }
    x11test::Child wm(desk.wm, x.name());
    ASSERT_TRUE(x11test::waitForWindowManager(d)) << desk.wm[0] << " did not start";

    auto rc = home / "tint2rc";
    auto writeTint2 = [&](const char* position, int height) {
        std::string text = readFile("/etc/xdg/tint2/tint2rc");
        text = std::regex_replace(text, std::regex("panel_position = [^\n]*"), std::string("panel_position = ") + position);
        text = std::regex_replace(text, std::regex("panel_size = [^\n]*"), "panel_size = 100% " + std::to_string(height));
        std::ofstream(rc) << text;
    };
    if (desk.tint2) writeTint2("bottom center horizontal", 30);
    std::unique_ptr<x11test::Child> panelProgram =
        desk.tint2 ? std::make_unique<x11test::Child>(std::vector<std::string>{"tint2", "-c", rc.string()}, x.name())
                   : std::make_unique<x11test::Child>(std::vector<std::string>{"xfce4-panel"}, x.name());
    Window panel = waitForPanel(d, 0, 20s);
    ASSERT_NE(panel, 0u) << "the panel did not appear";
    // Waits until the panel is at the top or at the bottom with that height.
    x11test::Geometry p;
    auto waitForPanelAt = [&](bool top, unsigned height) {
        return x11test::waitUntil(std::string("the panel at the ") + (top ? "top" : "bottom"), [&] {
            if (Window now = findPanel(d, 0)) {
                panel = now;
                p = x11test::geometryOf(d, panel);
                int screenH = DisplayHeight(d, DefaultScreen(d));
                // xfce4-panel's window is a pixel taller than its size.
                if ((top ? p.y == 0 : p.y + static_cast<int>(p.h) == screenH) && (p.h == height || p.h == height + 1))
                    return true;
            }
            return false;
        });
    };
    if (!desk.tint2) {
        // Xfce's first panel is at the top; moved to the bottom, as tint2's starts.
        run({"xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/position", "-s", "p=8;x=640;y=790"});
        run({"xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/size", "-s", "30"});
    }
    ASSERT_TRUE(waitForPanelAt(false, 30)) << "the panel is not at the bottom: " << p.y << " " << p.h;

    x11test::Monitor mon(x11test::testFolder(std::string("monitor-") + desk.name));
    ASSERT_TRUE(mon.start(x.name()));
    Window w = x11test::waitForWindow(d, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u);

    // Docked onto the panel at the bottom, and seen there: the monitor's pale gray shows.
    x11test::Geometry g;
    EXPECT_TRUE(x11test::waitForGeometry(d, w, [&](const x11test::Geometry& m) { return dockedOn(m, p); }, 5s, &g))
        << "panel " << p.x << "," << p.y << " " << p.w << "x" << p.h << "; monitor " << g.x << "," << g.y << " " << g.w
        << "x" << g.h;
    EXPECT_TRUE(hasDockType(d, w));
    EXPECT_TRUE(x11test::waitForPixels(d, w, 0xCCCCCC, 5s, 2000)) << "the docked monitor is hidden";

    // On every workspace: still shown on the second one. A window of the first workspace only
    // goes from the screen with the switch: once it has, the switch is done.
    auto desktop = cardinals(d, w, "_NET_WM_DESKTOP");
    ASSERT_EQ(desktop.size(), 1u);
    EXPECT_EQ(static_cast<uint32_t>(desktop[0]), 0xFFFFFFFFu);
    Window firstOnly = XCreateSimpleWindow(d, DefaultRootWindow(d), 500, 300, 100, 100, 0, 0, 0x336699);
    XStoreName(d, firstOnly, "First workspace");
    XMapWindow(d, firstOnly);
    XFlush(d);
    EXPECT_TRUE(x11test::waitUntil("the window manager to take a window on",
                                   [&] { return managed(d, firstOnly) && viewable(d, firstOnly); }));
    clientMessage(d, DefaultRootWindow(d), "_NET_CURRENT_DESKTOP", 1, CurrentTime);
    EXPECT_TRUE(x11test::waitUntil("the window manager to change the workspace", [&] {
        auto now = cardinals(d, DefaultRootWindow(d), "_NET_CURRENT_DESKTOP");
        return now.size() == 1 && now[0] == 1 && !viewable(d, firstOnly);
    }));
    EXPECT_TRUE(viewable(d, w)) << "the monitor is gone on the second workspace";
    clientMessage(d, DefaultRootWindow(d), "_NET_CURRENT_DESKTOP", 0, CurrentTime);
    XDestroyWindow(d, firstOnly);
    XFlush(d);

    // The panel goes to the top, 26 pixels high: the monitor follows.
    if (desk.tint2) {
        writeTint2("top center horizontal", 26);
        kill(panelProgram->pid(), SIGUSR1);
    } else {
        run({"xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/position", "-s", "p=6;x=0;y=0"});
        run({"xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/size", "-s", "26"});
    }
    ASSERT_TRUE(waitForPanelAt(true, 26)) << "the panel did not move to the top: " << p.y << " " << p.h;
    EXPECT_TRUE(x11test::waitForGeometry(d, w, [&](const x11test::Geometry& m) { return dockedOn(m, p); }, 5s, &g))
        << "panel " << p.x << "," << p.y << " " << p.w << "x" << p.h << "; monitor " << g.x << "," << g.y << " " << g.w
        << "x" << g.h;
    EXPECT_TRUE(x11test::waitForPixels(d, w, 0xCCCCCC, 5s, 2000)) << "the docked monitor is hidden";
    x11test::closeAndWait(d, mon, w);

    // Floating, not docking: a window raised over the monitor stays below it.
    auto profile = mon.dir() / "tarvex-monitor.ini";
    setInt(profile, "iAttach", 0);
    setInt(profile, "iStartX", 300);
    setInt(profile, "iStartY", 400);
    x11test::Monitor again(mon.dir());
    ASSERT_TRUE(again.start(x.name()));
    w = x11test::waitForWindow(d, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(x11test::waitForPixels(d, w, 0xCCCCCC, 5s, 2000));
    EXPECT_FALSE(hasDockType(d, w)) << "a frame that does not dock is a normal window";
    x11test::Geometry m = x11test::geometryOf(d, w);
    Window other = XCreateSimpleWindow(d, DefaultRootWindow(d), m.x - 50, m.y - 50, m.w + 100, m.h + 100, 0, 0, 0x3366AA);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = m.x - 50;
    hints.y = m.y - 50;
    hints.width = static_cast<int>(m.w + 100);
    hints.height = static_cast<int>(m.h + 100);
    XSetWMNormalHints(d, other, &hints);
    XStoreName(d, other, "Editor");
    XMapRaised(d, other);
    XFlush(d);
    EXPECT_TRUE(x11test::waitUntil("the window manager to take the window on",
                                   [&] { return managed(d, other) && viewable(d, other); }));
    // Raised as a click on it would: activated and put on top.
    clientMessage(d, other, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
    XRaiseWindow(d, other);
    XFlush(d);
    // Every look for a second finds the monitor seen above it (not every window manager keeps
    // its published stacking in the order it shows).
    int hidden = 0;
    for (int i = 0; i < 10; ++i) {
        x11test::pause(100ms);
        hidden += !x11test::waitForPixels(d, w, 0xCCCCCC, 0ms, 2000);
    }
    EXPECT_EQ(hidden, 0) << "the raised window covered the monitor";
    XDestroyWindow(d, other);
    XFlush(d);
    x11test::closeAndWait(d, again, w);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, Desktops,
    ::testing::Values(Desktop{"openbox_tint2", {"openbox"}, true}, Desktop{"fluxbox_tint2", {"fluxbox"}, true},
                      Desktop{"xfwm4_xfce4panel", {"xfwm4", "--compositor=off"}, false}),
    [](const ::testing::TestParamInfo<Desktop>& i) { return std::string(i.param.name); });

}  // namespace
