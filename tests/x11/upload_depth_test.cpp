#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "pm/driver.h"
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

void pump(HAB hab, std::chrono::milliseconds span) {
    auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        pm::processPending();
        QMSG m;
        while (WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab, &m);
        XSync(fl_display, False);
        std::this_thread::sleep_for(20ms);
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
    pump(hab, 300ms);

    struct Check {
        int x;
        unsigned long rgb;
    };
    auto expect = [&](const char* when, std::initializer_list<Check> checks) {
        XImage* img = XGetImage(x.display(), xw, 0, 0, 200, 60, AllPlanes, ZPixmap);
        ASSERT_NE(img, nullptr) << when;
        const Visual* v = DefaultVisual(x.display(), DefaultScreen(x.display()));
        for (const Check& c : checks)
            for (int y : {0, 30, 59})
                EXPECT_EQ(rgbAt(img, v, c.x, y), c.rgb) << when << ", at " << c.x << "," << y;
        XDestroyImage(img);
    };
    expect("first paint", {{0, 0xFF0000}, {99, 0xFF0000}, {100, 0x0000FF}, {199, 0x0000FF}});

    rightGreen = true;
    RECTL right{100, 0, 200, 60};
    WinInvalidateRect(w, &right, FALSE);
    pump(hab, 300ms);
    expect("right half repainted", {{0, 0xFF0000}, {99, 0xFF0000}, {100, 0x00FF00}, {199, 0x00FF00}});
    WinDestroyWindow(w);
}

INSTANTIATE_TEST_SUITE_P(Depths, UploadDepth, ::testing::Values(16, 24),
                         [](const ::testing::TestParamInfo<int>& i) { return "Depth" + std::to_string(i.param); });

}  // namespace
