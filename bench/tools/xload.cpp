// The load that bench/footprint.sh puts on the desktop, each piece in a process of its own:
//   xload drag SECS       a managed window moved 20 times a second, each move flushed; prints
//                         how many moves were asked and how many the window was seen to make
//   xload floor           a plain client that repaints a line once a second: the floor
//   xload windows N SECS  N managed windows mapped together, held SECS seconds, then closed;
//                         prints how many were seen mapped
//   xload notebook SECS   opens the monitor's settings notebook as a user does (a right click
//                         on the monitor, Settings, General), turns every page with Ctrl+PgDn,
//                         holds it open SECS seconds in all and closes it from the window
//                         manager's close; prints whether it opened, how many different pages
//                         were seen on the screen, and whether it closed
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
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

// ---- the settings notebook ----

std::string nameOf(Display* d, Window w) {
    char* name = nullptr;
    std::string out;
    if (XFetchName(d, w, &name) && name) {
        out = name;
        XFree(name);
    }
    return out;
}

// The viewable window of that name, anywhere below the root; 0 when there is none.
Window findViewable(Display* d, Window under, const std::string& name) {
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, under, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (nameOf(d, kids[i]) == name && XGetWindowAttributes(d, kids[i], &a) && a.map_state == IsViewable)
            found = kids[i];
        else
            found = findViewable(d, kids[i], name);
    }
    if (kids) XFree(kids);
    return found;
}

Window waitViewable(Display* d, const std::string& name, double secs) {
    double end = now() + secs;
    for (;;) {
        if (Window w = findViewable(d, DefaultRootWindow(d), name)) return w;
        if (now() >= end) return 0;
        sleepUntil(now() + 0.05);
    }
}

void key(Display* d, KeySym sym, KeySym modifier = NoSymbol) {
    KeyCode mod = modifier != NoSymbol ? XKeysymToKeycode(d, modifier) : 0;
    KeyCode code = XKeysymToKeycode(d, sym);
    if (mod) XTestFakeKeyEvent(d, mod, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    if (mod) XTestFakeKeyEvent(d, mod, False, CurrentTime);
    XFlush(d);
}

// A sum of what the window shows, to tell its pages apart.
unsigned long long pictureOf(Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 0;
    XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!img) return 0;
    unsigned long long sum = 1469598103934665603ull;
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) sum = (sum ^ XGetPixel(img, x, y)) * 1099511628211ull;
    XDestroyImage(img);
    return sum;
}

int notebook(Display* d, double secs) {
    const std::string title = "Tarvex Monitor Settings";
    Window monitor = waitViewable(d, "Tarvex Monitor", 10);
    if (!monitor) {
        std::fprintf(stderr, "xload: no monitor window\n");
        return 1;
    }
    Window book = 0;
    double start = now();
    for (int attempt = 1; attempt <= 3 && !book; ++attempt) {
        XWindowAttributes a;
        XGetWindowAttributes(d, monitor, &a);
        int x, y;
        positionOf(d, monitor, x, y);
        XTestFakeMotionEvent(d, -1, x + 20, y + a.height / 2, CurrentTime);
        XFlush(d);
        sleepUntil(now() + 0.1);
        XTestFakeButtonEvent(d, 3, True, CurrentTime);
        XTestFakeButtonEvent(d, 3, False, CurrentTime);
        XFlush(d);
        sleepUntil(now() + 0.5 * attempt);
        key(d, XK_s);
        sleepUntil(now() + 0.3 * attempt);
        key(d, XK_g);
        book = waitViewable(d, title, 5);
        if (!book) {
            key(d, XK_Escape);
            key(d, XK_Escape);
        }
    }
    if (!book) {
        std::printf("notebook opened 0 pages 0 closed 0\n");
        return 1;
    }
    sleepUntil(now() + 0.5);
    std::set<unsigned long long> pages{pictureOf(d, book)};
    for (int i = 0; i < 6; ++i) {
        key(d, XK_Next, XK_Control_L);
        sleepUntil(now() + 0.5);
        pages.insert(pictureOf(d, book));
    }
    sleepUntil(start + secs);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = book;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, book, False, NoEventMask, &ev);
    XFlush(d);
    double end = now() + 10;
    bool closed = false;
    while (!(closed = findViewable(d, DefaultRootWindow(d), title) == 0) && now() < end) sleepUntil(now() + 0.1);
    std::printf("notebook opened 1 pages %zu closed %d\n", pages.size(), closed ? 1 : 0);
    return closed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: xload drag SECS | floor | windows N SECS | notebook SECS\n");
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xload: no display\n");
        return 1;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // Windows of other clients come and go while the tree is walked: an error about one that
    // went is no failure of the load.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (!std::strcmp(argv[1], "drag") && argc == 3) return drag(d, std::atof(argv[2]));
    if (!std::strcmp(argv[1], "floor")) return floorClient(d);
    if (!std::strcmp(argv[1], "notebook") && argc == 3) return notebook(d, std::atof(argv[2]));
    if (!std::strcmp(argv[1], "windows") && argc == 4) return windows(d, std::atoi(argv[2]), std::atof(argv[3]));
    std::fprintf(stderr, "xload: unknown load %s\n", argv[1]);
    return 2;
}
