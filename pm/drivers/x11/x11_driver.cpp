// The X11 driver: top-level windows are FLTK windows showing our own surfaces; input goes back to
// the window core. Desktop coordinates have their origin at the bottom left; X11's at the top left.
// The parts live in x11_top_level.cpp (the window slots, on one base class), x11_window.cpp
// (host windows, input, tracking outline), x11_dialog_window.cpp and x11_controls.cpp (dialogs
// and their widgets), x11_upload.cpp (surfaces to the screen), x11_desktop.cpp (window list,
// stacking) and x11_menu.cpp (popup menus); this file opens the display, fills the driver's
// table, and has the window thread's wait and what happens when the display goes away.
#include <FL/Fl.H>
#include <X11/Xlib.h>
#include <X11/Xft/Xft.h>
#include <X11/Xresource.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "pm/drivers/x11/x11_dialogs.h"
#include "pm/drivers/x11/x11_driver.h"
#include "pm/drivers/x11/x11_file_chooser.h"
#include "pm/gpi/font.h"
#include "pm/drivers/x11/x11_identity.h"
#include "pm/drivers/x11/x11_internal.h"
#include "pm/drivers/x11/x11_toolkit_font.h"

namespace pm {

namespace x11 {
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace x11

namespace {

// The window thread's wait: our own wakeup descriptor and the X connection, polled directly.
// The toolkit's loop is entered only when one of them has something; an idle timer tick then
// costs the one wakeup and no call besides the poll (the toolkit's own wait reads the empty
// socket and flushes on every pass).
int wakeFd = -1;

void wakeWindowThread() {
    uint64_t one = 1;
    if (wakeFd < 0 || ::write(wakeFd, &one, sizeof one) < 0) Fl::awake();
}

// Set when the connection to the X server broke; from then on Xlib calls do nothing.
bool displayGone = false;

}  // namespace

bool x11::displayIsGone() { return displayGone; }

void x11::displayLost() {
    if (displayGone) return;
    displayGone = true;
    // The socket stays readable at its end: take it out of the toolkit's wait, or every wait
    // returns at once for the rest of the shutdown.
    Fl::remove_fd(ConnectionNumber(fl_display));
    inputDisplayLost();
}

namespace {

// Xlib's default handlers for a broken connection print a line and call exit(1), and the
// toolkit's calls Fl::fatal, which does the same: the process would end without its shutdown
// (and exit() with monitor threads running can hang in the library's teardown). Ours only
// note it; the exit handler returning leaves the connection marked dead, so that every later
// Xlib call returns at once, and the window thread's loop ends normally.
int onIoError(Display*) { return 0; }
void onIoErrorExit(Display*, void*) { x11::displayLost(); }

void beep(ULONG f, ULONG ms) {
    // Monitor threads beep too; Xlib is only used on the window thread, so hand it over.
    auto* req = new std::pair<ULONG, ULONG>(f, ms);
    int queued = Fl::awake(
        [](void* v) {
            auto* r = static_cast<std::pair<ULONG, ULONG>*>(v);
            // The bell's pitch and length are the server's, shared by every program: ours
            // last for this one ring and the user's come back after it.
            XKeyboardState before;
            XGetKeyboardControl(fl_display, &before);
            XKeyboardControl kc;
            kc.bell_pitch = static_cast<int>(r->first);
            kc.bell_duration = static_cast<int>(r->second);
            XChangeKeyboardControl(fl_display, KBBellPitch | KBBellDuration, &kc);
            XBell(fl_display, 0);
            kc.bell_pitch = static_cast<int>(before.bell_pitch);
            kc.bell_duration = static_cast<int>(before.bell_duration);
            XChangeKeyboardControl(fl_display, KBBellPitch | KBBellDuration, &kc);
            XFlush(fl_display);
            delete r;
        },
        req);
    if (queued < 0) delete req;  // the toolkit's queue is full: this beep is dropped
    else wakeWindowThread();     // the toolkit runs the callback once its loop is entered
}

void takeWakeups(int fd, void*) {
    uint64_t count;
    ssize_t got = ::read(fd, &count, sizeof count);
    (void)got;
}

// Whether a window with toolkit controls in it (a dialog) is shown: the toolkit then runs time-outs
// of its own (tooltips, repeating buttons), which only its own wait carries out. A tooltip of a
// window of ours needs that wait too, from the pointer's arrival until the tip goes.
bool controlsShown() {
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
        if (w->children() > 0 && w->visible()) return true;
    return false;
}

// The desktop's connection is read as soon as something comes, and the windows that watch the
// desktop are told of what changed, but not more often than four times a second: a burst of new
// windows changes the stacking for each, and is taken in one read, and told once, a quarter
// second. After a read the connection is left alone for a while (a quarter second after news, a
// second after a read that brought none: another program's window moved, and one dragged about
// sends its moves many times a second); what comes meanwhile is read when the window thread
// wakes for something else, or at the end of that while. A dragged window then costs no wakeups
// of its own.
constexpr double kDesktopGap = 0.25;
constexpr double kDesktopQuietGap = 1.0;
bool desktopDeferred = false;  // left alone: read at the next wake, or at desktopReadBy
double desktopReadBy = 0;      // on the monotonic clock, in seconds
bool desktopNews = false;      // a change not yet told
double desktopToldAt = -1e9;   // when it was last told

double monotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Tells the windows that watch the desktop of a change when one waits and the gap allows;
// true when it did (a message is queued for them).
bool tellDesktopNews(double now) {
    desktopNews = x11::takeDesktopNews() || desktopNews;
    if (!desktopNews || now < desktopToldAt + kDesktopGap) return false;
    desktopNews = false;
    desktopToldAt = now;
    inputDesktopChanged();
    return true;
}

// Reads what waits on the desktop's connection, if anything does; the connection is then left
// alone for a while, or watched again when nothing was there.
void readDesktop(double now) {
    if (!x11::desktopEventsWaiting()) {
        desktopDeferred = false;
        return;
    }
    x11::readDesktopEvents();
    desktopNews = x11::takeDesktopNews() || desktopNews;
    desktopDeferred = true;
    desktopReadBy = now + (desktopNews ? kDesktopGap : kDesktopQuietGap);
}

// What the toolkit and Xlib keep from work that is over. The fonts stay while a dialog is shown:
// its widgets draw with them.
void releaseCaches() {
    if (!controlsShown()) x11::releaseToolkitFonts();
    x11::releaseSpareEvents(fl_display);
    x11::releaseDesktopSpareEvents();
}

void waitForEvents(double seconds) {
    // What the toolkit has to draw (widgets the program changed, an exposure) is drawn before the
    // sleep. An exposed window of ours is thereby marked for the core, which flushes it when the
    // wait has returned: at once, not after the sleep, which can last until the next timer tick.
    if (Fl::damage()) {
        Fl::flush();
        if (x11::takeExposure()) return;
    }
    // Woken for something else: what came on the desktop's connection is read now, while the
    // thread is up anyway.
    if (desktopDeferred && !displayGone) readDesktop(monotonicSeconds());
    // What this or a look at the list read is told first.
    if (tellDesktopNews(monotonicSeconds())) return;
    if (controlsShown() || x11::toolTipAwaited()) {
        x11::noteDesktopEvents();  // the toolkit's wait does not watch that connection
        Fl::wait(seconds < 0 ? 1e20 : seconds);
        return;
    }
    // Events Xlib has read already, and requests not yet sent, are the toolkit's business.
    if (XQLength(fl_display) > 0) {
        Fl::wait(0);
        return;
    }
    // Requests made since the last flush go out now, in one write; a flush with nothing to send
    // still reads the socket, so it is left out then.
    static unsigned long flushedBefore = 0;
    if (NextRequest(fl_display) != flushedBefore) {
        XFlush(fl_display);
        flushedBefore = NextRequest(fl_display);
    }
    const double start = monotonicSeconds();
    pollfd p[3];
    int n = 0;
    for (;;) {
        const double now = monotonicSeconds();
        const int desktopFd = displayGone ? -1 : x11::desktopEventsFd();
        if (desktopFd < 0) desktopDeferred = false;
        if (desktopDeferred && now >= desktopReadBy) readDesktop(now);
        if (tellDesktopNews(now)) return;
        p[0] = {wakeFd, POLLIN, 0};
        p[1] = {displayGone ? -1 : ConnectionNumber(fl_display), POLLIN, 0};
        p[2] = {desktopDeferred ? -1 : desktopFd, POLLIN, 0};
        // The wait ends by the caller's time, or sooner to read the desktop's connection or
        // tell of news.
        double left = seconds < 0 ? -1 : std::max(0.0, seconds - (now - start));
        double desktopWake = -1;
        if (desktopDeferred) desktopWake = desktopReadBy - now;
        if (desktopNews && (desktopWake < 0 || desktopToldAt + kDesktopGap - now < desktopWake))
            desktopWake = desktopToldAt + kDesktopGap - now;
        bool forDesktop = false;
        if (desktopWake >= 0 && (left < 0 || desktopWake < left)) {
            left = desktopWake;
            forDesktop = true;
        }
        int ms = left < 0 ? -1 : static_cast<int>(std::min(left * 1000.0 + 0.999, 2147483647.0));
        n = ::poll(p, 3, ms);
        if (n < 0) return;
        if (n == 0) {
            if (forDesktop) continue;
            return;  // the time-out: the core's timer is due
        }
        if (!p[2].revents) break;
        // Other programs' windows changed: read now; the windows that watch the desktop are told
        // when it matters to them.
        readDesktop(now);
        if (tellDesktopNews(now)) return;
        if (p[0].revents | p[1].revents) break;
    }
    if (p[0].revents & POLLIN) takeWakeups(wakeFd, nullptr);
    // Woken, or X has something: the toolkit reads and dispatches it, and runs what other
    // threads queued for it.
    Fl::wait(0);
}

// Point sizes follow the desktop's font resolution, so the meters stay sharp on a dense screen.
void takeDisplayDpi() {
    const char* rms = XResourceManagerString(fl_display);
    if (!rms) return;
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(rms)) {
        char* type = nullptr;
        XrmValue v;
        if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &v) && v.addr) setDisplayDpi(std::atoi(v.addr));
        XrmDestroyDatabase(db);
    }
}

// Xft keeps up to 16 fonts nobody uses any more, for a program that opens them again soon. Ours
// are closed when a dialog or a menu is over, and are to go then. Xft's defaults are kept as
// they stand (the resources' resolution, smoothing and hinting), with that limit put to 0.
void keepNoClosedFonts(Display* d) {
    FcPattern* defaults = FcPatternCreate();
    if (!defaults) return;
    XftDefaultSubstitute(d, DefaultScreen(d), defaults);
    FcPatternDel(defaults, XFT_MAX_UNREF_FONTS);
    FcPatternAddInteger(defaults, XFT_MAX_UNREF_FONTS, 0);
    XftDefaultSet(d, defaults);  // takes the pattern
}

}  // namespace

bool openX11Driver() {
    const char* disp = std::getenv("DISPLAY");
    if (!disp || !*disp) return false;
    Display* d = XOpenDisplay(disp);
    if (!d) return false;
    keepNoClosedFonts(d);
    fl_open_display(d);
    setUpX11Identity();
    // After the toolkit, which sets handlers of its own when it opens the display.
    XSetIOErrorHandler(onIoError);
    XSetIOErrorExitHandler(d, onIoErrorExit, nullptr);
    // Xlib's default error handler ends the process at any protocol error, and one can always
    // come: a drawing into a window that another client destroyed a moment before, whose end
    // reaches us as its DestroyNotify. Errors are passed over instead.
    XSetErrorHandler(x11::ignoreXErrors);
    Fl::lock();  // lets other threads wake the loop with Fl::awake()
    Fl::visual(FL_RGB);

    Driver drv;
    drv.name = "x11";
    x11::fillWindowSlots(drv);
    x11::fillDesktopSlots(drv);
    x11::fillMenuSlots(drv);
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd >= 0) {
        Fl::add_fd(wakeFd, FL_READ, takeWakeups);  // also wakes the toolkit's own wait
        drv.wait = waitForEvents;
        drv.wake = wakeWindowThread;
    } else {
        drv.wait = [](double seconds) { Fl::wait(seconds < 0 ? 1e20 : seconds); };
        drv.wake = [] { Fl::awake(); };
    }
    drv.desktopSize = [](LONG* cx, LONG* cy) {
        *cx = x11::screenWidth();
        *cy = x11::screenHeight();
    };
    drv.beep = beep;
    drv.releaseCaches = releaseCaches;
    takeDisplayDpi();
    x11::fillToolTipSlots(drv);
    drv.chooseFile = x11ChooseFile;
    addX11Dialogs(drv);
    installDriver(drv);
    return true;
}

}  // namespace pm
