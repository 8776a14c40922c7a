// The desktop's window list, kept current from X events, and stacking of any top-level window.
//
// The list is read whole once (and again when a window manager comes or goes); after that the
// events X sends anyway keep it current: a moved or restacked window costs no request at all, a
// new window one batch of requests for its title and geometry, a renamed one a request for its
// title.
//   Without a window manager the top-level windows are the root's children, and the root's
//   substructure events (create, destroy, configure with the sibling below, map, unmap,
//   reparent, circulate) say everything.
//   Under a window manager they are its clients, in the order of the root's
//   _NET_CLIENT_LIST_STACKING, which is read again when it changes. A client's position comes
//   with the configure event the manager sends for every move (in root coordinates); a real
//   configure event (a resize, relative to the manager's frame) leaves the position to be asked
//   for once, when the list is next read. A frame mapped or unmapped (another desktop, an icon)
//   has the clients' states asked for again.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "pm/drivers/x11/x11_internal.h"
#include "pm/drivers/x11/x11_panels.h"

namespace pm::x11 {
namespace {

struct Entry {
    ::Window id = 0;
    std::string title;
    bool visible = false;
    int x = 0, y = 0, w = 0, h = 0;  // X coordinates, root relative
    ::Window frame = 0;  // the root's child it is in (a window manager's frame), 0 if not known
    bool needTitle = true;
    bool needAttributes = true;  // geometry and map state asked for at the next read
    bool watched = false;        // our event mask is on it (other programs' windows)
    int toolkitOnly = -1;        // one of our menus or outlines: 1, else 0; -1 not yet known
};

struct DesktopState {
    // A connection of its own: the events of other programs' windows wait in its socket until
    // the list is next read, and never wake the window thread while a window is dragged about.
    Display* dpy = nullptr;
    bool eventsWaiting = true;  // its socket had something when last looked at
    bool loaded = false;  // the list was read whole and is kept current since
    bool managed = false;  // a window manager runs: its clients are the list
    bool wmRunning = false;  // one runs, whether or not it lists its clients yet
    bool changed = true;
    // Since last told: a change that a window placed among the others cares about (all but
    // the moves and sizes of other programs' windows).
    bool news = false;
    bool stackingChanged = false;  // _NET_CLIENT_LIST_STACKING to be read again
    unsigned long serial = 1;
    std::vector<Entry> list;  // bottom of the stacking first
    Panels panels;            // the desktop's panels, listed or not
    std::vector<DesktopWindow> out;
    Atom stacking = 0, clientList = 0, netWmName = 0, utf8 = 0, wmCheck = 0, restack = 0;
} ds;

::Window root() { return RootWindow(ds.dpy, DefaultScreen(ds.dpy)); }

Entry* find(::Window w) {
    for (Entry& e : ds.list)
        if (e.id == w) return &e;
    return nullptr;
}

void erase(::Window w) {
    auto it = std::find_if(ds.list.begin(), ds.list.end(), [&](const Entry& e) { return e.id == w; });
    if (it == ds.list.end()) return;
    ds.list.erase(it);
    ds.changed = true;
}

// Puts w directly above `below` (at the bottom for 0); false when w is not listed.
bool placeAbove(::Window w, ::Window below) {
    auto it = std::find_if(ds.list.begin(), ds.list.end(), [&](const Entry& e) { return e.id == w; });
    if (it == ds.list.end()) return false;
    // Moved or sized in place: the order stays.
    if (below ? (it != ds.list.begin() && (it - 1)->id == below) : it == ds.list.begin()) return true;
    Entry e = std::move(*it);
    ds.list.erase(it);
    auto at = ds.list.begin();
    if (below) {
        auto b = std::find_if(ds.list.begin(), ds.list.end(), [&](const Entry& x) { return x.id == below; });
        at = b == ds.list.end() ? ds.list.end() : b + 1;
    }
    ds.list.insert(at, std::move(e));
    ds.changed = ds.news = true;
    return true;
}

bool isOurs(::Window w) { return fl_find(w) != nullptr; }

// Title changes and (under a window manager) moves of windows reach this connection only if it
// asks for them. Masks are per connection, so our own windows' masks on the toolkit's connection
// stay as the toolkit set them; with one connection for all, ours are left alone.
void watch(Entry& e) {
    if (e.watched) return;
    e.watched = true;
    if (ds.dpy == fl_display && isOurs(e.id)) return;
    XSelectInput(ds.dpy, e.id, ds.managed ? (PropertyChangeMask | StructureNotifyMask) : PropertyChangeMask);
}

bool windowManagerRunning() {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(ds.dpy, root(), ds.wmCheck, 0, 1, False, XA_WINDOW, &type, &format, &n, &after,
                                    &data) == Success &&
                 data && n == 1;
    if (data) XFree(data);
    return found;
}

std::string titleOf(::Window w) {
    if (Fl_Window* ours = fl_find(w)) return ours->label() ? ours->label() : "";
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(ds.dpy, w, ds.netWmName, 0, 256, False, ds.utf8, &type, &format, &n, &after, &data) ==
            Success &&
        data && n) {
        title.assign(reinterpret_cast<char*>(data), n);
    } else {
        char* name = nullptr;
        if (XFetchName(ds.dpy, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    if (data) XFree(data);
    return title;
}

std::vector<::Window> stackingOrder() {
    std::vector<::Window> order;
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(ds.dpy, root(), ds.stacking, 0, 4096, False, XA_WINDOW, &type, &format, &n, &after,
                           &data) == Success &&
        data && n) {
        auto* ids = reinterpret_cast<unsigned long*>(data);
        order.assign(ids, ids + n);
    }
    if (data) XFree(data);
    return order;
}

// The new order of a managed desktop: entries kept, new clients added to be asked about.
void applyOrder(const std::vector<::Window>& order) {
    std::vector<Entry> next;
    next.reserve(order.size());
    for (::Window w : order) {
        auto it = std::find_if(ds.list.begin(), ds.list.end(), [&](const Entry& e) { return e.id == w; });
        if (it != ds.list.end()) {
            next.push_back(std::move(*it));
        } else {
            Entry e;
            e.id = w;
            next.push_back(std::move(e));
        }
    }
    ds.list = std::move(next);
    ds.changed = true;
}

// Reads the whole list: at the first use, and when a window manager came or went.
void loadAll() {
    auto old = XSetErrorHandler(ignoreXErrors);
    ds.managed = ds.wmRunning = windowManagerRunning();
    for (Entry& e : ds.list)
        if (e.watched && !(ds.dpy == fl_display && isOurs(e.id))) XSelectInput(ds.dpy, e.id, NoEventMask);
    ds.list.clear();
    std::vector<::Window> order;
    if (ds.managed) order = stackingOrder();
    if (order.empty()) {
        ::Window r, p, *kids = nullptr;
        unsigned nk = 0;
        if (XQueryTree(ds.dpy, root(), &r, &p, &kids, &nk) && kids) order.assign(kids, kids + nk);
        if (kids) XFree(kids);
        ds.managed = false;
    }
    applyOrder(order);
    XSync(ds.dpy, False);
    XSetErrorHandler(old);
    ds.panels.load(ds.dpy);
    ds.loaded = true;
    ds.stackingChanged = false;
}

// The root's child that holds w (w itself when it is one), 0 when it is gone.
::Window frameOf(::Window w) {
    const ::Window r = root();
    for (int depth = 0; depth < 8; ++depth) {
        ::Window rr, parent = 0, *kids = nullptr;
        unsigned nk = 0;
        if (!XQueryTree(ds.dpy, w, &rr, &parent, &kids, &nk)) return 0;
        if (kids) XFree(kids);
        if (parent == r || parent == 0) return w;
        w = parent;
    }
    return 0;
}

// Asks for what the events did not say, all windows in one go.
void complete() {
    bool any = false;
    for (const Entry& e : ds.list) any = any || e.needTitle || e.needAttributes || !e.watched;
    if (!any) return;
    auto old = XSetErrorHandler(ignoreXErrors);
    std::vector<::Window> gone;
    for (Entry& e : ds.list) {
        watch(e);
        if (e.needAttributes) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(ds.dpy, e.id, &a)) {
                gone.push_back(e.id);
                continue;
            }
            int rx = 0, ry = 0;
            ::Window child;
            XTranslateCoordinates(ds.dpy, e.id, root(), 0, 0, &rx, &ry, &child);
            e.x = rx;
            e.y = ry;
            if (!e.frame) e.frame = frameOf(e.id);
            e.w = a.width;
            e.h = a.height;
            e.visible = a.map_state == IsViewable;
            e.needAttributes = false;
        }
        if (e.needTitle) {
            e.title = titleOf(e.id);
            e.needTitle = false;
        }
    }
    XSync(ds.dpy, False);
    XSetErrorHandler(old);
    for (::Window w : gone) erase(w);
    ds.changed = true;
}

int systemHandler(void* event, void*) {
    auto* e = static_cast<XEvent*>(event);
    if (!ds.loaded) return 0;
    const ::Window r = root();
    if (ds.panels.event(ds.dpy, *e)) ds.changed = ds.news = true;
    switch (e->type) {
    case CreateNotify:
        if (!ds.managed && e->xcreatewindow.parent == r && !find(e->xcreatewindow.window)) {
            Entry n;
            n.id = e->xcreatewindow.window;
            // Inside the border, as the window's own coordinates are.
            n.x = e->xcreatewindow.x + e->xcreatewindow.border_width;
            n.y = e->xcreatewindow.y + e->xcreatewindow.border_width;
            n.w = e->xcreatewindow.width;
            n.h = e->xcreatewindow.height;
            n.needAttributes = false;  // new windows start unmapped, at the top
            ds.list.push_back(std::move(n));
            ds.changed = true;
        }
        break;
    case DestroyNotify:
        if (find(e->xdestroywindow.window)) {
            erase(e->xdestroywindow.window);
            ds.news = true;
        }
        break;
    case ReparentNotify:
        if (ds.managed) break;  // the manager's frames: its client list says what counts
        if (e->xreparent.parent != r) {
            if (find(e->xreparent.window)) ds.news = true;
            erase(e->xreparent.window);
        } else if (!find(e->xreparent.window)) {
            Entry n;
            n.id = e->xreparent.window;
            ds.list.push_back(std::move(n));
            ds.changed = ds.news = true;
        }
        break;
    case ConfigureNotify: {
        const XConfigureEvent& c = e->xconfigure;
        Entry* en = find(c.window);
        if (!en) {
            // A frame of the manager moved with its client: the client's own event follows.
            break;
        }
        if (!ds.managed || c.send_event) {
            // Root coordinates: a root child's own, or those the manager reports for a move.
            int x = c.x + c.border_width, y = c.y + c.border_width;
            if (x != en->x || y != en->y || c.width != en->w || c.height != en->h) ds.changed = true;
            en->x = x;
            en->y = y;
        } else {
            en->needAttributes = true;  // relative to the manager's frame: asked for once
            ds.changed = true;
        }
        if (c.width != en->w || c.height != en->h) ds.changed = true;
        en->w = c.width;
        en->h = c.height;
        // Our own windows' places matter to us (a frame that follows its shape, or docks);
        // another program's window only when it is restacked.
        if (ds.changed && isOurs(c.window)) ds.news = true;
        if (!ds.managed && c.event == r) placeAbove(c.window, c.above);
        break;
    }
    case CirculateNotify:
        if (!ds.managed && e->xcirculate.event == r) {
            if (e->xcirculate.place == PlaceOnTop) {
                ::Window top = ds.list.empty() ? 0 : ds.list.back().id;
                if (top != e->xcirculate.window) placeAbove(e->xcirculate.window, top);
            } else {
                placeAbove(e->xcirculate.window, 0);
            }
        }
        break;
    case MapNotify:
    case UnmapNotify: {
        ::Window w = e->type == MapNotify ? e->xmap.window : e->xunmap.window;
        if (Entry* en = find(w)) {
            en->visible = e->type == MapNotify;
            ds.changed = ds.news = true;
        } else if (ds.managed && (e->type == MapNotify ? e->xmap.event : e->xunmap.event) == r) {
            // A frame: whether its client is still viewable is asked for again (all clients' when
            // the frame's client is not known yet).
            for (Entry& x : ds.list)
                if (x.frame == w || x.frame == 0) x.needAttributes = true;
            ds.news = true;
        }
        break;
    }
    case PropertyNotify: {
        const XPropertyEvent& p = e->xproperty;
        if (p.window == r) {
            if (p.atom == ds.wmCheck) ds.loaded = false;  // a window manager came or went
            else if (ds.managed && p.atom == ds.stacking) ds.stackingChanged = true;
            // A window manager that had listed no client yet when the list was read.
            else if (ds.wmRunning && p.atom == ds.stacking) ds.loaded = false;
            else break;
            ds.news = true;
        } else if (p.atom == XA_WM_NAME || p.atom == ds.netWmName) {
            if (Entry* en = find(p.window)) {
                en->needTitle = true;
                ds.news = true;
            }
        }
        break;
    }
    default: break;
    }
    return 0;  // FLTK sees every event too
}

constexpr int kBurstEvents = 256;

// Takes what the desktop's connection has received since the last look: the window thread's
// wait watches its socket and says when something came.
void drain() {
    if (ds.dpy == fl_display) return;
    if (!ds.eventsWaiting && XQLength(ds.dpy) == 0) return;
    ds.eventsWaiting = false;
    // One read takes all that waits; the events are then handled from Xlib's queue.
    XEventsQueued(ds.dpy, QueuedAfterReading);
    int handled = 0;
    while (XQLength(ds.dpy) > 0) {
        XEvent ev;
        XNextEvent(ds.dpy, &ev);
        systemHandler(&ev, nullptr);
        ++handled;
    }
    // A burst (many windows opened or closed at once) leaves Xlib's spare records behind.
    if (handled >= kBurstEvents) noteMemoryToGiveBack();
}

bool desktopWindows(std::vector<DesktopWindow>& out, unsigned long* serial) {
    drain();
    if (!ds.loaded) loadAll();
    if (ds.stackingChanged) {
        ds.stackingChanged = false;
        applyOrder(stackingOrder());
    }
    complete();
    if (ds.changed) {
        ds.changed = false;
        ++ds.serial;
        ds.out.clear();
        LONG sh = screenHeight();
        for (Entry& e : ds.list) {
            if (e.toolkitOnly < 0) e.toolkitOnly = isToolkitOnlyWindow(e.id) ? 1 : 0;
            if (e.toolkitOnly) continue;  // our menus and outlines are no desktop windows
            DesktopWindow d;
            d.id = e.id;
            d.title = e.title;
            d.visible = e.visible;
            d.rect = RECTL{e.x, sh - (e.y + e.h), e.x + e.w, sh - e.y};
            ds.out.push_back(std::move(d));
        }
        // The panel is the bar that docking looks for, at its frame's place; one that no list
        // holds is added on top.
        if (const Panel* p = ds.panels.bar(ds.dpy)) {
            RECTL rect{p->x, sh - (p->y + p->h), p->x + p->w, sh - p->y};
            auto it = std::find_if(ds.out.begin(), ds.out.end(),
                                   [&](const DesktopWindow& d) { return d.id == p->client || d.id == p->frame; });
            if (it == ds.out.end()) {
                DesktopWindow d;
                d.id = p->client;
                ds.out.push_back(d);
                it = ds.out.end() - 1;
            }
            it->bar = true;
            it->visible = p->visible;
            it->rect = rect;
        }
    }
    if (XQLength(ds.dpy) > 0) ds.eventsWaiting = true;  // read with a reply meanwhile
    if (serial && *serial == ds.serial) return false;
    out = ds.out;
    if (serial) *serial = ds.serial;
    return true;
}

// Some window managers (fluxbox) raise a dock window on no request once a panel has been mapped
// over it in the same layer: a dock window of ours asked for in vain for two seconds is mapped
// anew, which puts it on top of the layer; twice at most until it needs no asking.
struct VainRestacks {
    ::Window me = 0;
    unsigned long belowOf = 0;
    std::chrono::steady_clock::time_point last{};
    int asked = 0, remapped = 0;
} vain;
constexpr int kVainAsks = 8;

void noteRestack(::Window me, unsigned long belowOf) {
    auto now = std::chrono::steady_clock::now();
    if (me != vain.me || belowOf != vain.belowOf || now - vain.last > std::chrono::seconds(1))
        vain = VainRestacks{me, belowOf, now, 0, 0};
    vain.last = now;
    if (++vain.asked < kVainAsks || vain.remapped >= 2) return;
    vain.asked = 0;
    if (remapDockWindow(me)) ++vain.remapped;
}

void restack(unsigned long id, unsigned long belowOf) {
    ::Window me = id;
    if (!me) return;
    drain();
    if (!ds.loaded) loadAll();
    if (ds.managed && isOurs(me)) noteRestack(me, belowOf);
    if (ds.managed) {
        // A managed window is restacked by the window manager, on our request.
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = me;
        ev.xclient.message_type = ds.restack;
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = 2;
        ev.xclient.data.l[1] = static_cast<long>(belowOf);
        ev.xclient.data.l[2] = belowOf ? Below : Above;
        XSendEvent(ds.dpy, root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        XWindowChanges c{};
        c.sibling = belowOf;
        c.stack_mode = belowOf ? Below : Above;
        // "On top" is below our own open menu, which must stay readable.
        if (!belowOf)
            if (::Window menu = lowestToolkitOnlyWindow(); menu && menu != me) {
                c.sibling = menu;
                c.stack_mode = Below;
                belowOf = menu;
            }
        auto old = XSetErrorHandler(ignoreXErrors);
        XConfigureWindow(ds.dpy, me, belowOf ? (CWSibling | CWStackMode) : CWStackMode, &c);
        XSync(ds.dpy, False);
        XSetErrorHandler(old);
    }
    XFlush(ds.dpy);
    // The new order arrives as events (configure, or the manager's stacking list).
    if (XQLength(ds.dpy) > 0) ds.eventsWaiting = true;
}

}  // namespace

void releaseDesktopSpareEvents() {
    if (ds.dpy != fl_display) releaseSpareEvents(ds.dpy);
}

int desktopEventsFd() { return !ds.dpy || ds.dpy == fl_display ? -1 : ConnectionNumber(ds.dpy); }

void noteDesktopEvents() { ds.eventsWaiting = true; }

void readDesktopEvents() {
    ds.eventsWaiting = true;
    drain();
}

bool desktopEventsWaiting() {
    if (ds.dpy == fl_display) return false;
    if (XQLength(ds.dpy) > 0) return true;
    pollfd p{ConnectionNumber(ds.dpy), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

bool takeDesktopNews() {
    bool news = ds.news;
    ds.news = false;
    return news;
}

void fillDesktopSlots(Driver& drv) {
    drv.restack = restack;
    drv.desktopWindows = desktopWindows;
    ds.dpy = XOpenDisplay(DisplayString(fl_display));
    if (ds.dpy) {
        XSetIOErrorExitHandler(ds.dpy, [](Display*, void*) { displayLost(); }, nullptr);
    } else {
        ds.dpy = fl_display;  // one connection for all: the toolkit hands us the events
    }
    ds.stacking = XInternAtom(ds.dpy, "_NET_CLIENT_LIST_STACKING", False);
    ds.clientList = XInternAtom(ds.dpy, "_NET_CLIENT_LIST", False);
    ds.netWmName = XInternAtom(ds.dpy, "_NET_WM_NAME", False);
    ds.utf8 = XInternAtom(ds.dpy, "UTF8_STRING", False);
    ds.wmCheck = XInternAtom(ds.dpy, "_NET_SUPPORTING_WM_CHECK", False);
    ds.restack = XInternAtom(ds.dpy, "_NET_RESTACK_WINDOW", False);
    XSelectInput(ds.dpy, root(), SubstructureNotifyMask | PropertyChangeMask);
    XFlush(ds.dpy);
    if (ds.dpy == fl_display) Fl::add_system_handler(systemHandler, nullptr);
}

}  // namespace pm::x11
