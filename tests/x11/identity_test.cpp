// The program's identity on the desktop: window class, window icon and window types, read back
// from the X server as a window manager reads them.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <sstream>

#include "pm/driver.h"
#include "pm/drivers/x11/x11_driver.h"
#include "pm/win/win.h"
#include "res/program_icon.h"
#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

namespace {

// Atom 0 is None, which the server would answer with an error, so it gives an empty name without a
// request. The name Xlib returns is copied before it is freed.
std::string atomName(Display* d, Atom a) {
    char* n = a ? XGetAtomName(d, a) : nullptr;
    std::string s = n ? n : "";
    if (n) XFree(n);
    return s;
}

// The pair is the instance name, then the class name. A window without WM_CLASS gives two empty
// strings, and each string Xlib allocated is freed on its own.
std::pair<std::string, std::string> wmClass(Display* d, Window w) {
    XClassHint h{};
    if (!XGetClassHint(d, w, &h)) return {};
    std::pair<std::string, std::string> out{h.res_name ? h.res_name : "", h.res_class ? h.res_class : ""};
    if (h.res_name) XFree(h.res_name);
    if (h.res_class) XFree(h.res_class);
    return out;
}

// Reads a property of 32-bit items in one request. The length is counted in such items, so 1 << 20
// allows 1048576; the five icons checked below take 24074. A missing property, another type or
// another format gives an empty vector.
std::vector<unsigned long> cardinals(Display* d, Window w, const char* property, Atom type) {
    std::vector<unsigned long> out;
    Atom actual;
    int format;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 1 << 20, False, type, &actual, &format, &n, &after,
                           &data) == Success &&
        data && format == 32) {
        auto* v = reinterpret_cast<unsigned long*>(data);  // Xlib hands 32-bit items over as longs
        out.assign(v, v + n);
    }
    // Freed outside the check above, because Xlib can allocate a buffer even when no items match.
    if (data) XFree(data);
    return out;
}

// Exactly one type is expected: a window with none, or with a list of several, gives an empty
// string and fails the comparison.
std::string windowType(Display* d, Window w) {
    auto types = cardinals(d, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    return types.size() == 1 ? atomName(d, types[0]) : "";
}

// The icon file of one size as 0xAARRGGBB words, as _NET_WM_ICON carries them.
std::vector<unsigned long> pngAsArgb(int size) {
    std::string path = std::string(TARVEX_SOURCE_DIR) + "/res/icons/hicolor/" + std::to_string(size) + "x" +
                       std::to_string(size) + "/apps/tarvex-monitor.png";
    png_image image{};
    // libpng's simplified reader wants a zeroed structure with the version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    std::vector<unsigned long> out;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    // The format is set between the two read calls: PNG_IMAGE_SIZE is computed from it, and the
    // finishing call converts whatever the file holds to four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> px(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return out;
    // Bytes 11 22 33 FF (hex) become 0xFF112233. Alpha is widened before its shift, as a byte
    // promoted to int would overflow when moved up 24 bits.
    for (size_t i = 0; i + 3 < px.size(); i += 4)
        out.push_back(static_cast<unsigned long>(px[i + 3]) << 24 | px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
    return out;
}

// The value of the first line that starts with the key and "=", whatever group it stands in.
// Including the "=" keeps a longer key with the same beginning from matching. A missing file or
// key gives an empty string.
std::string desktopEntryValue(const std::string& key) {
    std::ifstream f(std::string(TARVEX_SOURCE_DIR) + "/res/desktop/tarvex-monitor.desktop");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

// Each test has its own connection to the server. It stays null when the test is skipped, which is
// why the teardown checks it.
struct Identity : ::testing::Test {
    Display* d = nullptr;
    void SetUp() override {
        const char* disp = std::getenv("DISPLAY");
        if (!disp || !*disp) GTEST_SKIP() << "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
        d = XOpenDisplay(disp);
        ASSERT_NE(d, nullptr) << "cannot open display " << disp;
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
    }
    // The mapped override-redirect windows (menus) of a process.
    std::vector<Window> overrideWindowsOf(pid_t pid) {
        std::vector<Window> all, out;
        x11test::collect(d, DefaultRootWindow(d), all);
        for (Window w : all) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(d, w, &a) || !a.override_redirect || a.map_state != IsViewable) continue;
            auto p = cardinals(d, w, "_NET_WM_PID", XA_CARDINAL);
            // A window without a single process id is left out, so menus of other programs on the
            // display are not counted.
            if (p.size() == 1 && static_cast<pid_t>(p[0]) == pid) out.push_back(w);
        }
        return out;
    }
};

TEST_F(Identity, TheFrameCarriesTheClassOfTheMenuEntryAndTheIconFiles) {
    x11test::Monitor mon(x11test::testFolder("identity"));
    ASSERT_TRUE(mon.start());
    Window w = x11test::waitForWindow(d, "Tarvex Monitor", 10s);
    ASSERT_NE(w, 0u);
    // The type and the icons go out right behind the map request, and the first paint after
    // them: once the meters show, the server has them.
    ASSERT_TRUE(x11test::waitForPixels(d, w, 0xCCCCCC, 10s)) << "the monitor never painted";

    auto cls = wmClass(d, w);
    EXPECT_EQ(cls.first, "tarvex-monitor");
    EXPECT_EQ(cls.second, "Tarvex-monitor");
    EXPECT_EQ(desktopEntryValue("StartupWMClass"), cls.second) << "the menu entry would not find the window";
    EXPECT_EQ(windowType(d, w), "_NET_WM_WINDOW_TYPE_NORMAL");

    // _NET_WM_ICON: width, height, then width × height pixels, for each size in turn.
    auto icon = cardinals(d, w, "_NET_WM_ICON", XA_CARDINAL);
    std::vector<int> sizes;
    // Each icon takes 2 + width × height items: the 16-pixel one fills 0 to 257, so the next
    // header is at 258 and the one after at 1284. The condition guarantees both header words, and
    // the assertion on the length comes before the pixels are copied.
    for (size_t at = 0; at + 2 <= icon.size();) {
        unsigned long wd = icon[at], ht = icon[at + 1];
        ASSERT_EQ(wd, ht) << "icon " << sizes.size();
        ASSERT_LE(at + 2 + wd * ht, icon.size()) << "icon " << wd << " is cut short";
        std::vector<unsigned long> pixels(icon.begin() + static_cast<long>(at + 2),
                                          icon.begin() + static_cast<long>(at + 2 + wd * ht));
        auto file = pngAsArgb(static_cast<int>(wd));
        ASSERT_EQ(file.size(), pixels.size()) << "no icon file of " << wd << " px";
        // On a 64-bit long the upper half may repeat the top bit of the item, so an opaque pixel
        // would differ from the file's value without the mask.
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(pixels[i] & 0xFFFFFFFFul, file[i]) << wd << " px icon, pixel " << i % wd << "," << i / wd;
        sizes.push_back(static_cast<int>(wd));
        at += 2 + wd * ht;
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128}));

    // The popup menu and its submenu: popup menus of the same program.
    ASSERT_NE(x11test::openMenu(d, w), 0u) << "the right button opened no menu";
    x11test::key(d, XK_Down);
    x11test::key(d, XK_Down);  // "Settings", whose submenu opens
    std::vector<Window> menus;
    // The wait ends at two or more and leaves the last list in menus; the assertion after it then
    // rejects a surplus window.
    EXPECT_TRUE(x11test::waitUntil("the menu and its submenu", [&] { return (menus = overrideWindowsOf(mon.pid())).size() >= 2; }));
    ASSERT_EQ(menus.size(), 2u) << "the menu and its submenu did not open";
    for (Window m : menus) {
        EXPECT_EQ(wmClass(d, m), cls);
        EXPECT_EQ(windowType(d, m), "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    }
    // One Escape for each of the two open menus.
    x11test::key(d, XK_Escape);
    x11test::key(d, XK_Escape);
    EXPECT_TRUE(x11test::waitForNoMenu(d));
    x11test::closeAndWait(d, mon, w);
}

// A window owned by another is a dialog to the window manager; both show the program's class.
TEST_F(Identity, AnOwnedWindowIsADialog) {
    // Here the windows belong to the test process, while the fixture's separate connection reads
    // them as another client would.
    registerProgramIdentity();
    ASSERT_TRUE(pm::openX11Driver());
    HAB hab = WinInitialize(0);
    ASSERT_TRUE(WinCreateMsgQueue(hab, 0));
    HWND owner = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Identity owner", WS_VISIBLE, 10, 10, 120, 40, 0, HWND_TOP, 1,
                                 nullptr, nullptr);
    // Both frames are children of the desktop and differ in the owner argument: 0 above, the first
    // frame here. That alone must turn the type from normal to dialog.
    HWND dialog = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Identity dialog", WS_VISIBLE, 200, 10, 120, 40, owner,
                                  HWND_TOP, 2, nullptr, nullptr);
    ASSERT_TRUE(owner && dialog);
    const std::pair<const char*, const char*> cases[] = {{"Identity owner", "_NET_WM_WINDOW_TYPE_NORMAL"},
                                                         {"Identity dialog", "_NET_WM_WINDOW_TYPE_DIALOG"}};
    for (const auto& [title, type] : cases) {
        Window w = x11test::waitForWindow(d, title, 5s);
        ASSERT_NE(w, 0u) << title;
        EXPECT_EQ(windowType(d, w), type) << title;
        EXPECT_EQ(wmClass(d, w).first, "tarvex-monitor") << title;
        // Only the presence of an icon is checked here; the test above compares the pixels.
        EXPECT_FALSE(cardinals(d, w, "_NET_WM_ICON", XA_CARDINAL).empty()) << title;
    }
    // The owned window goes first, while its owner still exists.
    WinDestroyWindow(dialog);
    WinDestroyWindow(owner);
}

}  // namespace
