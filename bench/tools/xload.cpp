// The load that bench/footprint.sh puts on the desktop, each piece in a process of its own:
//   xload drag SECS       a managed window moved 20 times a second, each move flushed; prints
//                         how many moves were asked and how many the window was seen to make
//   xload floor           a plain client that repaints a line once a second: the floor
//   xload windows N SECS  N managed windows mapped together, held SECS seconds, then closed;
//                         prints how many were seen mapped
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void sleepUntil(double when) {
    double left = when - now();
    if (left <= 0) return;
    timespec t{static_cast<time_t>(left), static_cast<long>((left - static_cast<double>(static_cast<time_t>(left))) * 1e9)};
    nanosleep(&t, nullptr);
}

Window makeWindow(Display* d, const char* title, int x, int y, int w, int h) {
    Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, w, h, 0, BlackPixel(d, DefaultScreen(d)),
                                     WhitePixel(d, DefaultScreen(d)));
    XStoreName(d, win, title);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;  // the window manager keeps the asked place
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(d, win, &hints);
    XSelectInput(d, win, StructureNotifyMask | ExposureMask);
    return win;
}

// Where the window's top left corner is on the screen, whatever frame the window manager put
// around it: read from the server, not from what was asked.
void positionOf(Display* d, Window w, int& x, int& y) {
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
}

bool waitMapped(Display* d, Window w, double secs) {
    double end = now() + secs;
    while (now() < end) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return true;
        sleepUntil(now() + 0.02);
    }
    return false;
}

int drag(Display* d, double secs) {
    Window w = makeWindow(d, "dragged", 300, 300, 200, 120);
    XMapWindow(d, w);
    XFlush(d);
    if (!waitMapped(d, w, 10)) {
        std::fprintf(stderr, "xload: the dragged window never mapped\n");
        return 1;
    }
    sleepUntil(now() + 0.3);  // the window manager has framed it
    int asked = 0, seen = 0, lastX = 0, lastY = 0, x = 300;
    positionOf(d, w, lastX, lastY);
    double start = now();
    for (double at = start; at < start + secs; at += 0.05) {
        sleepUntil(at);
        int px, py;
        positionOf(d, w, px, py);  // a round trip: the previous move has been carried out or not
        if (asked > 0 && (px != lastX || py != lastY)) ++seen;
        lastX = px;
        lastY = py;
        x = x >= 700 ? 300 : x + 4;
        XMoveWindow(d, w, x, 300);
        XFlush(d);
        ++asked;
    }
    sleepUntil(now() + 0.1);
    int px, py;
    positionOf(d, w, px, py);
    if (px != lastX || py != lastY) ++seen;
    std::printf("moves %d seen %d\n", asked, seen);
    XDestroyWindow(d, w);
    XSync(d, False);
    return 0;
}

int floorClient(Display* d) {
    Window w = makeWindow(d, "floor", 20, 500, 300, 40);
    XMapWindow(d, w);
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetForeground(d, gc, BlackPixel(d, DefaultScreen(d)));
    XFlush(d);
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    double next = now();
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        if (now() >= next) {
            char line[64];
            time_t t = time(nullptr);
            std::strftime(line, sizeof line, "%H:%M:%S", localtime(&t));
            XClearWindow(d, w);
            XDrawString(d, w, gc, 10, 25, line, static_cast<int>(std::strlen(line)));
            XFlush(d);
            next += 1.0;
        }
        poll(&p, 1, static_cast<int>((next - now()) * 1000) + 1);
    }
}

int windows(Display* d, int n, double secs) {
    std::vector<Window> all;
    for (int i = 0; i < n; ++i) {
        char title[32];
        std::snprintf(title, sizeof title, "load %d", i);
        Window w = makeWindow(d, title, 40 + (i % 40) * 25, 40 + (i / 40) * 25, 80, 40);
        XMapWindow(d, w);
        all.push_back(w);
    }
    XFlush(d);
    double end = now() + 30;
    int mapped = 0;
    while (now() < end) {
        mapped = 0;
        for (Window w : all) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) ++mapped;
        }
        if (mapped == n) break;
        sleepUntil(now() + 0.2);
    }
    std::printf("windows %d mapped %d\n", n, mapped);
    std::fflush(stdout);
    double until = now() + secs;
    while (now() < until) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
        }
        sleepUntil(now() + 0.2);
    }
    for (Window w : all) XDestroyWindow(d, w);
    XSync(d, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: xload drag SECS | floor | windows N SECS\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xload: no display\n");
        return 1;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::strcmp(argv[1], "drag") && argc == 3) return drag(d, std::atof(argv[2]));
    if (!std::strcmp(argv[1], "floor")) return floorClient(d);
    if (!std::strcmp(argv[1], "windows") && argc == 4) return windows(d, std::atoi(argv[2]), std::atof(argv[3]));
    std::fprintf(stderr, "xload: unknown load %s\n", argv[1]);
    return 2;
}
