// Top-level windows of the X11 driver: FLTK windows showing the core's surfaces, their input
// handed back to the window core, and the outline of a rectangle being tracked.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "pm/win/win.h"
#include "pm/drivers/x11/x11_identity.h"
#include "pm/drivers/x11/x11_internal.h"
#include "pm/drivers/x11/x11_top_level.h"

namespace pm::x11 {
namespace {

bool exposed = false;

// Whether a window is in the task bar and the window switcher. The toolkit marks every window
// without a border "skip taskbar" (_NET_WM_STATE_SKIP_TASKBAR) as it maps it, whatever the window
// is: the mark is set right for each window here, in the property a window manager reads when
// it takes the window on, and by a request to one that already has.
void setListed(::Window xw, bool listed) {
    Atom state = XInternAtom(fl_display, "_NET_WM_STATE", False);
    Atom skip[2] = {XInternAtom(fl_display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                    XInternAtom(fl_display, "_NET_WM_STATE_SKIP_PAGER", False)};
    Atom type;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    if (XGetWindowProperty(fl_display, xw, state, 0, 64, False, XA_ATOM, &type, &format, &n, &after, &data) == Success &&
        data && format == 32) {
        auto* a = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < n; ++i)
            if (a[i] != skip[0] && a[i] != skip[1]) atoms.push_back(a[i]);
    }
    if (data) XFree(data);
    if (!listed) atoms.insert(atoms.end(), skip, skip + 2);
    XChangeProperty(fl_display, xw, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = xw;
    ev.xclient.message_type = state;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = listed ? 0 : 1;  // remove, add
    ev.xclient.data.l[1] = static_cast<long>(skip[0]);
    ev.xclient.data.l[2] = static_cast<long>(skip[1]);
    ev.xclient.data.l[3] = 1;  // a normal application
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &ev);
}

bool pointerButtonHeld() {
    ::Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(fl_display, RootWindow(fl_display, fl_screen), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return (mask & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

Fl_Cursor cursorFor(LONG sp) {
    switch (sp) {
    case SPTR_SIZEWE: return FL_CURSOR_WE;
    case SPTR_SIZENS: return FL_CURSOR_NS;
    case SPTR_SIZENWSE: return FL_CURSOR_NWSE;
    case SPTR_SIZENESW: return FL_CURSOR_NESW;
    case SPTR_MOVE:
    case SPTR_SIZE: return FL_CURSOR_MOVE;
    case SPTR_WAIT: return FL_CURSOR_WAIT;
    case SPTR_TEXT: return FL_CURSOR_INSERT;
    default: return FL_CURSOR_DEFAULT;
    }
}

// The host window of a frame or any other window but a dialog: an FLTK window showing the
// core's surface, its input handed back to the window core.
class HostWin : public Fl_Window, public TopLevel {
public:
    HostWin(const TopLevelInfo& info)
        : Fl_Window(0, 0, 1, 1), hwnd_(info.hwnd), title_(info.title), listed_(info.taskList), popup_(info.popup),
          kind_(info.popup ? X11WindowKind::popupMenu : info.owned ? X11WindowKind::dialog : X11WindowKind::normal),
          role_(info.desktopRole) {
        label(title_.c_str());
        if (!info.decorated) border(0);
        if (info.popup) set_override();
        callback([](Fl_Widget* w, void*) { inputClose(static_cast<HostWin*>(w)->hwnd_); });
        end();
    }

    void show() override {
        // The toolkit moves a new top-level window fully onto the screen; ours goes where it
        // was placed, also partly off the screen.
        bool creating = !shown();
        int wantX = x(), wantY = y();
        Fl_Window::show();
        if (creating && fl_xid(this)) {
            // The toolkit maps a new window within show(), with no hook before: the type goes
            // out right behind the map request, before the window manager can look.
            markX11WindowKind(fl_xid(this), dockType() ? X11WindowKind::dock : kind_);
            if (!popup_) writeDesktopRole(fl_xid(this), role_);
            XMoveWindow(fl_display, fl_xid(this), wantX, wantY);
            Fl_Window::resize(wantX, wantY, w(), h());
            if (!popup_) {
                setListed(fl_xid(this), listed_);
                // A window manager quick enough to take the window on before the states above
                // arrived is asked for them as for a change.
                if (role_) requestDesktopRole(fl_xid(this), 0, role_);
            }
            requested_ = std::chrono::steady_clock::now();
            awaitingAnswer_ = true;
        }
        shown_ = true;
    }

    void setRole(ULONG roles) {
        ULONG from = role_;
        role_ = roles;
        if (popup_ || !shown() || !fl_xid(this)) return;
        if (((from ^ roles) & DR_DOCK) && kind_ == X11WindowKind::normal && !docksBecomeBars()) {
            // Window managers read the type when they take a window on: the same X window is
            // withdrawn and mapped anew as a window of the other type, at the same place.
            remap();
            return;
        }
        requestDesktopRole(fl_xid(this), from, roles);
    }

    bool dockType() const { return (role_ & DR_DOCK) && kind_ == X11WindowKind::normal && !docksBecomeBars(); }
    bool isDock() { return dockType() && shown() && fl_xid(this); }

    // Withdraws the window and maps it again with its present type and states.
    void remap() {
            ::Window xw = fl_xid(this);
            XUnmapWindow(fl_display, xw);
            XEvent ev{};
            ev.xunmap.type = UnmapNotify;
            ev.xunmap.event = RootWindow(fl_display, fl_screen);
            ev.xunmap.window = xw;
            ev.xunmap.from_configure = False;
            XSendEvent(fl_display, ev.xunmap.event, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
            markX11WindowKind(xw, dockType() ? X11WindowKind::dock : kind_);
            writeDesktopRole(xw, role_);
            setListed(xw, listed_);
            XMoveWindow(fl_display, xw, x(), y());
            XMapWindow(fl_display, xw);
            requested_ = std::chrono::steady_clock::now();
            awaitingAnswer_ = true;
            requestDesktopRole(xw, 0, role_);
    }
    void hide() override {
        shown_ = false;
        if (shown() && fl_xid(this)) releaseUploads(fl_xid(this));
        Fl_Window::hide();
    }

    void place(LONG x, LONG y, LONG cx, LONG cy) override {
        placing_ = true;
        // X coordinates are 16 bits wide, sizes 15: a place beyond them would wrap around.
        cx = std::clamp<LONG>(cx, 1, 32767);
        cy = std::clamp<LONG>(cy, 1, 32767);
        x = std::clamp<LONG>(x, -32768, 32767);
        int xy = static_cast<int>(std::clamp<long long>(
            static_cast<long long>(screenHeight()) - (static_cast<long long>(y) + cy), -32768, 32767));
        if (cx != w() || cy != h()) {
            requested_ = std::chrono::steady_clock::now();
            awaitingAnswer_ = true;
        }
        if (x != this->x() || xy != this->y() || cx != w() || cy != h()) resize(static_cast<int>(x), xy, cx, cy);
        placing_ = false;
    }

    void resize(int x, int y, int w, int h) override {
        // The toolkit asks the server where the window is when it has news of it. As the server
        // goes under a window manager, that news (the frame handed back to the root window) is
        // read just as the connection breaks, and the answers are then whatever the toolkit's
        // variables held: the window keeps the last place known instead.
        if (displayIsGone()) return;
        // A window manager that moved or sized the window tells the core. Its first answer to
        // the program's own placement, when it gives another size (a minimum of its own), with
        // no button held to drag a border, is the manager's choice, not the user's.
        bool sized = w != this->w() || h != this->h();
        Fl_Window::resize(x, y, w, h);
        // The toolkit fixes a window it sizes itself at its new size (minimum = maximum), over
        // the limits the window was given: give them again, or the window manager refuses every
        // resize from then on.
        if (placing_ && sized && limits_[0] >= 0) size_range(limits_[0], limits_[1], limits_[2], limits_[3]);
        if (!placing_ && shown_) {
            // Without a window manager nobody imposes: any other size came from another client.
            bool imposed = awaitingAnswer_ && sized &&
                           std::chrono::steady_clock::now() - requested_ < std::chrono::seconds(2) &&
                           !pointerButtonHeld() && supportingWindowManager() != 0;
            awaitingAnswer_ = false;
            inputMoved(hwnd_, x, screenHeight() - (y + h), w, h, imposed);
        }
    }

    void setSizeLimits(LONG minCx, LONG minCy, LONG maxCx, LONG maxCy) override {
        // Without limits of its own the toolkit tells the window manager minimum = maximum =
        // the present size, and every resize from outside is refused.
        int lim[4] = {static_cast<int>(std::max<LONG>(minCx, 1)), static_cast<int>(std::max<LONG>(minCy, 1)),
                      static_cast<int>(std::max<LONG>(maxCx, 0)), static_cast<int>(std::max<LONG>(maxCy, 0))};
        if (std::equal(lim, lim + 4, limits_)) return;
        std::copy(lim, lim + 4, limits_);
        size_range(lim[0], lim[1], lim[2], lim[3]);
    }

    void showSurface(const Surface& s, const RECTL& r) override {
        if (gone_ || !shown() || !fl_xid(this)) return;
        uploadSurface(fl_xid(this), this, s, r);
    }

    Fl_Window* toolkitWindow() override { return this; }

    void destroy() override {
        // The toolkit's record of a window that another client destroyed is left as it is:
        // hiding or deleting it would reach the vanished drawable.
        if (gone_) return;
        hide();
        Fl::delete_widget(this);
    }

    void showOrHide(bool show) override {
        if (gone_) return;
        if (show)
            this->show();
        else
            hide();
        XFlush(fl_display);
    }

    void setTitle(const char* t) override {
        title_ = t ? t : "";
        label(title_.c_str());
    }

    void setPointer(LONG sp) override { cursor(cursorFor(sp)); }

    void setDesktopRole(ULONG roles) override {
        if (!gone_) setRole(roles);
    }

    unsigned long hostId() override { return fl_xid(this); }

    void draw() override {
        // Expose: the surface is the backing store, so the core only has to flush it again.
        inputExpose(hwnd_);
        exposed = true;
    }

    int handle(int e) override {
        LONG dx = Fl::event_x_root();
        LONG dy = screenHeight() - 1 - Fl::event_y_root();
        switch (e) {
        case FL_ENTER:
        case FL_MOVE:
        case FL_DRAG:
            inputMouse(hwnd_, MouseEvent::Move, dx, dy, false);
            return 1;
        case FL_LEAVE:
            inputPointerLeft(hwnd_);
            return 1;
        case FL_PUSH: {
            bool dbl = Fl::event_clicks() > 0;
            int b = Fl::event_button();
            inputMouse(hwnd_, b == FL_LEFT_MOUSE ? MouseEvent::Button1Down
                              : b == FL_RIGHT_MOUSE ? MouseEvent::Button2Down : MouseEvent::Button3Down,
                       dx, dy, dbl);
            return 1;
        }
        case FL_RELEASE: {
            int b = Fl::event_button();
            inputMouse(hwnd_, b == FL_LEFT_MOUSE ? MouseEvent::Button1Up
                              : b == FL_RIGHT_MOUSE ? MouseEvent::Button2Up : MouseEvent::Button3Up,
                       dx, dy, false);
            return 1;
        }
        case FL_SHOW:
            // Mapped: the window manager has taken the window on. One that did so before the
            // states arrived, and ignored the requests for an unmanaged window, hears them now.
            if (role_ && !popup_ && shown() && fl_xid(this)) requestDesktopRole(fl_xid(this), 0, role_);
            return Fl_Window::handle(e);
        case FL_FOCUS:
        case FL_UNFOCUS: return 1;
        case FL_DND_ENTER:
        case FL_DND_DRAG:
        case FL_DND_LEAVE:
        case FL_DND_RELEASE: return 1;  // accept text drops (fonts dragged onto a pane)
        case FL_PASTE:
            inputDrop(hwnd_, dx, dy, Fl::event_text());
            return 1;
        case FL_KEYDOWN:
        case FL_KEYUP:
        case FL_SHORTCUT: {
            int k = Fl::event_key();
            USHORT vk = 0;
            switch (k) {
            case FL_Escape: vk = VK_ESC; break;
            case FL_Enter: vk = VK_NEWLINE; break;
            case FL_KP_Enter: vk = VK_ENTER; break;
            case FL_Left: vk = VK_LEFT; break;
            case FL_Right: vk = VK_RIGHT; break;
            case FL_Up: vk = VK_UP; break;
            case FL_Down: vk = VK_DOWN; break;
            case FL_Tab: vk = VK_TAB; break;
            case FL_F + 10: vk = VK_F10; break;
            case FL_Menu: vk = VK_CONTEXTMENU; break;
            default: break;
            }
            ULONG ch = Fl::event_length() > 0 ? static_cast<unsigned char>(Fl::event_text()[0]) : 0;
            inputKey(hwnd_, vk, ch, e == FL_KEYUP, Fl::event_state(FL_SHIFT) != 0);
            return 1;
        }
        default: return Fl_Window::handle(e);
        }
    }

    HWND hwnd_;
    std::string title_;
    bool listed_;
    bool popup_;
    X11WindowKind kind_;
    ULONG role_ = 0;
    std::chrono::steady_clock::time_point requested_{};  // the program last sized or mapped it
    bool awaitingAnswer_ = false;  // no configure event came since
    int limits_[4] = {-1, -1, -1, -1};
    bool placing_ = false;
    bool shown_ = false;
    bool gone_ = false;  // another client destroyed the X window
};

// Another client may destroy one of our windows outright (xdotool windowclose, a confused window
// manager). The toolkit then hides the window from within its event handler and crashes in its
// Xft teardown of the vanished drawable (FLTK 1.3). Take the event from it: the window counts as
// closed, so the program ends, or the dialog closes, through its normal path with the settings
// saved, and the dead X window is never touched again.
int onForeignDestroy(void* event, void*) {
    auto* e = static_cast<XEvent*>(event);
    if (e->type != DestroyNotify) return 0;
    auto* h = dynamic_cast<HostWin*>(fl_find(e->xdestroywindow.window));
    if (!h || h->gone_) return 0;
    h->gone_ = true;
    inputClose(h->hwnd_);
    return 1;
}

// The outline of a tracked rectangle: four thin override-redirect windows, each showing pixels
// that alternate black and white, so the outline shows on any background, dark or light. (An
// outline drawn inverted on the root window shows nothing under a compositor, and leaves stray
// lines wherever a window repaints beneath it while it is shown, as the panes do each second.)
class OutlineStrip : public Fl_Window {
public:
    OutlineStrip() : Fl_Window(0, 0, 1, 1) {
        border(0);
        set_override();
        end();
    }
    void draw() override {
        int wd = w(), ht = h();
        std::vector<uchar> rgb(static_cast<size_t>(wd) * static_cast<size_t>(ht) * 3);
        for (int y = 0; y < ht; ++y)
            for (int x = 0; x < wd; ++x) {
                // In screen coordinates, so that the four strips' patterns meet at the corners.
                uchar v = ((this->x() + x + this->y() + y) & 1) ? 0 : 255;
                uchar* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(wd) + static_cast<size_t>(x)) * 3];
                p[0] = p[1] = p[2] = v;
            }
        fl_draw_image(rgb.data(), 0, 0, wd, ht, 3);
    }
};

OutlineStrip* outline[4] = {};

void trackFeedback(const RECTL* r) {
    if (!r) {
        for (auto* w : outline)
            if (w) w->hide();
        return;
    }
    for (auto*& w : outline)
        if (!w) w = new OutlineStrip;
    int l = r->xLeft, rr = r->xRight, t = screenHeight() - r->yTop, b = screenHeight() - r->yBottom;
    int wd = std::max(rr - l, 2), ht = std::max(b - t, 2);
    outline[0]->resize(l, t, wd, 2);
    outline[1]->resize(l, b - 2, wd, 2);
    outline[2]->resize(l, t, 2, ht);
    outline[3]->resize(rr - 2, t, 2, ht);
    for (auto* w : outline) {
        w->show();
        w->redraw();
    }
    XFlush(fl_display);
}

}  // namespace

bool remapDockWindow(::Window w) {
    auto* h = dynamic_cast<HostWin*>(fl_find(w));
    if (!h || h->gone_ || !h->isDock()) return false;
    h->remap();
    XFlush(fl_display);
    return true;
}

bool isToolkitOnlyWindow(::Window w) {
    Fl_Window* f = fl_find(w);
    return f && !dynamic_cast<HostWin*>(f);
}

::Window lowestToolkitOnlyWindow() {
    std::vector<::Window> ours;
    for (Fl_Window* f = Fl::first_window(); f; f = Fl::next_window(f))
        if (!dynamic_cast<HostWin*>(f) && f->shown() && f->visible() && fl_xid(f)) ours.push_back(fl_xid(f));
    if (ours.empty()) return 0;
    ::Window root, parent, *kids = nullptr;
    unsigned n = 0;
    ::Window lowest = 0;
    if (XQueryTree(fl_display, RootWindow(fl_display, fl_screen), &root, &parent, &kids, &n) && kids) {
        for (unsigned i = 0; i < n && !lowest; ++i)
            if (std::find(ours.begin(), ours.end(), kids[i]) != ours.end()) lowest = kids[i];
    }
    if (kids) XFree(kids);
    return lowest;
}

bool takeExposure() { return std::exchange(exposed, false); }

TopLevel* createHostWindow(const TopLevelInfo& info) { return new HostWin(info); }

void fillWindowSlots(Driver& drv) {
    fillTopLevelSlots(drv);
    drv.queryPointerPos = [](POINTL* pt) {
        int x, y;
        Fl::get_mouse(x, y);
        pt->x = x;
        pt->y = screenHeight() - 1 - y;
        return true;
    };
    drv.trackFeedback = trackFeedback;
    drv.screens = screenRects;
    internDesktopRoleAtoms();
    Fl::add_system_handler(onForeignDestroy, nullptr);
}

}  // namespace pm::x11
