// The settings notebook on a real display, driven as a user drives it: the right button's menu,
// the keyboard, the window manager's close.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

namespace {

// The pixels of a window, as the screen shows them.
struct Shot {
    unsigned w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(unsigned x, unsigned y) const { return px[static_cast<size_t>(y) * w + x]; }
};

Shot grab(Display* d, Window win) {
    Shot s;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, win, &a)) return s;
    XImage* img = XGetImage(d, win, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return s;
    s.w = static_cast<unsigned>(a.width);
    s.h = static_cast<unsigned>(a.height);
    s.px.resize(static_cast<size_t>(s.w) * s.h);
    for (unsigned y = 0; y < s.h; ++y)
        for (unsigned x = 0; x < s.w; ++x) s.px[static_cast<size_t>(y) * s.w + x] = static_cast<uint32_t>(XGetPixel(img, static_cast<int>(x), static_cast<int>(y))) & 0xFFFFFF;
    XDestroyImage(img);
    return s;
}

// Writes a shot as a binary PPM, for a person to look at.
void save(const Shot& s, const std::filesystem::path& p) {
    std::ofstream f(p, std::ios::binary);
    f << "P6\n" << s.w << " " << s.h << "\n255\n";
    for (uint32_t v : s.px) {
        char rgb[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
        f.write(rgb, 3);
    }
}

// A hash of a band of rows of a shot (fractions of its height).
size_t bandHash(const Shot& s, double from, double to) {
    size_t h = 0;
    for (unsigned y = static_cast<unsigned>(s.h * from); y < static_cast<unsigned>(s.h * to); ++y)
        for (unsigned x = 0; x < s.w; ++x) h = h * 1000003u ^ s.at(x, y);
    return h;
}

struct Box {
    unsigned left = ~0u, top = ~0u, right = 0, bottom = 0;
    bool empty() const { return right < left; }
};
// Where the dark pixels (text) are.
Box darkInk(const Shot& s) {
    Box b;
    for (unsigned y = 0; y < s.h; ++y)
        for (unsigned x = 0; x < s.w; ++x) {
            uint32_t v = s.at(x, y);
            if (((v >> 16) & 0xFF) < 60 && ((v >> 8) & 0xFF) < 60 && (v & 0xFF) < 60) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    return b;
}

struct SettingsDialog : x11test::DisplayTest {
    // Right click on the monitor, then the menu's keys: "a" for About, "s" and a letter for a
    // page of the Settings submenu. Returns the dialog's window, shown and drawn.
    static Window openFromMenu(Display* dd, Window monitor, std::vector<KeySym> keys) {
        return x11test::openFromMenu(dd, monitor, keys, "Tarvex Monitor Settings");
    }
    static ::testing::AssertionResult waitGone(Display* dd, const char* name, std::chrono::milliseconds limit) {
        return x11test::waitUntil(std::string(name) + " to go from the screen", [&] { return !x11test::findByName(dd, name); },
                                  limit);
    }
    // The dialog goes from the screen before the profile is written: wait for the file, as saved
    // (it can be there a moment before, empty).
    static ::testing::AssertionResult waitForFile(const std::filesystem::path& p, std::chrono::milliseconds limit) {
        return x11test::waitUntil(p.string() + " to be written", [&] {
            std::ifstream f(p);
            std::string line;
            while (std::getline(f, line))
                if (line == "[Zelko]") return true;
            return false;
        }, limit);
    }
    static void quit(Display* dd, x11test::Monitor& mon, Window w) { x11test::closeAndWait(dd, mon, w); }
};

TEST_F(SettingsDialog, OpensFromTheMenuWithEightTabsAndTheKeyboardWorksIt) {
    x11test::Monitor mon(x11test::testFolder("settings"));
    ASSERT_TRUE(mon.start());
    Window w = x11test::waitForWindow(d, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u);
    auto ini = mon.dir() / "tarvex-monitor.ini";
    std::filesystem::remove(ini);

    Window dlg = openFromMenu(d, w, {XK_s, XK_g});
    ASSERT_NE(dlg, 0u) << "Settings, General did not open the notebook";
    // Centred on the screen.
    x11test::Geometry g = x11test::geometryOf(d, dlg);
    int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    EXPECT_NEAR(g.x + static_cast<int>(g.w) / 2, sw / 2, 2);
    EXPECT_NEAR(g.y + static_cast<int>(g.h) / 2, sh / 2, 2);

    // A click on the first tab gives the tabs the keyboard: Right walks the pages, each looking
    // its own, up to the last.
    x11test::movePointer(d, g.x + 20, g.y + 10);
    x11test::button(d, 1, true);
    x11test::button(d, 1, false);
    ASSERT_TRUE(x11test::waitUntilHandled(d, dlg));
    std::set<size_t> pages;
    pages.insert(bandHash(grab(d, dlg), 0.2, 0.85));
    for (int i = 0; i < 7; ++i) {
        x11test::key(d, XK_Right);
        ASSERT_TRUE(x11test::waitUntilHandled(d, dlg));
        pages.insert(bandHash(grab(d, dlg), 0.2, 0.85));
    }
    EXPECT_EQ(pages.size(), 8u) << "the notebook does not show eight pages";
    // The last page is About: its large title is there.
    Box ink = darkInk(grab(d, dlg));
    ASSERT_FALSE(ink.empty());

    // Tab moves the focus: from the tabs to Ok, Cancel and Apply; Space on Apply keeps the
    // dialog, Shift+Tab back to Cancel and Space closes it.
    for (int i = 0; i < 3; ++i) x11test::key(d, XK_Tab);
    x11test::key(d, XK_space);
    ASSERT_TRUE(x11test::waitUntilHandled(d, dlg));
    EXPECT_TRUE(x11test::findByName(d, "Tarvex Monitor Settings")) << "Apply closed the dialog: the focus was not on it";
    EXPECT_TRUE(std::filesystem::exists(ini) == false) << "the profile is written when the dialog closes, not before";
    KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    XTestFakeKeyEvent(d, shift, True, CurrentTime);
    x11test::key(d, XK_Tab);
    XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XFlush(d);
    x11test::key(d, XK_space);
    EXPECT_TRUE(waitGone(d, "Tarvex Monitor Settings", 3s)) << "Cancel did not close the dialog";
    EXPECT_TRUE(waitForFile(ini, 3s)) << "closing the notebook writes the profile";

    // Esc closes it, and Enter gives Ok, also with the pointer over the monitor's window.
    for (KeySym closer : {XK_Escape, XK_Return}) {
        std::filesystem::remove(ini);
        Window again = openFromMenu(d, w, {XK_a});
        ASSERT_NE(again, 0u);
        x11test::key(d, closer);
        EXPECT_TRUE(waitGone(d, "Tarvex Monitor Settings", 3s)) << "key " << closer;
        EXPECT_TRUE(waitForFile(ini, 3s)) << "key " << closer;
    }
    quit(d, mon, w);
}

// The About page on a display of 96 and one of 192 dpi: the whole dialog scales with its font and
// no text is cut by its page; the shots are left in the build folder to be looked at.
TEST_F(SettingsDialog, AboutPageScalesWithTheDisplayResolution) {
    std::string disp = x11test::freeDisplay();
    ASSERT_FALSE(disp.empty());
    x11test::Child server({"Xvfb", disp, "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(server.started());
    Display* pd = nullptr;
    ASSERT_TRUE(x11test::waitUntil("the private X server to start", [&] { return (pd = XOpenDisplay(disp.c_str())); }));
    x11test::Geometry size[2];
    int i = 0;
    for (int dpi : {96, 192}) {
        // The desktop's font resolution, as xrdb sets it.
        std::string res = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
        XChangeProperty(pd, DefaultRootWindow(pd), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(res.c_str()), static_cast<int>(res.size()));
        XSync(pd, False);
        x11test::Monitor mon(x11test::testFolder(dpi == 96 ? "about96" : "about192"));
        ASSERT_TRUE(mon.start(disp));
        Window w = x11test::waitForWindow(pd, "Tarvex Monitor", 10s);
        ASSERT_NE(w, 0u);
        Window dlg = openFromMenu(pd, w, {XK_a});
        ASSERT_NE(dlg, 0u);
        size[i] = x11test::geometryOf(pd, dlg);
        Shot s = grab(pd, dlg);
        save(s, std::filesystem::path(TARVEX_BINARY_DIR) / ("about-" + std::to_string(dpi) + "dpi.ppm"));
        // The title and the version line: dark text in the middle of the page (below the
        // tabs, above the buttons), clear of its edges, as wide as the large font makes it.
        Shot page = s;
        unsigned top = s.h / 5, bottom = s.h * 4 / 5;
        page.h = bottom - top;
        page.px.assign(s.px.begin() + static_cast<long>(top) * s.w, s.px.begin() + static_cast<long>(bottom) * s.w);
        Box ink = darkInk(page);
        ASSERT_FALSE(ink.empty());
        EXPECT_GT(ink.left, page.w / 10) << dpi;
        EXPECT_LT(ink.right, page.w - page.w / 10) << dpi;
        EXPECT_GT(ink.top, page.h / 10) << dpi;
        EXPECT_LT(ink.bottom, page.h - page.h / 10) << dpi;
        EXPECT_NEAR(static_cast<int>(ink.left + ink.right) / 2, static_cast<int>(page.w) / 2, static_cast<int>(page.w) / 20) << dpi;
        EXPECT_GT(ink.right - ink.left, page.w / 3) << "the title is as wide as its large font makes it";
        x11test::key(pd, XK_Escape);
        EXPECT_TRUE(waitGone(pd, "Tarvex Monitor Settings", 3s));
        quit(pd, mon, w);
        ++i;
    }
    // Twice the resolution, about twice the size (the toolkit's bevels and borders do not grow).
    EXPECT_NEAR(static_cast<double>(size[1].w) / size[0].w, 2.0, 0.25);
    EXPECT_NEAR(static_cast<double>(size[1].h) / size[0].h, 2.0, 0.25);
    XCloseDisplay(pd);
}

// The "..." of the Connectivity page opens the desktop's file chooser. With no window manager
// to place it and give it the keyboard, it is centred on the notebook and has the focus; Esc
// closes it and the notebook has the keyboard again.
TEST_F(SettingsDialog, FileChooserIsCentredOnTheNotebookWithTheFocus) {
    // On an X server of its own: another test's window would take the keys meant for the chooser.
    std::string disp = x11test::freeDisplay();
    ASSERT_FALSE(disp.empty());
    x11test::Child server({"Xvfb", disp, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(server.started());
    XCloseDisplay(d);
    d = nullptr;
    struct ClosedBeforeTheServer {
        Display*& d;
        ~ClosedBeforeTheServer() {
            if (d) XCloseDisplay(d);
            d = nullptr;
        }
    } closing{d};
    ASSERT_TRUE(x11test::waitUntil("the private X server to start", [&] { return (d = XOpenDisplay(disp.c_str())) != nullptr; }));
    x11test::Monitor mon(x11test::testFolder("chooser"));
    ASSERT_TRUE(mon.start(disp));
    Window w = x11test::waitForWindow(d, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u);
    Window dlg = openFromMenu(d, w, {XK_s, XK_o});
    ASSERT_NE(dlg, 0u);
    auto focus = [&] {
        Window f = 0;
        int revert;
        XGetInputFocus(d, &f, &revert);
        return f;
    };
    // The chooser: a shown top-level window made transient for the notebook.
    auto chooser = [&]() -> Window {
        Window root = DefaultRootWindow(d), parent, *kids = nullptr, found = 0;
        unsigned n = 0;
        if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            Window of = 0;
            XWindowAttributes a;
            if (XGetTransientForHint(d, kids[i], &of) && of == dlg && XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
                found = kids[i];
        }
        if (kids) XFree(kids);
        return found;
    };
    // Alt+R checks Run, which lets its program be chosen; two Tabs on, past the program's
    // field, to "...", and Space (whose chooser keeps the notebook from answering).
    ASSERT_TRUE(x11test::keyAndWait(d, dlg, XK_r, {XK_Alt_L}));
    ASSERT_TRUE(x11test::keyAndWait(d, dlg, XK_Tab));
    ASSERT_TRUE(x11test::keyAndWait(d, dlg, XK_Tab));
    x11test::key(d, XK_space);
    Window c = 0;
    ASSERT_TRUE(x11test::waitUntil("the file chooser", [&] { return (c = chooser()) != 0; }));
    EXPECT_TRUE(x11test::waitUntil("the chooser to have the keyboard", [&] { return focus() == c; }));
    // Centred on the notebook (as far as the screen lets it), also once it has settled on its size.
    x11test::Geometry n = x11test::geometryOf(d, dlg);
    const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    auto centred = [&](const x11test::Geometry& g) {
        int x = std::clamp(n.x + (static_cast<int>(n.w) - static_cast<int>(g.w)) / 2, 0, std::max(0, sw - static_cast<int>(g.w)));
        int y = std::clamp(n.y + (static_cast<int>(n.h) - static_cast<int>(g.h)) / 2, 0, std::max(0, sh - static_cast<int>(g.h)));
        return std::abs(g.x - x) <= 1 && std::abs(g.y - y) <= 1;
    };
    x11test::Geometry g;
    EXPECT_TRUE(x11test::waitForGeometry(d, c, centred, x11test::kWaitLimit, &g))
        << "chooser at " << g.x << "," << g.y << " " << g.w << "x" << g.h << "; notebook at " << n.x << "," << n.y << " " << n.w << "x" << n.h;
    x11test::key(d, XK_Escape);
    EXPECT_TRUE(x11test::waitUntil("Esc to close the chooser", [&] { return chooser() == 0; }));
    EXPECT_TRUE(x11test::waitUntil("the notebook to have the keyboard back", [&] { return focus() == dlg; }));
    x11test::key(d, XK_Escape);
    EXPECT_TRUE(waitGone(d, "Tarvex Monitor Settings", 3s)) << "the notebook does not take keys after the chooser";
    quit(d, mon, w);
}

// A window manager the dialog is tried under, and whether it offers minimising a dialog of
// fixed size all the same (openbox does, by choice: it lets no hint take a button away).
struct Manager {
    std::string name;
    std::vector<std::string> command;
    bool minimises;
};
struct DialogUnderManager : SettingsDialog, ::testing::WithParamInterface<Manager> {};

// Under a window manager: a title bar, a transient of the monitor, above it, of fixed size with
// no maximising (nor minimising where the manager lets it go), and the manager's close ends it
// with the profile written.
TEST_P(DialogUnderManager, IsATransientDialogOfTheMonitor) {
    const Manager& m = GetParam();
    if (!std::filesystem::exists("/usr/bin/" + m.name)) GTEST_SKIP() << m.name << " is not installed";
    std::string disp = x11test::freeDisplay();
    ASSERT_FALSE(disp.empty());
    x11test::Child server({"Xvfb", disp, "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"});
    ASSERT_TRUE(server.started());
    Display* wd = nullptr;
    ASSERT_TRUE(x11test::waitUntil("the private X server to start", [&] { return (wd = XOpenDisplay(disp.c_str())); }));
    x11test::Child wm(m.command, disp);
    ASSERT_TRUE(x11test::waitForWindowManager(wd)) << "the window manager did not start";

    x11test::Monitor mon(x11test::testFolder("dialogwm-" + m.name));
    ASSERT_TRUE(mon.start(disp));
    Window w = x11test::waitForWindow(wd, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u);
    // Managed, and placed where the window manager puts it, before the right click aims at it.
    // (The window manager has set its state on the window, as every one does on the windows it
    // takes on; not every one lists the stacking order.)
    auto managed = [&](Window x) {
        Atom type = None;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(wd, x, XInternAtom(wd, "WM_STATE", False), 0, 2, False, AnyPropertyType, &type, &format, &n,
                           &after, &data);
        if (data) XFree(data);
        return type != None && n > 0;
    };
    ASSERT_TRUE(x11test::waitUntil("the window manager to take the monitor on", [&] { return managed(w); }));
    ASSERT_TRUE(x11test::waitUntilHandled(wd, w));
    auto ini = mon.dir() / "tarvex-monitor.ini";
    std::filesystem::remove(ini);
    Window dlg = openFromMenu(wd, w, {XK_s, XK_o});
    ASSERT_NE(dlg, 0u);

    Window owner = 0;
    EXPECT_TRUE(XGetTransientForHint(wd, dlg, &owner));
    EXPECT_EQ(owner, w) << "a transient of the monitor's window";
    // Framed by the window manager: a title bar above the dialog's own window.
    EXPECT_TRUE(x11test::waitUntil("the window manager to frame the dialog", [&] {
        Window root, parent, *kids = nullptr;
        unsigned nk = 0;
        if (!XQueryTree(wd, dlg, &root, &parent, &kids, &nk)) return false;
        if (kids) XFree(kids);
        return parent != root && managed(dlg);
    })) << "the window manager did not frame the dialog";
    // Above the floating monitor, also after the monitor's own stacking steps.
    x11test::letTimerTicksPass(2);
    std::vector<Window> stack = x11test::managedStacking(wd);
    auto at = [&](Window x) { return std::find(stack.begin(), stack.end(), x) - stack.begin(); };
    if (!stack.empty() || m.name == "openbox") {
        ASSERT_LT(at(dlg), static_cast<long>(stack.size()));
        ASSERT_LT(at(w), static_cast<long>(stack.size()));
        EXPECT_GT(at(dlg), at(w)) << "the dialog is below the monitor";
    }
    // A dialog of fixed size: the window manager offers no maximising, minimising or resizing.
    std::set<std::string> allowed;
    {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        Atom prop = XInternAtom(wd, "_NET_WM_ALLOWED_ACTIONS", False);
        if (XGetWindowProperty(wd, dlg, prop, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success && data) {
            auto* atoms = reinterpret_cast<Atom*>(data);
            for (unsigned long i = 0; i < n; ++i)
                if (char* name = XGetAtomName(wd, atoms[i])) {
                    allowed.insert(name);
                    XFree(name);
                }
            XFree(data);
        }
    }
    EXPECT_TRUE(allowed.count("_NET_WM_ACTION_CLOSE")) << "the window manager lists no actions";
    EXPECT_TRUE(allowed.count("_NET_WM_ACTION_MOVE"));
    for (const char* no : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        EXPECT_FALSE(allowed.count(no)) << no;
    EXPECT_EQ(allowed.count("_NET_WM_ACTION_MINIMIZE"), m.minimises ? 1u : 0u);
    // The Motif hints ask for a border, a title and a menu, and moving and closing only.
    {
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        Atom prop = XInternAtom(wd, "_MOTIF_WM_HINTS", False);
        ASSERT_EQ(XGetWindowProperty(wd, dlg, prop, 0, 5, False, AnyPropertyType, &type, &format, &n, &after, &data), Success);
        ASSERT_TRUE(data && n >= 3) << "no Motif hints";
        auto* h = reinterpret_cast<long*>(data);
        EXPECT_EQ(h[0] & 3, 3) << "functions and decorations count";
        EXPECT_EQ(h[1], 4 | 32) << "move and close";
        EXPECT_EQ(h[2], 2 | 8 | 16) << "border, title and menu";
        XFree(data);
    }
    // The keyboard is the dialog's.
    Window focus = 0;
    int revert;
    EXPECT_TRUE(x11test::waitUntil("the keyboard to go to the dialog", [&] {
        XGetInputFocus(wd, &focus, &revert);
        return focus == dlg;
    }));
    EXPECT_EQ(focus, dlg) << "the keyboard is on " << x11test::windowName(wd, focus);

    x11test::sendDelete(wd, dlg);
    EXPECT_TRUE(waitGone(wd, "Tarvex Monitor Settings", 3s)) << "the window manager's close did not close the dialog";
    EXPECT_TRUE(waitForFile(ini, 3s));
    quit(wd, mon, w);
    XCloseDisplay(wd);
}

INSTANTIATE_TEST_SUITE_P(Managers, DialogUnderManager,
                         ::testing::Values(Manager{"openbox", {"openbox"}, true},
                                           Manager{"xfwm4", {"xfwm4", "--compositor=off"}, false},
                                           // Its style's wallpaper, with no program here to set
                                           // it, would open a message that takes the keyboard.
                                           Manager{"fluxbox", {"env", "PATH=/nonexistent", "/usr/bin/fluxbox"}, false}),
                         [](const ::testing::TestParamInfo<Manager>& i) { return i.param.name; });

}  // namespace
