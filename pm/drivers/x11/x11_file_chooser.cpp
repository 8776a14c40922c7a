// The X11 driver's file chooser: FLTK's native file chooser, which shows the desktop's own
// dialog where one is installed and FLTK's otherwise.
#include "pm/drivers/x11/x11_file_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "pm/drivers/x11/x11_internal.h"

namespace {

Fl_Event_Dispatch previousDispatch = nullptr;

bool isInput(int event) {
    switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOUSEWHEEL:
    case FL_KEYDOWN:
    case FL_KEYUP:
    case FL_SHORTCUT:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
    case FL_PASTE:
    case FL_CLOSE:
        return true;
    default:
        return false;
    }
}

bool insideModal(Fl_Window* w) {
    for (Fl_Window* m = Fl::modal(); w; w = w->window())
        if (m && w == m) return true;
    return false;
}

// The desktop's chooser (GTK) is no window of the toolkit's, so the toolkit does not hold our
// windows' input while it is open; its event loop still runs them. Input to our windows is
// dropped until the chooser returns, as a modal dialog's owner refuses input; painting goes on.
int refuseInputOutsideChooser(int event, Fl_Window* w) {
    if (isInput(event) && !insideModal(w)) return 0;
    return previousDispatch ? previousDispatch(event, w) : Fl::handle_(event, w);
}

constexpr double kKeepAlivePeriod = 0.04;
void (*keepAliveCall)() = nullptr;

// The chooser's loop runs the toolkit's events but not the program's message loop.
void keepAliveTick(void*) {
    if (!keepAliveCall) return;
    keepAliveCall();
    Fl::repeat_timeout(kKeepAlivePeriod, keepAliveTick);
}

// Without a window manager nobody places the chooser or gives it the keyboard: it would open
// at the corner of the screen while the keys still went to its owner. The desktop's chooser
// runs a loop of its own that runs none of ours, so a thread with a connection of its own
// watches for it (a top-level window made transient for the owner), centres it on the owner,
// again whenever it changes its size, and gives it the focus once.
// The desktop's toolkit ends the process at an X error on any connection, and windows may go
// at any time: each look at the windows holds the server, so that every window it lists is
// still there while it is asked about.
class ChooserPlacer {
public:
    explicit ChooserPlacer(::Window owner) : owner_(owner), thread_([this] { run(); }) {}
    ~ChooserPlacer() {
        stop_ = true;
        thread_.join();
    }
    bool placed() const { return placed_; }

private:
    static constexpr auto kGiveUp = std::chrono::seconds(10);

    void run() {
        Display* d = XOpenDisplay(DisplayString(fl_display));
        if (!d) return;
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        const auto end = std::chrono::steady_clock::now() + kGiveUp;
        std::set<::Window> watched;
        int placedW = 0, placedH = 0;
        while (!stop_) {
            XGrabServer(d);
            XWindowAttributes a;
            const ::Window c = chooser(d, watched, a);
            if (c && (a.width != placedW || a.height != placedH)) {
                place(d, c, a, !placed_);
                placedW = a.width;
                placedH = a.height;
                placed_ = true;
            }
            XUngrabServer(d);
            XFlush(d);
            if (placed_ ? !c : std::chrono::steady_clock::now() > end) break;
            // Until a window comes, changes or goes; now and then the stop flag is looked at.
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            if (!XPending(d)) poll(&p, 1, 100);
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
            }
        }
        XCloseDisplay(d);
    }

    // The chooser if it is shown, with its attributes; every top-level window is watched for
    // the changes of its hints and size.
    ::Window chooser(Display* d, std::set<::Window>& watched, XWindowAttributes& attrs) const {
        ::Window root = DefaultRootWindow(d), parent = 0, *kids = nullptr, found = 0;
        unsigned n = 0;
        if (!XQueryTree(d, root, &root, &parent, &kids, &n)) return 0;
        for (unsigned i = n; i-- > 0;) {
            if (watched.insert(kids[i]).second) XSelectInput(d, kids[i], PropertyChangeMask | StructureNotifyMask);
            ::Window of = 0;
            if (!found && kids[i] != owner_ && XGetTransientForHint(d, kids[i], &of) && of == owner_ &&
                XGetWindowAttributes(d, kids[i], &attrs) && attrs.map_state == IsViewable)
                found = kids[i];
        }
        if (kids) XFree(kids);
        return found;
    }

    void place(Display* d, ::Window c, const XWindowAttributes& a, bool focus) const {
        XWindowAttributes o;
        ::Window child;
        int ox = 0, oy = 0;
        if (XGetWindowAttributes(d, owner_, &o) && o.map_state == IsViewable &&
            XTranslateCoordinates(d, owner_, o.root, 0, 0, &ox, &oy, &child)) {
            const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
            const int x = std::max(0, std::min(ox + (o.width - a.width) / 2, sw - a.width));
            const int y = std::max(0, std::min(oy + (o.height - a.height) / 2, sh - a.height));
            XMoveWindow(d, c, x, y);
            XRaiseWindow(d, c);
        }
        if (focus) XSetInputFocus(d, c, RevertToParent, CurrentTime);
    }

    const ::Window owner_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> placed_{false};
    std::thread thread_;
};

// The desktop's toolkit puts in an X error handler of its own when it starts, one that ends the
// process at any error on any connection. Ours, which passes errors over, is put back when the
// chooser returns; the toolkit's is in force again only while a chooser runs.
XErrorHandler desktopErrorHandler = nullptr;

// Whether a window manager runs: the check window it names is there.
bool windowManagerRuns() {
    ::Window wm = pm::x11::supportingWindowManager();
    XWindowAttributes a;
    return wm && XGetWindowAttributes(fl_display, wm, &a);
}

}  // namespace

int x11ChooseFile(pm::HostWindow owner, const char* title, const char* folder, const char* name, const char* pattern,
                  void (*keepAlive)(), std::string& chosen) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(title ? title : "");
    if (folder && *folder) chooser.directory(folder);
    if (name && *name) chooser.preset_file(name);
    if (pattern && *pattern) chooser.filter(pattern);

    previousDispatch = Fl::event_dispatch();
    Fl::event_dispatch(refuseInputOutsideChooser);
    keepAliveCall = keepAlive;
    if (keepAliveCall) Fl::add_timeout(kKeepAlivePeriod, keepAliveTick);
    const ::Window ownerId = owner ? pm::driver().hostIdOf(owner) : 0;
    std::unique_ptr<ChooserPlacer> placer;
    if (ownerId && !windowManagerRuns()) placer = std::make_unique<ChooserPlacer>(ownerId);
    XErrorHandler ours = XSetErrorHandler(pm::x11::ignoreXErrors);
    if (desktopErrorHandler) XSetErrorHandler(desktopErrorHandler);
    const int rc = chooser.show();
    if (XErrorHandler now = XSetErrorHandler(ours); now != ours && now != pm::x11::ignoreXErrors) desktopErrorHandler = now;
    Fl::remove_timeout(keepAliveTick);
    if (placer && placer->placed()) {
        XWindowAttributes a;
        if (XGetWindowAttributes(fl_display, ownerId, &a) && a.map_state == IsViewable)
            XSetInputFocus(fl_display, ownerId, RevertToParent, CurrentTime);
    }
    placer.reset();
    keepAliveCall = nullptr;
    Fl::event_dispatch(previousDispatch);
    previousDispatch = nullptr;

    if (rc == 0 && chooser.filename() && *chooser.filename()) {
        chosen = chooser.filename();
        return 1;
    }
    return rc < 0 ? -1 : 0;
}
