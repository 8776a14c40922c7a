#include <gtest/gtest.h>

#include <vector>

// Xlib's internal header last, and no header of the platform layer: its types clash with Xlib's.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace pm::x11 {
void releaseSpareEvents(Display* dpy);  // the X11 driver's own
}

namespace {
size_t spareRecords(Display* d) {
    size_t n = 0;
    for (_XQEvent* e = d->qfree; e; e = e->next) ++n;
    return n;
}

// Sends count client messages to the window, numbered from first, and reads them all back in
// one go: they wait in Xlib's queue together, as a burst does.
std::vector<long> burst(Display* d, Window w, long first, int count) {
    Atom type = XInternAtom(d, "TARVEX_PROBE", False);
    for (int i = 0; i < count; ++i) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = type;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = first + i;
        XSendEvent(d, w, False, NoEventMask, &ev);
    }
    XSync(d, False);
    std::vector<long> got;
    while (XPending(d) > 0) {
        XEvent ev;
        XNextEvent(d, &ev);
        if (ev.type == ClientMessage && ev.xclient.message_type == type) got.push_back(ev.xclient.data.l[0]);
    }
    return got;
}

std::vector<long> numbers(long first, int count) {
    std::vector<long> v;
    for (int i = 0; i < count; ++i) v.push_back(first + i);
    return v;
}
}  // namespace

// The records a burst of events leaves on Xlib's list of spares are freed, and the connection
// reads and queues events as before.
TEST(XlibSpareEvents, ABurstsRecordsAreFreedAndTheConnectionGoesOn) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    EXPECT_EQ(burst(d, w, 1, 2000), numbers(1, 2000));
    EXPECT_GE(spareRecords(d), 2000u) << "Xlib keeps a record for every event that waited at once";
    pm::x11::releaseSpareEvents(d);
    EXPECT_EQ(spareRecords(d), 0u);
    EXPECT_EQ(burst(d, w, 5000, 300), numbers(5000, 300));
    pm::x11::releaseSpareEvents(d);
    pm::x11::releaseSpareEvents(d);  // with nothing to free
    pm::x11::releaseSpareEvents(nullptr);
    EXPECT_EQ(burst(d, w, 9000, 3), numbers(9000, 3));
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}
