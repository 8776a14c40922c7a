#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "pm/driver.h"
#include "pm/drivers/x11/x11_driver.h"
#include "pm/drivers/x11/x11_toolkit_font.h"
#include "tests/x11/x11_harness.h"

// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {
using namespace std::chrono_literals;

// A sum of the window's pixels as the server has them, once everything asked is drawn; with
// dark, whether any pixel is nearly black (text).
unsigned long long pictureOf(Fl_Window& w, bool* dark = nullptr) {
    Fl::flush();
    XSync(fl_display, False);
    XImage* img = XGetImage(fl_display, fl_xid(&w), 0, 0, static_cast<unsigned>(w.w()), static_cast<unsigned>(w.h()),
                            AllPlanes, ZPixmap);
    if (!img) return 0;
    unsigned long long sum = 1469598103934665603ull;
    if (dark) *dark = false;
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
            unsigned long p = XGetPixel(img, x, y);
            sum = (sum ^ p) * 1099511628211ull;
            if (dark && ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40) *dark = true;
        }
    XDestroyImage(img);
    return sum;
}
}  // namespace

// Closing the toolkit fonts that dialogs and menus drew with leaves nothing dangling: text drawn
// after the release, with the fonts opened anew, looks as it did before.
TEST(ToolkitFonts, TextDrawsTheSameAfterItsFontsWereReleased) {
    if (fl_display) GTEST_SKIP() << "the display is open already: needs a process of its own, as ctest gives it";
    x11test::PrivateDisplay x;
    ASSERT_NE(x.display(), nullptr);
    ::setenv("DISPLAY", x.name().c_str(), 1);
    ASSERT_TRUE(pm::openX11Driver());
    Fl_Window win(20, 20, 320, 80, "Toolkit fonts");
    Fl_Box plain(0, 0, 320, 40, "Mail Checker 0123");
    plain.labelfont(FL_HELVETICA);
    plain.labelsize(14);
    Fl_Box bold(0, 40, 320, 40, "TCP/IP Traffic");
    bold.labelfont(FL_TIMES_BOLD);
    bold.labelsize(20);
    win.end();
    win.show();
    // The toolkit draws the window once the server has shown it and said so: the text is waited for.
    unsigned long long before = 0;
    bool text = false;
    for (auto end = std::chrono::steady_clock::now() + 5s; !text && std::chrono::steady_clock::now() < end;) {
        Fl::wait(0.05);
        win.redraw();
        before = pictureOf(win, &text);
    }
    ASSERT_TRUE(text) << "the text is drawn";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pm::x11::noteToolkitFont(FL_HELVETICA, 14);
        pm::x11::noteToolkitFont(FL_TIMES_BOLD, 20);
        pm::x11::noteToolkitFont(FL_COURIER, 12);  // noted, never drawn
        pm::x11::releaseToolkitFonts();
        win.redraw();
        EXPECT_EQ(pictureOf(win), before);
    }
    win.hide();
}
