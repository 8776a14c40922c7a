#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "pm/driver.h"
#include "pm/drivers/x11/x11_driver.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "tests/x11/x11_harness.h"

// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace std::chrono_literals;

bool rightGreen = false;

// Red on the left half, blue or green on the right.
MRESULT halvesProc(HWND w, ULONG msg, MPARAM a, MPARAM b) {
    if (msg != WM_PAINT) return WinDefWindowProc(w, msg, a, b);
    HPS ps = WinBeginPaint(w, 0, nullptr);
    RECTL left{0, 0, 100, 60}, right{100, 0, 200, 60};
    WinFillRect(ps, &left, CLR_RED);
    WinFillRect(ps, &right, rightGreen ? CLR_GREEN : CLR_BLUE);
    WinEndPaint(ps);
    return 0;
}

// Runs the queue, and sends what it drew to the server, until ok() holds; false after the time-out.
template <class F>
bool pumpUntil(HAB hab, F ok, std::chrono::milliseconds limit = x11test::kWaitLimit) {
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pm::processPending();
        QMSG m;
        while (WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &m);
        XSync(fl_display, False);
        if (ok()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(10ms);
    }
}

// One pixel of the window as 0xRRGGBB, whatever the depth: each channel scaled up from the
// visual's mask.
unsigned long rgbAt(XImage* img, const Visual* v, int x, int y) {
    unsigned long p = XGetPixel(img, x, y), out = 0;
    for (unsigned long mask : {v->red_mask, v->green_mask, v->blue_mask}) {
        int shift = 0;
        while (!(mask >> shift & 1)) ++shift;
        unsigned long max = mask >> shift, value = (p & mask) >> shift;
        out = out << 8 | (value * 255 + max / 2) / max;
    }
    return out;
}

class UploadDepth : public ::testing::TestWithParam<int> {};

// What a window painted reaches the screen at every depth: a 24-bit screen takes the surface's
// words as they are, a shallower one gets them converted. A repaint of a part of the window
// sends that part, from the same place of the surface.
TEST_P(UploadDepth, APartialRepaintShowsThatPartOfTheSurface) {
    if (fl_display) GTEST_SKIP() << "the display is open already: needs a process of its own, as ctest gives it";
    int depth = GetParam();
    x11test::PrivateDisplay x({}, "640x480x" + std::to_string(depth));
    ASSERT_NE(x.display(), nullptr);
    ASSERT_EQ(DefaultDepth(x.display(), DefaultScreen(x.display())), depth);
    ::setenv("DISPLAY", x.name().c_str(), 1);
    ASSERT_TRUE(pm::openX11Driver());
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, "UploadHalves", halvesProc, 0, 0));
    HWND w = WinCreateWindow(HWND_DESKTOP, "UploadHalves", "Upload halves", WS_VISIBLE, 20, 20, 200, 60, 0, HWND_TOP, 1,
                             nullptr, nullptr);
    ASSERT_NE(w, 0u);
    Window xw = x11test::waitForWindow(x.display(), "Upload halves", 5s);
    ASSERT_NE(xw, 0u);

    struct Check {
        int x;
        unsigned long rgb;
    };
    // Whether the screen shows each colour where it should; with the pixels seen, when asked.
    auto shows = [&](std::initializer_list<Check> checks, std::string* seen = nullptr) {
        XImage* img = XGetImage(x.display(), xw, 0, 0, 200, 60, AllPlanes, ZPixmap);
        if (!img) return false;
        const Visual* v = DefaultVisual(x.display(), DefaultScreen(x.display()));
        bool all = true;
        for (const Check& c : checks)
            for (int y : {0, 30, 59}) {
                unsigned long got = rgbAt(img, v, c.x, y);
                if (got != c.rgb) {
                    all = false;
                    if (seen) *seen += " " + std::to_string(c.x) + "," + std::to_string(y) + ": " + std::to_string(got);
                }
            }
        XDestroyImage(img);
        return all;
    };
    // The window is first painted while the queue runs; the repaint of its right half then
    // comes with the rest of the window as it was.
    std::initializer_list<Check> first = {{0, 0xFF0000}, {99, 0xFF0000}, {100, 0x0000FF}, {199, 0x0000FF}};
    std::string seen;
    EXPECT_TRUE(pumpUntil(hab, [&] { return shows(first); })) << "first paint";
    EXPECT_TRUE(shows(first, &seen)) << "first paint, wrong at" << seen;

    rightGreen = true;
    RECTL right{100, 0, 200, 60};
    WinInvalidateRect(w, &right, FALSE);
    std::initializer_list<Check> repainted = {{100, 0x00FF00}, {199, 0x00FF00}};
    EXPECT_TRUE(pumpUntil(hab, [&] { return shows(repainted); })) << "right half repainted";
    seen.clear();
    EXPECT_TRUE(shows({{0, 0xFF0000}, {99, 0xFF0000}, {100, 0x00FF00}, {199, 0x00FF00}}, &seen))
        << "right half repainted, wrong at" << seen;
    WinDestroyWindow(w);
}

INSTANTIATE_TEST_SUITE_P(Depths, UploadDepth, ::testing::Values(16, 24),
                         [](const ::testing::TestParamInfo<int>& i) { return "Depth" + std::to_string(i.param); });

}  // namespace
