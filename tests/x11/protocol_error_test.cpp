#include <gtest/gtest.h>

#include "pm/driver.h"
#include "pm/drivers/x11/x11_driver.h"

// After gtest: Xlib's macros (None, Bool) would clash with its names.
#include <FL/x.H>
#include <X11/Xlib.h>

// A request about a window that is gone (another client destroyed it a moment before) draws a
// protocol error from the server; the program goes on rather than ending at Xlib's default.
TEST(ProtocolError, AnErrorAboutAVanishedWindowDoesNotEndTheProgram) {
    ASSERT_TRUE(pm::openX11Driver());
    Window gone = XCreateSimpleWindow(fl_display, DefaultRootWindow(fl_display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(fl_display, gone);
    GC gc = XCreateGC(fl_display, gone, 0, nullptr);  // BadDrawable
    XSync(fl_display, False);
    XFreeGC(fl_display, gc);
    XSync(fl_display, False);
    EXPECT_NE(XConnectionNumber(fl_display), -1) << "still here, the connection open";
}
