// The desktop's window list, kept current from X events, and stacking of any top-level window.
#include <FL/Fl.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "pm/x11_internal.h"

namespace pm::x11 {
namespace {

// Keeps a snapshot of the desktop's windows in stacking order and rebuilds it only on demand. X
// events reach systemHandler, which just marks the snapshot dirty; the next desktopWindows call
// rebuilds it, raises the serial and copies the list to a caller whose serial is out of date.
// restack asks the window manager if one is running and otherwise the X server itself, then marks
// the snapshot dirty. fillDesktopSlots needs an open display, and until it has run the atoms are 0
// and no events are asked for.
struct DesktopState {
    bool dirty = true;
    // Counts rebuilds rather than real changes: a rebuild that finds the same windows raises it as
    // well.
    unsigned long serial = 1;
    std::vector<DesktopWindow> list;
    // Other programs' windows that were already asked for property changes, so that each is asked
    // once while it exists.
    std::set<::Window> watched;
    Atom stacking = 0, clientList = 0, netWmName = 0, utf8 = 0, wmCheck = 0, restack = 0;
} ds;

int systemHandler(void* event, void*) {
    auto* e = static_cast<XEvent*>(event);
    switch (e->type) {
    case CreateNotify:
    case DestroyNotify:
    case MapNotify:
    case UnmapNotify:
    case ConfigureNotify:
    case ReparentNotify:
    // Marking is cheap, so a burst of events, as when a window is dragged, costs one rebuild at
    // the next query.
    case CirculateNotify: ds.dirty = true; break;
    case PropertyNotify:
        if (e->xproperty.atom == ds.stacking || e->xproperty.atom == ds.clientList || e->xproperty.atom == XA_WM_NAME ||
            e->xproperty.atom == ds.netWmName)
            ds.dirty = true;
        break;
    default: break;
    }
    return 0;  // FLTK sees every event too
}

// Looks for a single window id in the root's property; n is 0 when the property is absent or has
// another type.
bool windowManagerRunning() {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), ds.wmCheck, 0, 1, False, XA_WINDOW, &type,
                                    &format, &n, &after, &data) == Success &&
                 data && n == 1;
    if (data) XFree(data);
    return found;
}

std::string titleOf(::Window w) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so 256 reads at most 1024 bytes of title. Without a UTF-8
    // name the older WM_NAME is used.
    if (XGetWindowProperty(fl_display, w, ds.netWmName, 0, 256, False, ds.utf8, &type, &format, &n, &after, &data) ==
            Success &&
        data && n) {
        title.assign(reinterpret_cast<char*>(data), n);
    } else {
        char* name = nullptr;
        if (XFetchName(fl_display, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    if (data) XFree(data);
    return title;
}

void rebuildDesktop() {
    ::Window root = RootWindow(fl_display, fl_screen);
    std::vector<::Window> order;
    // Another program's window can vanish between being listed and being asked about, and Xlib's
    // default error handler would end the program.
    auto old = XSetErrorHandler(ignoreXErrors);
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    // Under a window manager the root's direct children may be its frames rather than the
    // programs' windows, so its own stacking list is preferred. Both sources run from the bottom
    // window to the top one.
    if (windowManagerRunning() &&
        XGetWindowProperty(fl_display, root, ds.stacking, 0, 4096, False, XA_WINDOW, &type, &format, &n, &after, &data) ==
            Success &&
        data && n) {
        // Xlib returns format-32 data as an array of C longs, 8 bytes each on 64-bit Linux, so the
        // ids can't be read as 32-bit integers.
        auto* ids = reinterpret_cast<unsigned long*>(data);
        order.assign(ids, ids + n);
    } else {
        ::Window r, p, *kids = nullptr;
        unsigned nk = 0;
        if (XQueryTree(fl_display, root, &r, &p, &kids, &nk) && kids) order.assign(kids, kids + nk);
        if (kids) XFree(kids);
    }
    if (data) XFree(data);
    std::vector<DesktopWindow> list;
    LONG sh = screenHeight();
    for (::Window w : order) {
        if (isToolkitOnlyWindow(w)) continue;
        XWindowAttributes a;
        if (!XGetWindowAttributes(fl_display, w, &a)) continue;
        DesktopWindow d;
        d.id = w;
        d.visible = a.map_state == IsViewable;
        int rx = 0, ry = 0;
        ::Window child;
        XTranslateCoordinates(fl_display, w, root, 0, 0, &rx, &ry, &child);
        // X counts y down from the top, the core up from the bottom. On a screen 1080 high, a
        // window at ry 100 with height 300 gets yBottom 680 and yTop 980.
        d.rect = RECTL{rx, sh - (ry + a.height), rx + a.width, sh - ry};
        d.title = titleOf(w);
        // Title changes of other programs' windows reach us only if we ask for them; our own
        // windows keep the event mask the toolkit gave them.
        if (!fl_find(w) && ds.watched.insert(w).second) XSelectInput(fl_display, w, PropertyChangeMask);
        list.push_back(std::move(d));
    }
    // Errors arrive later than the requests that cause them; the sync brings them in while the
    // ignoring handler is still installed.
    XSync(fl_display, False);
    XSetErrorHandler(old);
    // Forget windows that are gone, so a day of windows coming and going leaves nothing behind.
    for (auto it = ds.watched.begin(); it != ds.watched.end();)
        it = std::find(order.begin(), order.end(), *it) == order.end() ? ds.watched.erase(it) : std::next(it);
    ds.list = std::move(list);
    ds.dirty = false;
    ++ds.serial;
}

bool desktopWindows(std::vector<DesktopWindow>& out, unsigned long* serial) {
    if (ds.dirty) rebuildDesktop();
    // A caller that is up to date gets false and its list is left as it was; a null serial gets a
    // copy each time.
    if (serial && *serial == ds.serial) return false;
    out = ds.list;
    if (serial) *serial = ds.serial;
    return true;
}

// A belowOf of 0 means to the top; otherwise the window goes just below that one.
void restack(unsigned long id, unsigned long belowOf) {
    ::Window me = id;
    if (!me) return;
    ::Window root = RootWindow(fl_display, fl_screen);
    if (windowManagerRunning()) {
        // A managed window is restacked by the window manager, on our request.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = me;
        ev.xclient.message_type = ds.restack;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 2;
        ev.xclient.data.l[1] = static_cast<long>(belowOf);
        ev.xclient.data.l[2] = belowOf ? Below : Above;
        // Sent to the root with these masks because that is where a window manager listens for
        // requests.
        XSendEvent(fl_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        XWindowChanges c{};
        c.sibling = belowOf;
        c.stack_mode = belowOf ? Below : Above;
        // "On top" is below our own open menu, which must stay readable.
        if (!belowOf)
            if (::Window menu = lowestToolkitOnlyWindow(); menu && menu != me) {
                c.sibling = menu;
                c.stack_mode = Below;
                // belowOf also selects the value mask further down; without this the sibling would
                // be ignored.
                belowOf = menu;
            }
        auto old = XSetErrorHandler(ignoreXErrors);
        XConfigureWindow(fl_display, me, belowOf ? (CWSibling | CWStackMode) : CWStackMode, &c);
        XSync(fl_display, False);
        XSetErrorHandler(old);
    }
    XFlush(fl_display);
    // The snapshot is out of date even before any event arrives. A window manager acts later, and
    // the events from that mark it again.
    ds.dirty = true;
}

}  // namespace

void fillDesktopSlots(Driver& drv) {
    drv.restack = restack;
    drv.desktopWindows = desktopWindows;
    // False creates an atom whose name nobody has used yet, so the comparisons also work with a
    // window manager that starts later.
    ds.stacking = XInternAtom(fl_display, "_NET_CLIENT_LIST_STACKING", False);
    ds.clientList = XInternAtom(fl_display, "_NET_CLIENT_LIST", False);
    ds.netWmName = XInternAtom(fl_display, "_NET_WM_NAME", False);
    ds.utf8 = XInternAtom(fl_display, "UTF8_STRING", False);
    ds.wmCheck = XInternAtom(fl_display, "_NET_SUPPORTING_WM_CHECK", False);
    ds.restack = XInternAtom(fl_display, "_NET_RESTACK_WINDOW", False);
    // This replaces the program's whole event mask on the root. A later selection there must keep
    // both bits, or changes of windows and client lists go unnoticed.
    XSelectInput(fl_display, RootWindow(fl_display, fl_screen), SubstructureNotifyMask | PropertyChangeMask);
    Fl::add_system_handler(systemHandler, nullptr);
}

}  // namespace pm::x11
