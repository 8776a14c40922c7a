// The desktop's panels: windows of type _NET_WM_WINDOW_TYPE_DOCK, or reserving room along an
// edge (_NET_WM_STRUT_PARTIAL, _NET_WM_STRUT), found among the root's children and, inside a
// window manager's frame, its client. Most panels are in no client list, so they are looked for
// there; their frames' own geometry is kept current from the root's events.
#include <FL/Fl.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>

#include "pm/drivers/x11/x11_internal.h"
#include "pm/drivers/x11/x11_panels.h"

namespace pm::x11 {
namespace {

struct Atoms {
    Atom type = 0, dock = 0, strutPartial = 0, strut = 0;
};

Atoms& atoms(Display* d) {
    static Atoms a;
    if (!a.type) {
        a.type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
        a.dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
        a.strutPartial = XInternAtom(d, "_NET_WM_STRUT_PARTIAL", False);
        a.strut = XInternAtom(d, "_NET_WM_STRUT", False);
    }
    return a;
}

bool hasProperty(Display* d, ::Window w, Atom prop) {
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(d, w, prop, 0, 0, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
                     Success &&
                 type != 0;
    if (data) XFree(data);
    return found;
}

bool isDockType(Display* d, ::Window w) {
    const Atoms& a = atoms(d);
    Atom type = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    bool dock = false;
    if (XGetWindowProperty(d, w, a.type, 0, 16, False, XA_ATOM, &type, &format, &n, &after, &data) == Success && data &&
        format == 32) {
        auto* t = reinterpret_cast<Atom*>(data);
        dock = std::find(t, t + n, a.dock) != t + n;
    }
    if (data) XFree(data);
    return dock;
}

bool panelWindow(Display* d, ::Window w) {
    const Atoms& a = atoms(d);
    return isDockType(d, w) || hasProperty(d, w, a.strutPartial) || hasProperty(d, w, a.strut);
}

// The window itself or one below it, down to `levels` levels, that says it is a panel; 0 if none.
::Window panelWithin(Display* d, ::Window w, int levels) {
    if (fl_find(w)) return 0;
    if (panelWindow(d, w)) return w;
    if (levels == 0) return 0;
    ::Window found = 0;
    ::Window r, p, *kids = nullptr;
    unsigned nk = 0;
    if (XQueryTree(d, w, &r, &p, &kids, &nk) && kids)
        for (unsigned i = 0; i < nk && !found; ++i) found = panelWithin(d, kids[i], levels - 1);
    if (kids) XFree(kids);
    return found;
}

// Whether a frame of this place and size can be the bar docking looks for: along the top or the
// bottom edge of its screen, spanning more than half of its width.
bool barShaped(Display* d, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return false;
    int sx = 0, sy = 0, sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
    Fl::screen_xywh(sx, sy, sw, sh, x + w / 2, y + h / 2);
    const int slack = 2;
    bool atEdge = std::abs(y - sy) <= slack || std::abs(y + h - (sy + sh)) <= slack;
    return atEdge && w * 2 > sw && h * 2 <= sh;
}

}  // namespace

bool Panels::examine(Display* d, ::Window top) {
    // Our own windows (a docked frame is a dock window too) are no panels.
    if (fl_find(top)) return forget(top);
    // The window may be gone already.
    auto old = XSetErrorHandler(ignoreXErrors);
    XWindowAttributes attr;
    bool changed = false;
    if (!XGetWindowAttributes(d, top, &attr) || attr.c_class == InputOnly) {
        changed = forget(top);
    } else if (!barShaped(d, attr.x + attr.border_width, attr.y + attr.border_width, attr.width, attr.height)) {
        // Only a window that can be the bar is looked into, which takes a request for each
        // window in it: of a desktop with hundreds of windows most are not, and one is looked
        // into when it moves or grows into the bar's place. (The attributes' reply is all that
        // was asked: nothing else to wait for.)
        passedOver.insert(top);
        changed = forget(top);
    } else {
        passedOver.erase(top);
        changed = examineWindow(d, top, attr);
        XSync(d, False);
    }
    XSetErrorHandler(old);
    return changed;
}

bool Panels::examineWindow(Display* d, ::Window top, const XWindowAttributes& attr) {
    // A window manager's frame holds its client a level or two down (icewm's own task bar sits
    // in a frame within a frame).
    ::Window client = panelWithin(d, top, 2);
    if (!client) return forget(top);
    Panel n;
    n.frame = top;
    n.client = client;
    n.x = attr.x + attr.border_width;
    n.y = attr.y + attr.border_width;
    n.w = attr.width;
    n.h = attr.height;
    n.visible = attr.map_state == IsViewable;
    for (Panel& p : list)
        if (p.frame == top) {
            bool same = p.client == n.client && p.x == n.x && p.y == n.y && p.w == n.w && p.h == n.h &&
                        p.visible == n.visible;
            p = n;
            return !same;
        }
    list.push_back(n);
    return true;
}

bool Panels::forget(::Window top) {
    auto it = std::remove_if(list.begin(), list.end(), [&](const Panel& p) { return p.frame == top; });
    bool had = it != list.end();
    list.erase(it, list.end());
    return had;
}

void Panels::load(Display* d) {
    list.clear();
    passedOver.clear();
    ::Window r, p, *kids = nullptr;
    unsigned nk = 0;
    if (XQueryTree(d, RootWindow(d, DefaultScreen(d)), &r, &p, &kids, &nk) && kids)
        for (unsigned i = 0; i < nk; ++i) examine(d, kids[i]);
    if (kids) XFree(kids);
}

bool Panels::event(Display* d, const XEvent& e) {
    const ::Window root = RootWindow(d, DefaultScreen(d));
    switch (e.type) {
    case MapNotify:
        // A panel's type and struts are set before it maps: a new or restarted panel is seen here.
        return e.xmap.event == root && examine(d, e.xmap.window);
    case UnmapNotify:
    case DestroyNotify: {
        ::Window w = e.type == UnmapNotify ? e.xunmap.window : e.xdestroywindow.window;
        ::Window ev = e.type == UnmapNotify ? e.xunmap.event : e.xdestroywindow.event;
        if (ev != root) return false;
        if (e.type == DestroyNotify) {
            passedOver.erase(w);
            return forget(w);
        }
        for (Panel& p : list)
            if (p.frame == w && p.visible) {
                p.visible = false;
                return true;
            }
        return false;
    }
    case ConfigureNotify: {
        const XConfigureEvent& c = e.xconfigure;
        if (c.event != root) return false;
        int x = c.x + c.border_width, y = c.y + c.border_width;
        for (Panel& p : list)
            if (p.frame == c.window) {
                bool moved = x != p.x || y != p.y || c.width != p.w || c.height != p.h;
                p.x = x;
                p.y = y;
                p.w = c.width;
                p.h = c.height;
                return moved;
            }
        if (passedOver.count(c.window) && barShaped(d, x, y, c.width, c.height)) return examine(d, c.window);
        return false;
    }
    case ReparentNotify:
        // A client put into a frame (or taken out): the frame it is in now is the panel's.
        if (e.xreparent.event != root) return false;
        if (e.xreparent.parent == root) return examine(d, e.xreparent.window);
        passedOver.erase(e.xreparent.window);
        return forget(e.xreparent.window);
    default: return false;
    }
}

const Panel* Panels::bar(Display* d) const {
    // Along the top or the bottom edge of its screen, spanning more than half of its width;
    // of several, the widest.
    const Panel* best = nullptr;
    for (const Panel& p : list) {
        if (!p.visible || !barShaped(d, p.x, p.y, p.w, p.h)) continue;
        if (!best || p.w > best->w) best = &p;
    }
    return best;
}

}  // namespace pm::x11
