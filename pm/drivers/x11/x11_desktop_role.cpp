// How the window manager treats our top-level windows: kept above normal windows
// (_NET_WM_STATE_ABOVE), on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF and
// _NET_WM_STATE_STICKY); and the display's screens.
#include <FL/Fl.H>
#include <X11/Xatom.h>

#include <string>
#include <vector>

#include "pm/win/win.h"
#include "pm/drivers/x11/x11_internal.h"

namespace pm::x11 {
namespace {

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

const char* const kAtoms[] = {"_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_DESKTOP",
                              "_NET_CURRENT_DESKTOP", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_ICON", "_NET_SUPPORTING_WM_CHECK",
                              "_NET_WM_NAME"};

constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;

void sendToRoot(::Window xw, Atom type, long l0, long l1, long l2, long l3) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = xw;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}

long currentDesktop() {
    Atom type;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    long desk = 0;
    if (XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), atom("_NET_CURRENT_DESKTOP"), 0, 1, False,
                           XA_CARDINAL, &type, &format, &n, &after, &data) == Success &&
        data && n == 1 && format == 32)
        desk = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return desk;
}

}  // namespace

void internDesktopRoleAtoms() {
    // Xlib keeps what it has asked once: later uses make no round trip.
    Atom got[sizeof kAtoms / sizeof kAtoms[0]];
    XInternAtoms(fl_display, const_cast<char**>(kAtoms), static_cast<int>(sizeof kAtoms / sizeof kAtoms[0]), False, got);
}

void writeDesktopRole(::Window xw, ULONG roles) {
    // Written whole, with no round trip that would let the window manager look first: the
    // window is new, and what the toolkit put there (skip taskbar) is set right after.
    std::vector<Atom> atoms;
    if (roles & DR_ABOVE) atoms.push_back(atom("_NET_WM_STATE_ABOVE"));
    if (roles & DR_ALLDESKTOPS) atoms.push_back(atom("_NET_WM_STATE_STICKY"));
    XChangeProperty(fl_display, xw, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    Atom desktop = atom("_NET_WM_DESKTOP");
    if (roles & DR_ALLDESKTOPS) {
        unsigned long all = kAllDesktops;
        XChangeProperty(fl_display, xw, desktop, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&all), 1);
    } else {
        XDeleteProperty(fl_display, xw, desktop);
    }
}

void requestDesktopRole(::Window xw, ULONG from, ULONG to) {
    Atom state = atom("_NET_WM_STATE");
    // _NET_WM_STATE: 0 removes, 1 adds; the source 1 is a normal application.
    if ((from ^ to) & DR_ABOVE)
        sendToRoot(xw, state, (to & DR_ABOVE) ? 1 : 0, static_cast<long>(atom("_NET_WM_STATE_ABOVE")), 0, 1);
    if ((from ^ to) & DR_ALLDESKTOPS) {
        sendToRoot(xw, state, (to & DR_ALLDESKTOPS) ? 1 : 0, static_cast<long>(atom("_NET_WM_STATE_STICKY")), 0, 1);
        long desk = (to & DR_ALLDESKTOPS) ? static_cast<long>(kAllDesktops) : currentDesktop();
        sendToRoot(xw, atom("_NET_WM_DESKTOP"), desk, 1, 0, 0);
    }
    XFlush(fl_display);
}

::Window supportingWindowManager() {
    Atom type;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window wm = 0;
    if (XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), atom("_NET_SUPPORTING_WM_CHECK"), 0, 1,
                           False, XA_WINDOW, &type, &format, &n, &after, &data) == Success &&
        data && n == 1)
        wm = *reinterpret_cast<::Window*>(data);
    if (data) XFree(data);
    return wm;
}

bool docksBecomeBars() {
    // i3 takes every dock window into its bar area, sized to the screen's width: there a docked
    // window stays a normal one (i3 floats it above its tiles), moved onto the bar.
    static ::Window checked = 0;
    static bool i3 = false;
    ::Window wm = supportingWindowManager();
    if (wm == checked) return i3;
    checked = wm;
    i3 = false;
    if (!wm) return false;
    auto old = XSetErrorHandler(ignoreXErrors);
    Atom type;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, wm, atom("_NET_WM_NAME"), 0, 64, False, AnyPropertyType, &type, &format, &n,
                           &after, &data) == Success &&
        data)
        i3 = std::string(reinterpret_cast<char*>(data), n) == "i3";
    if (data) XFree(data);
    XSync(fl_display, False);
    XSetErrorHandler(old);
    return i3;
}

void screenRects(std::vector<RECTL>& out) {
    out.clear();
    LONG sh = screenHeight();
    for (int i = 0, n = Fl::screen_count(); i < n; ++i) {
        int x = 0, y = 0, w = 0, h = 0;
        // The whole screen, not its work area: panels do not make it smaller.
        Fl::screen_xywh(x, y, w, h, i);
        out.push_back(RECTL{x, sh - (y + h), x + w, sh - y});
    }
}

}  // namespace pm::x11
