#include "pm/x11_identity.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <string>
#include <vector>

#include "pm/program_identity.h"

namespace pm {
namespace {

int popupDepth = 0;
std::string className, classClass;  // WM_CLASS: instance and class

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

// The toolkit gives class and icons only to the windows the window manager handles. Its
// menu windows (override-redirect) get neither, and the type "menu" of a torn-off menu; ours
// get the class here, and the popup menu's type while one is open. They are ours when the
// toolkit knows them, which it does from their creation on.
int identityHandler(void* event, void*) {
    auto* e = static_cast<XEvent*>(event);
    if (e->type != CreateNotify || !e->xcreatewindow.override_redirect) return 0;
    Fl_Window* w = fl_find(e->xcreatewindow.window);
    if (!w) return 0;
    setClass(e->xcreatewindow.window);
    if (w->menu_window() && popupDepth > 0) setType(e->xcreatewindow.window, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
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
    if (!id.icons.empty()) {
        // The images point at the caller's pixels, which live as long as the program; so do
        // they (the toolkit keeps using them), and their list is never destroyed.
        static auto* images = new std::vector<Fl_RGB_Image*>;
        for (const IconImage& icon : id.icons) images->push_back(new Fl_RGB_Image(icon.rgba, icon.size, icon.size, 4));
        std::vector<const Fl_RGB_Image*> list(images->begin(), images->end());
        Fl_Window::default_icons(list.data(), static_cast<int>(list.size()));
    }
    // The handler needs the creation of every top-level window: keep what is selected on the
    // root already and add that.
    ::Window root = RootWindow(fl_display, fl_screen);
    XWindowAttributes a;
    long mask = XGetWindowAttributes(fl_display, root, &a) ? a.your_event_mask : 0;
    XSelectInput(fl_display, root, mask | SubstructureNotifyMask);
    Fl::add_system_handler(identityHandler, nullptr);
}

void markX11WindowKind(unsigned long xid, X11WindowKind kind) {
    if (!xid) return;
    switch (kind) {
    case X11WindowKind::normal: setType(xid, "_NET_WM_WINDOW_TYPE_NORMAL"); break;
    case X11WindowKind::dialog: setType(xid, "_NET_WM_WINDOW_TYPE_DIALOG"); break;
    case X11WindowKind::popupMenu:
        setType(xid, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
        setClass(xid);
        break;
    }
}

X11PopupMenuScope::X11PopupMenuScope() { ++popupDepth; }
X11PopupMenuScope::~X11PopupMenuScope() { --popupDepth; }

}  // namespace pm
