// Runs the real monitor on the test display and looks at its windows through Xlib.
#pragma once

// Before Xlib: its macros (None, Bool) would clash with gtest's names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace x11test {

// Windows come and go while a test looks at them (menus, frames a window manager makes and
// unmakes): a request about one that has just gone fails with BadWindow, which Xlib's default
// handler turns into exit() of the whole test program, whose children (the monitor, the window
// manager, the X server) then hold its output open until the run's time limit. The tests pass
// such errors over; each request's own result says what it found.
inline const bool kXErrorsPassedOver = [] {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    return true;
}();

// How long a test waits for what it awaits: long enough for a loaded machine or a sanitized
// build, so that only something that never comes runs into it.
inline constexpr std::chrono::milliseconds kWaitLimit{10000};

// Polls until ok() holds; a failure naming what was awaited after the time-out.
template <class F>
::testing::AssertionResult waitUntil(const std::string& what, F ok, std::chrono::milliseconds limit = kWaitLimit) {
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (ok()) return ::testing::AssertionSuccess();
        auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= limit)
            return ::testing::AssertionFailure()
                   << "waited " << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                   << " ms for " << what;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A test on the display scripts/test started: its connection opened in SetUp (skipped without a
// display) and closed in TearDown.
struct DisplayTest : ::testing::Test {
    Display* d = nullptr;
    void SetUp() override {
        const char* disp = std::getenv("DISPLAY");
        if (!disp || !*disp) GTEST_SKIP() << "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
        ASSERT_TRUE(waitUntil("the display " + std::string(disp) + " to open",
                              [&] { return (d = XOpenDisplay(disp)) != nullptr; }));
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
        d = nullptr;
    }
};

struct Geometry {
    int x = 0, y = 0;  // X11 coordinates: top left of the screen
    unsigned w = 0, h = 0;
};

inline std::string windowName(Display* d, Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

inline void collect(Display* d, Window w, std::vector<Window>& out) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return;
    for (unsigned i = 0; i < n; ++i) {
        out.push_back(kids[i]);
        collect(d, kids[i], out);
    }
    if (kids) XFree(kids);
}

inline Window findByName(Display* d, const std::string& name) {
    std::vector<Window> all;
    collect(d, DefaultRootWindow(d), all);
    for (Window w : all) {
        XWindowAttributes a;
        if (windowName(d, w) == name && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    return 0;
}

inline Geometry geometryOf(Display* d, Window w) {
    Geometry g;
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &g.x, &g.y, &child);
    g.w = static_cast<unsigned>(a.width);
    g.h = static_cast<unsigned>(a.height);
    return g;
}

// A folder for one use within this test process's own folder under the system's temporary
// folder: empty when returned, and removed with everything in it when the process ends.
inline std::filesystem::path testFolder(const std::string& name) {
    static const struct Root {
        std::filesystem::path path = std::filesystem::temp_directory_path() / ("tarvex-x11-" + std::to_string(getpid()));
        ~Root() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } root;
    auto p = root.path / name;
    std::filesystem::remove_all(p);
    return p;
}

// Waits until the part of the window on the screen shows at least `atLeast` pixels of the
// colour rgb: until the monitor, which moves its window to its place right after mapping it,
// has painted it, so a move made now is not undone by that late placement. False at once when
// none of the window is on the screen.
inline bool waitForPixels(Display* d, Window w, unsigned long rgb, std::chrono::milliseconds limit,
                          size_t atLeast = 100) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        XWindowAttributes a;
        Window child;
        int x = 0, y = 0;
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable &&
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
            // Read from the root: a window partly off the screen cannot be read itself.
            int x0 = std::max(x, 0), y0 = std::max(y, 0);
            int x1 = std::min(x + a.width, DisplayWidth(d, DefaultScreen(d)));
            int y1 = std::min(y + a.height, DisplayHeight(d, DefaultScreen(d)));
            if (x1 <= x0 || y1 <= y0) return false;
            if (XImage* img = XGetImage(d, DefaultRootWindow(d), x0, y0, static_cast<unsigned>(x1 - x0),
                                        static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap)) {
                size_t n = 0;
                for (int j = 0; j < y1 - y0; ++j)
                    for (int i = 0; i < x1 - x0; ++i) n += (XGetPixel(img, i, j) & 0xFFFFFF) == rgb;
                XDestroyImage(img);
                if (n >= atLeast) return true;
            }
        }
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// One pixel of a window as the server holds it; nothing when that part cannot be read (off the
// screen, unmapped, gone).
inline std::optional<unsigned long> windowPixel(Display* d, Window w, int x, int y) {
    auto before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XImage* img = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    XSetErrorHandler(before);
    if (!img) return std::nullopt;
    unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
}

// A round trip through the program that owns the window: waits until it has taken in all that
// this connection sent before (pointer, keys, requests, changed properties). A pixel of the
// window is painted over in a colour it does not have, and an exposure of that pixel is sent
// behind everything else; the program reads its events in order, and paints an exposed part
// again only once its queue has run dry, so the pixel's own colour back means all that came
// before has been handled. The pixel is the top left one of the part on the screen: the
// frame's border, which the meters' updates leave alone.
inline ::testing::AssertionResult waitUntilHandled(Display* d, Window w, std::chrono::milliseconds limit = kWaitLimit) {
    XSync(d, False);
    XWindowAttributes a;
    Window child;
    int rx = 0, ry = 0;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable ||
        !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child))
        return ::testing::AssertionFailure() << "window " << w << " is not shown: no round trip through it";
    const int x = std::max(0, -rx), y = std::max(0, -ry);
    auto was = windowPixel(d, w, x, y);
    if (!was) return ::testing::AssertionFailure() << "window " << w << " is off the screen: no round trip through it";
    const unsigned long mask = a.depth >= 32 ? 0xFFFFFFFFul : (1ul << a.depth) - 1;
    const unsigned long marker = ~*was & mask;
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetForeground(d, gc, marker);
    XFillRectangle(d, w, gc, x, y, 1, 1);
    XFreeGC(d, gc);
    XEvent ev{};
    ev.xexpose.type = Expose;
    ev.xexpose.window = w;
    ev.xexpose.x = x;
    ev.xexpose.y = y;
    ev.xexpose.width = 1;
    ev.xexpose.height = 1;
    XSendEvent(d, w, False, ExposureMask, &ev);
    XSync(d, False);
    return waitUntil("window " + std::to_string(w) + " to repaint an exposed pixel: its program handling what came before",
                     [&] {
                         auto now = windowPixel(d, w, x, y);
                         return now && *now != marker;
                     },
                     limit);
}

// The monitor started from a copy of the executable in a folder of its own, so its profile
// lives there and nothing of one test leaks into the next.
class Monitor {
public:
    explicit Monitor(const std::filesystem::path& dir) : dir_(dir) {
        std::filesystem::create_directories(dir_);
        exe_ = dir_ / "tarvex-monitor";
        // A second run in the same folder uses the copy already there: writing over an
        // executable that has only just ended can still find it busy.
        if (!std::filesystem::exists(exe_)) std::filesystem::copy_file(TARVEX_BINARY_DIR "/tarvex-monitor", exe_);
    }
    ~Monitor() { kill(); }

    // Arguments for the next start (--profile FILE, say), and a file that takes its stderr.
    void setArguments(std::vector<std::string> args) { args_ = std::move(args); }
    void setErrorFile(const std::filesystem::path& path) { errorFile_ = path; }

    // Starts the monitor, on another display than the tests' when one is given.
    bool start(const std::string& display = "") {
        std::string path = exe_.string();
        std::vector<char*> argv{path.data()};
        for (auto& a : args_) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (display.empty() || std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        if (!errorFile_.empty())
            posix_spawn_file_actions_addopen(&fa, 2, errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        bool ok = posix_spawn(&pid_, path.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0;
        posix_spawn_file_actions_destroy(&fa);
        return ok;
    }
    // Waits for the process to end; its exit status, or nothing after the time-out.
    std::optional<int> wait(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
            int st = 0;
            pid_t r = waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                pid_ = 0;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }
    const std::filesystem::path& dir() const { return dir_; }
    pid_t pid() const { return pid_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path exe_;
    std::vector<std::string> args_;
    std::filesystem::path errorFile_;
    pid_t pid_ = 0;
};

// Polls until the window named name is mapped; 0 after the time-out.
inline Window waitForWindow(Display* d, const std::string& name, std::chrono::milliseconds limit) {
    Window w = 0;
    return waitUntil("the window \"" + name + "\"", [&] { return (w = findByName(d, name)) != 0; }, limit) ? w : 0;
}

// Asks the window to close the way a window manager does.
inline void sendDelete(Display* d, Window w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &ev);
    XFlush(d);
}

// The text a selection (PRIMARY, CLIPBOARD) holds, asked of its owner as a program that pastes
// asks it; empty when nobody holds it.
inline std::string selectionText(Display* d, Atom selection) {
    if (!XGetSelectionOwner(d, selection)) return "";
    Window me = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    Atom prop = XInternAtom(d, "TARVEX_TEST_PASTE", False);
    XConvertSelection(d, selection, XInternAtom(d, "UTF8_STRING", False), prop, me, CurrentTime);
    XFlush(d);
    std::string out;
    XEvent ev;
    if (waitUntil("the selection's owner to answer", [&] { return XCheckTypedWindowEvent(d, me, SelectionNotify, &ev); },
                  std::chrono::milliseconds(2000)) &&
        ev.xselection.property != None) {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, me, prop, 0, 4096, True, AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
            data)
            out.assign(reinterpret_cast<char*>(data), n);
        if (data) XFree(data);
    }
    XDestroyWindow(d, me);
    return out;
}

// Starts the monitor on the test display and finds its frame; 0 when it never appeared.
inline Window startAndFind(Display* d, Monitor& mon) {
    EXPECT_TRUE(mon.start());
    return waitForWindow(d, "Tarvex Monitor", std::chrono::seconds(10));
}

// Closes the monitor's window as a window manager does and expects a normal end.
inline void closeAndWait(Display* d, Monitor& mon, Window w) {
    sendDelete(d, w);
    auto status = mon.wait(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "the monitor did not end";
    EXPECT_EQ(*status, 0);
}

// A program of the test's own (an X server, a window manager), ended with the test.
class Child {
public:
    Child(std::vector<std::string> args, const std::string& display = "") {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // A program that does not end on SIGTERM within five seconds (fluxbox, now and then)
        // is killed.
        for (int i = 0; i < 100; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Ends the program now with the signal and waits for it.
    void stop(int sig) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
};

// A free display number for a private X server.
// TARVEX_DISPLAY_BASE (which also moves the test display) moves the search to base + 10.
inline std::string freeDisplay() {
    const char* base = std::getenv("TARVEX_DISPLAY_BASE");
    int first = base ? std::atoi(base) + 10 : 200;
    for (int n = first; n < first + 60; ++n) {
        std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        if (!std::filesystem::exists(lock) && !std::filesystem::exists(sock)) return ":" + std::to_string(n);
    }
    return "";
}

// Waits for a window manager to take over the display; false if none does.
inline bool waitForWindowManager(Display* d) {
    Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    return waitUntil("a window manager to take over the display", [&] {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        bool managed = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                                          &after, &data) == Success && n == 1;
        if (data) XFree(data);
        return managed;
    });
}

// An X server of a test's own, with a connection to it: for tests that end the server or want a
// window manager the other tests do not have.
class PrivateDisplay {
public:
    // extra: further server options, e.g. {"-extension", "MIT-SHM"} for a server without it;
    // screen: the screen's width, height and depth.
    explicit PrivateDisplay(const std::vector<std::string>& extra = {}, const std::string& screen = "1280x800x24")
        : name_(freeDisplay()) {
        if (name_.empty()) return;
        std::vector<std::string> args{"Xvfb", name_, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), extra.begin(), extra.end());
        server_ = std::make_unique<Child>(args);
        waitUntil("the private X server " + name_ + " to start", [&] { return (d_ = XOpenDisplay(name_.c_str())) != nullptr; });
    }
    ~PrivateDisplay() {
        if (d_) XCloseDisplay(d_);
        wm_.reset();
        server_.reset();
        cleanUp();
    }
    Display* display() const { return d_; }
    const std::string& name() const { return name_; }
    // Ends the X server with the signal, as a logout or a crash does.
    void stopServer(int sig) {
        if (d_) {
            // Our connection goes with the server; Xlib must not exit the test for it.
            XSetIOErrorHandler([](Display*) { return 0; });
            // Not closed: the server is gone, and closing would write to it. Kept reachable, so
            // the leak check of the sanitized suite does not count it.
            static auto* lost = new std::vector<Display*>;
            lost->push_back(d_);
            d_ = nullptr;
        }
        if (server_) server_->stop(sig);
        cleanUp();
    }
    // Starts a window manager on the display and waits until it has taken over; false if not.
    bool startWindowManager(const char* program = "openbox") {
        wm_ = std::make_unique<Child>(std::vector<std::string>{program}, name_);
        return waitForWindowManager(d_);
    }

private:
    void cleanUp() {
        // A server killed outright leaves its lock and socket behind.
        if (name_.empty()) return;
        std::error_code ec;
        std::filesystem::remove("/tmp/.X" + name_.substr(1) + "-lock", ec);
        std::filesystem::remove("/tmp/.X11-unix/X" + name_.substr(1), ec);
    }
    std::string name_;
    std::unique_ptr<Child> server_;
    std::unique_ptr<Child> wm_;
    Display* d_ = nullptr;
};

// The stacking order the window manager publishes, bottom first.
inline std::vector<Window> managedStacking(Display* d) {
    std::vector<Window> out;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), 0, 1024, False,
                           XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data) {
        auto* ids = reinterpret_cast<unsigned long*>(data);
        out.assign(ids, ids + n);
    }
    if (data) XFree(data);
    return out;
}

}  // namespace x11test

#include <X11/extensions/XTest.h>

namespace x11test {

// Pointer and keyboard input as a user gives it, through the XTest extension.
inline void movePointer(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
}
inline void button(Display* d, unsigned b, bool down) {
    XTestFakeButtonEvent(d, b, down ? True : False, CurrentTime);
    XFlush(d);
}
inline void key(Display* d, KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XFlush(d);
}
inline void pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// The monitor's timer ticks every 250 ms, and no event outside shows that a tick has passed: a
// check that the timer leaves something alone lets this many ticks pass first, and no more.
inline void letTimerTicksPass(int ticks) { pause(std::chrono::milliseconds(250 * ticks + 50)); }

// The popup menus on the screen now, topmost last: mapped override-redirect top-levels larger
// than a strip of the drag outline or a tooltip's line. Those in except are left out.
inline std::vector<Window> shownMenus(Display* d, const std::vector<Window>& except = {}) {
    std::vector<Window> out;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    // A menu listed may be gone the moment after: its error is no failure of the test.
    XSync(d, False);
    auto before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (std::find(except.begin(), except.end(), kids[i]) == except.end() &&
                XGetWindowAttributes(d, kids[i], &a) && a.override_redirect && a.map_state == IsViewable &&
                a.width > 20 && a.height > 20)
                out.push_back(kids[i]);
        }
    }
    if (kids) XFree(kids);
    XSync(d, False);
    XSetErrorHandler(before);
    return out;
}

// Waits until `count` popup menus are shown (a menu and its submenu: 2); the topmost, or 0.
inline Window waitForMenus(Display* d, size_t count, const std::vector<Window>& except = {},
                           std::chrono::milliseconds limit = kWaitLimit) {
    std::vector<Window> menus;
    bool shown = waitUntil(std::to_string(count) + " popup menu(s)", [&] {
        menus = shownMenus(d, except);
        return menus.size() == count;
    }, limit);
    return shown && !menus.empty() ? menus.back() : 0;
}

// Right-clicks into the window near its top left corner, as a user opens the monitor's menu, and
// waits for the menu: its window, or 0 when none opened.
// Override-redirect windows shown before (a window manager's own, as fluxbox has) are no menus of
// the monitor's: they are added to except.
inline Window openMenu(Display* d, Window w, std::chrono::milliseconds limit = kWaitLimit,
                       std::vector<Window>* except = nullptr) {
    // A monitor just started puts its frame in place right after mapping it: the click aims at
    // where the frame is once the monitor has got through its start.
    if (!waitUntilHandled(d, w, limit)) return 0;
    std::vector<Window> others = shownMenus(d, {w});
    others.push_back(w);
    if (except) *except = others;
    Geometry g = geometryOf(d, w);
    movePointer(d, g.x + 20, g.y + static_cast<int>(std::min(g.h / 2, 10u)));
    button(d, 3, true);
    button(d, 3, false);
    return waitForMenus(d, 1, others, limit);
}

// Presses the key (with the modifiers held around it) and waits until the window's program has
// handled it, as a user sees what a key did before the next: a key the toolkit's widget takes at
// once must not overtake one before it that the dialog manager moves the focus with.
inline ::testing::AssertionResult keyAndWait(Display* d, Window w, KeySym sym, const std::vector<KeySym>& mods = {}) {
    for (KeySym m : mods) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), True, CurrentTime);
    key(d, sym);
    for (auto m = mods.rbegin(); m != mods.rend(); ++m) XTestFakeKeyEvent(d, XKeysymToKeycode(d, *m), False, CurrentTime);
    XFlush(d);
    return waitUntilHandled(d, w);
}

// Opens the monitor's menu and chooses with the keys (a letter a choice; each but the last opens a
// submenu, which is awaited before the next key), then waits for the window named title that the
// choice opens, until it has been drawn. The window, or 0.
inline Window openFromMenu(Display* d, Window monitor, const std::vector<KeySym>& keys, const std::string& title) {
    std::vector<Window> others;
    if (!openMenu(d, monitor, kWaitLimit, &others)) return 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        key(d, keys[i]);
        if (i + 1 < keys.size() && !waitForMenus(d, i + 2, others)) return 0;
    }
    Window w = waitForWindow(d, title, kWaitLimit);
    if (w && !waitUntilHandled(d, w)) return 0;
    return w;
}

// Waits until no popup menu is shown.
inline ::testing::AssertionResult waitForNoMenu(Display* d, std::chrono::milliseconds limit = kWaitLimit) {
    return waitUntil("the popup menus to close", [&] { return shownMenus(d).empty(); }, limit);
}

// Polls a condition on the window's geometry.
template <class F>
bool waitForGeometry(Display* d, Window w, F ok, std::chrono::milliseconds limit, Geometry* last = nullptr) {
    auto end = std::chrono::steady_clock::now() + limit;
    Geometry g;
    do {
        g = geometryOf(d, w);
        if (ok(g)) break;
        pause(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    if (last) *last = g;
    return ok(g);
}

}  // namespace x11test
