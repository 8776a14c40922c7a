#include "pm/drivers/x11/x11_identity.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <string>
#include <unordered_set>
#include <vector>

#include "pm/shl/program_identity.h"

namespace pm {
namespace {

int popupDepth = 0;
std::string className, classClass;  // WM_CLASS: instance and class
// The managed windows looked at since their creation: the icons go out at a window's first map
// only, not again each time the window manager gives it back to the root (as it does when it
// exits, which the monitor may see while the server itself is going away).
std::unordered_set<::Window> iconChecked;

Atom atom(const char* name) { return XInternAtom(fl_display, name, False); }

void setType(::Window w, const char* type) {
    Atom t = atom(type);
    XChangeProperty(fl_display, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&t), 1);
}

void setClass(::Window w) {
    if (className.empty()) return;
    XClassHint hint;
    hint.res_name = className.data();
    hint.res_class = classClass.data();
    XSetClassHint(fl_display, w, &hint);
}

bool hasIcon(::Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(fl_display, w, atom("_NET_WM_ICON"), 0, 0, False, AnyPropertyType, &type,
                                    &format, &count, &after, &data) == Success &&
                 type != None;
    if (data) XFree(data);
    return found;
}

// _NET_WM_ICON: for each size, its width and height, then its pixels as 0xAARRGGBB, each in a
// long as Xlib passes 32-bit items. The words are built for the one request and freed: the
// program keeps no copy of its icons beside the caller's pixels, which at five sizes would be
// some hundreds of kilobytes held for nothing.
void setIcon(::Window w) {
    const std::vector<IconImage>& icons = programIdentity().icons;
    if (icons.empty()) return;
    size_t words = 0;
    for (const IconImage& icon : icons) words += 2 + static_cast<size_t>(icon.size) * static_cast<size_t>(icon.size);
    std::vector<unsigned long> data;
    data.reserve(words);
    for (const IconImage& icon : icons) {
        data.push_back(static_cast<unsigned long>(icon.size));
        data.push_back(static_cast<unsigned long>(icon.size));
        const unsigned char* p = icon.rgba;
        for (int i = 0; i < icon.size * icon.size; ++i, p += 4)
            data.push_back(static_cast<unsigned long>(p[3]) << 24 | static_cast<unsigned long>(p[0]) << 16 |
                           static_cast<unsigned long>(p[1]) << 8 | p[2]);
    }
    XChangeProperty(fl_display, w, atom("_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// The toolkit gives the class only to the windows the window manager handles. Its menu
// windows (override-redirect) get none, and the type "menu" of a torn-off menu; ours get the
// class here, and the popup menu's type while one is open. Every managed window of ours gets
// the icons here, unless it was given them as it was created. The toolkit selects the structure
// events of each of its top-level windows, so the map of each comes to us on its own: nothing
// else on the desktop wakes this handler.
int identityHandler(void* event, void*) {
    auto* e = static_cast<XEvent*>(event);
    if (e->type == DestroyNotify && e->xdestroywindow.event == e->xdestroywindow.window) {
        iconChecked.erase(e->xdestroywindow.window);
        return 0;
    }
    if (e->type != MapNotify || e->xmap.event != e->xmap.window) return 0;
    ::Window xid = e->xmap.window;
    Fl_Window* w = fl_find(xid);
    if (!w) return 0;
    if (!e->xmap.override_redirect) {
        if (iconChecked.insert(xid).second && !hasIcon(xid)) setIcon(xid);
        return 0;
    }
    setClass(xid);
    if (w->menu_window() && popupDepth > 0) setType(xid, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
    return 0;  // the toolkit and the other handlers see the event too
}

}  // namespace

void setUpX11Identity() {
    static bool done = false;
    if (done) return;
    done = true;
    const ProgramIdentity& id = programIdentity();
    if (!id.windowClass.empty()) {
        className = id.windowClass;
        // The class part is the instance with its first letter in capitals, as the toolkit
        // writes it for the managed windows.
        classClass = className;
        classClass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(classClass[0])));
        Fl_Window::default_xclass(className.c_str());
    }
    Fl::add_system_handler(identityHandler, nullptr);
}

void markX11WindowKind(unsigned long xid, X11WindowKind kind) {
    if (!xid) return;
    switch (kind) {
    case X11WindowKind::normal:
        setType(xid, "_NET_WM_WINDOW_TYPE_NORMAL");
        setIcon(xid);
        break;
    case X11WindowKind::dialog:
        setType(xid, "_NET_WM_WINDOW_TYPE_DIALOG");
        setIcon(xid);
        break;
    case X11WindowKind::popupMenu:
        setType(xid, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
        setClass(xid);
        break;
    case X11WindowKind::dock:
        setType(xid, "_NET_WM_WINDOW_TYPE_DOCK");
        setIcon(xid);
        break;
    }
}

X11PopupMenuScope::X11PopupMenuScope() { ++popupDepth; }
X11PopupMenuScope::~X11PopupMenuScope() { --popupDepth; }

}  // namespace pm
