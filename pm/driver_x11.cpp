// The X11 driver: top-level windows are FLTK windows showing our own surfaces; input goes back to
// the window core. Desktop coordinates have their origin at the bottom left; X11's at the top left.
#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <utility>

#include "pm/driver.h"
#include "pm/driver_x11_dialogs.h"
#include "pm/file_chooser_x11.h"
#include "pm/font.h"
#include "pm/win.h"

namespace pm {
namespace {

// The desktop is the whole screen. Not Fl::w() and Fl::h(): the toolkit gives the work area
// there (the screen less the panels), which changes whenever a panel comes or goes.
LONG screenWidth() { return DisplayWidth(fl_display, fl_screen); }
LONG screenHeight() { return DisplayHeight(fl_display, fl_screen); }

class HostWin : public Fl_Window {
public:
    HostWin(const TopLevelInfo& info) : Fl_Window(0, 0, 1, 1), hwnd_(info.hwnd), title_(info.title) {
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
            XMoveWindow(fl_display, fl_xid(this), wantX, wantY);
            Fl_Window::resize(wantX, wantY, w(), h());
        }
        shown_ = true;
    }
    void hide() override {
        shown_ = false;
        Fl_Window::hide();
    }

    void place(LONG x, LONG y, LONG cx, LONG cy) {
        placing_ = true;
        int xy = static_cast<int>(screenHeight() - (y + cy));
        if (x != this->x() || xy != this->y() || cx != w() || cy != h()) resize(x, xy, cx, cy);
        placing_ = false;
    }

    void resize(int x, int y, int w, int h) override {
        Fl_Window::resize(x, y, w, h);
        // A window manager that moved or sized the window tells the core.
        if (!placing_ && shown_) inputMoved(hwnd_, x, screenHeight() - (y + h), w, h);
    }

    void blit(const Surface& s, const RECTL& r) {
        if (!shown() || !fl_xid(this) || s.width <= 0 || s.height <= 0) return;
        LONG l = std::max<LONG>(r.xLeft, 0), rr = std::min<LONG>(r.xRight, s.width);
        LONG b = std::max<LONG>(r.yBottom, 0), t = std::min<LONG>(r.yTop, s.height);
        if (l >= rr || b >= t) return;
        Window xw = fl_xid(this);
        if (fl_visual->depth >= 24 && fl_visual->visual->red_mask == 0xFF0000 && fl_visual->visual->blue_mask == 0xFF) {
            // Our pixels are already 0x00RRGGBB words: hand them over as they are.
            XImage* img = XCreateImage(fl_display, fl_visual->visual, static_cast<unsigned>(fl_visual->depth), ZPixmap, 0,
                                       reinterpret_cast<char*>(const_cast<uint32_t*>(s.pixels.data())),
                                       static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), 32, s.width * 4);
            if (!img) return;
            GC gc = XCreateGC(fl_display, xw, 0, nullptr);
            int top = static_cast<int>(s.height - t);
            XPutImage(fl_display, xw, gc, img, l, top, l, top, static_cast<unsigned>(rr - l), static_cast<unsigned>(t - b));
            XFreeGC(fl_display, gc);
            img->data = nullptr;  // the pixels are ours
            XDestroyImage(img);
        } else {
            make_current();
            struct Src {
                const Surface* s;
            } src{&s};
            fl_draw_image(
                [](void* v, int x, int y, int w, uchar* buf) {
                    const Surface* su = static_cast<Src*>(v)->s;
                    const uint32_t* row = su->pixels.data() + static_cast<size_t>(y) * su->width + x;
                    for (int i = 0; i < w; ++i) {
                        buf[3 * i] = static_cast<uchar>(row[i] >> 16);
                        buf[3 * i + 1] = static_cast<uchar>(row[i] >> 8);
                        buf[3 * i + 2] = static_cast<uchar>(row[i]);
                    }
                },
                &src, l, static_cast<int>(s.height - t), rr - l, t - b, 3);
        }
        XFlush(fl_display);
    }

    void draw() override {
        // Expose: the surface is the backing store, so the core only has to flush it again.
        inputExpose(hwnd_);
        Fl::awake();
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
        case FL_LEAVE: return 1;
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
            default: break;
            }
            ULONG ch = Fl::event_length() > 0 ? static_cast<unsigned char>(Fl::event_text()[0]) : 0;
            inputKey(hwnd_, vk, ch, e == FL_KEYUP);
            return 1;
        }
        default: return Fl_Window::handle(e);
        }
    }

    HWND hwnd_;
    std::string title_;
    bool placing_ = false;
    bool shown_ = false;
};

// The outline of a tracked rectangle: four thin override-redirect windows.
Fl_Menu_Window* outline[4] = {};

void x11TrackFeedback(const RECTL* r) {
    if (!r) {
        for (auto* w : outline)
            if (w) w->hide();
        return;
    }
    for (auto*& w : outline) {
        if (!w) {
            w = new Fl_Menu_Window(0, 0, 1, 1);
            w->border(0);
            w->set_override();
            w->color(FL_BLACK);
            w->end();
        }
    }
    int l = r->xLeft, rr = r->xRight, t = screenHeight() - r->yTop, b = screenHeight() - r->yBottom;
    int wd = std::max(rr - l, 2), ht = std::max(b - t, 2);
    outline[0]->resize(l, t, wd, 2);
    outline[1]->resize(l, b - 2, wd, 2);
    outline[2]->resize(l, t, 2, ht);
    outline[3]->resize(rr - 2, t, 2, ht);
    for (auto* w : outline) w->show();
    XFlush(fl_display);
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

// ---- the desktop's window list, kept current from X events --------------------------------

struct DesktopState {
    bool dirty = true;
    unsigned long serial = 1;
    std::vector<DesktopWindow> list;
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

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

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
    auto old = XSetErrorHandler(ignoreXErrors);
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* data = nullptr;
    if (windowManagerRunning() &&
        XGetWindowProperty(fl_display, root, ds.stacking, 0, 4096, False, XA_WINDOW, &type, &format, &n, &after, &data) ==
            Success &&
        data && n) {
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
        XWindowAttributes a;
        if (!XGetWindowAttributes(fl_display, w, &a)) continue;
        DesktopWindow d;
        d.id = w;
        d.visible = a.map_state == IsViewable;
        int rx = 0, ry = 0;
        ::Window child;
        XTranslateCoordinates(fl_display, w, root, 0, 0, &rx, &ry, &child);
        d.rect = RECTL{rx, sh - (ry + a.height), rx + a.width, sh - ry};
        d.title = titleOf(w);
        // Title changes of other programs' windows reach us only if we ask for them; our own
        // windows keep the event mask the toolkit gave them.
        if (!fl_find(w) && ds.watched.insert(w).second) XSelectInput(fl_display, w, PropertyChangeMask);
        list.push_back(std::move(d));
    }
    XSync(fl_display, False);
    XSetErrorHandler(old);
    // Forget windows that are gone, so a day of windows coming and going leaves nothing behind.
    for (auto it = ds.watched.begin(); it != ds.watched.end();)
        it = std::find(order.begin(), order.end(), *it) == order.end() ? ds.watched.erase(it) : std::next(it);
    ds.list = std::move(list);
    ds.dirty = false;
    ++ds.serial;
}

bool x11DesktopWindows(std::vector<DesktopWindow>& out, unsigned long* serial) {
    if (ds.dirty) rebuildDesktop();
    if (serial && *serial == ds.serial) return false;
    out = ds.list;
    if (serial) *serial = ds.serial;
    return true;
}

void x11Restack(unsigned long id, unsigned long belowOf) {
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
        XSendEvent(fl_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    } else {
        XWindowChanges c{};
        c.sibling = belowOf;
        c.stack_mode = belowOf ? Below : Above;
        auto old = XSetErrorHandler(ignoreXErrors);
        XConfigureWindow(fl_display, me, belowOf ? (CWSibling | CWStackMode) : CWStackMode, &c);
        XSync(fl_display, False);
        XSetErrorHandler(old);
    }
    XFlush(fl_display);
    ds.dirty = true;
}

// ---- popup menus ------------------------------------------------------------------------------

std::string menuLabel(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '~')
            out += '&';
        else if (c == '&')
            out += "&&";
        else
            out += c;
    }
    return out;
}

// Labels live in a deque so that their addresses stay put while the menu grows.
void appendMenu(const std::vector<MenuEntry>& items, std::vector<Fl_Menu_Item>& out, std::deque<std::string>& labels) {
    size_t last = SIZE_MAX;  // the previous item of this level, which carries a divider below it
    for (const auto& e : items) {
        if (e.separator) {
            if (last != SIZE_MAX) out[last].flags |= FL_MENU_DIVIDER;
            continue;
        }
        last = out.size();
        labels.push_back(menuLabel(e.text));
        Fl_Menu_Item it{};
        it.text = labels.back().c_str();
        it.user_data_ = reinterpret_cast<void*>(static_cast<uintptr_t>(e.id));
        it.flags = (e.disabled ? FL_MENU_INACTIVE : 0) | (e.submenu.empty() ? 0 : FL_SUBMENU);
        it.labelcolor_ = FL_FOREGROUND_COLOR;
        out.push_back(it);
        if (!e.submenu.empty()) {
            appendMenu(e.submenu, out, labels);
            out.push_back(Fl_Menu_Item{});
        }
    }
}

USHORT x11PopupMenu(HostWindow, const std::vector<MenuEntry>& items, LONG x, LONG y) {
    std::vector<Fl_Menu_Item> menu;
    std::deque<std::string> labels;
    appendMenu(items, menu, labels);
    menu.push_back(Fl_Menu_Item{});
    // The toolkit places a popup relative to the window of the latest event.
    int rx = static_cast<int>(x), ry = static_cast<int>(screenHeight() - 1 - y);
    int px = rx - (Fl::event_x_root() - Fl::event_x());
    int py = ry - (Fl::event_y_root() - Fl::event_y());
    const Fl_Menu_Item* picked = menu[0].popup(px, py);
    if (!picked) return 0;
    return static_cast<USHORT>(reinterpret_cast<uintptr_t>(picked->user_data_));
}

}  // namespace

bool openX11Driver() {
    const char* disp = std::getenv("DISPLAY");
    if (!disp || !*disp) return false;
    Display* d = XOpenDisplay(disp);
    if (!d) return false;
    fl_open_display(d);
    Fl::lock();  // lets other threads wake the loop with Fl::awake()
    Fl::visual(FL_RGB);

    Driver drv;
    drv.name = "x11";
    drv.createTopLevel = [](const TopLevelInfo& info) -> HostWindow { return new HostWin(info); };
    drv.destroyTopLevel = [](HostWindow w) {
        auto* h = static_cast<HostWin*>(w);
        h->hide();
        Fl::delete_widget(h);
    };
    drv.placeTopLevel = [](HostWindow w, LONG x, LONG y, LONG cx, LONG cy) { static_cast<HostWin*>(w)->place(x, y, cx, cy); };
    drv.showTopLevel = [](HostWindow w, bool show) {
        auto* h = static_cast<HostWin*>(w);
        if (show)
            h->show();
        else
            h->hide();
        XFlush(fl_display);
    };
    drv.setTitle = [](HostWindow w, const char* t) {
        auto* h = static_cast<HostWin*>(w);
        h->title_ = t ? t : "";
        h->label(h->title_.c_str());
    };
    drv.flush = [](HostWindow w, const Surface& s, const RECTL& r) { static_cast<HostWin*>(w)->blit(s, r); };
    drv.wait = [](double seconds) {
        if (seconds < 0)
            Fl::wait(1e20);
        else
            Fl::wait(seconds);
    };
    drv.wake = [] { Fl::awake(); };
    drv.setPointer = [](HostWindow w, LONG sp) { static_cast<HostWin*>(w)->cursor(cursorFor(sp)); };
    drv.queryPointerPos = [](POINTL* pt) {
        int x, y;
        Fl::get_mouse(x, y);
        pt->x = x;
        pt->y = screenHeight() - 1 - y;
        return true;
    };
    drv.trackFeedback = x11TrackFeedback;
    drv.desktopSize = [](LONG* cx, LONG* cy) {
        *cx = screenWidth();
        *cy = screenHeight();
    };
    drv.hostIdOf = [](HostWindow w) -> unsigned long { return fl_xid(static_cast<HostWin*>(w)); };
    drv.restack = x11Restack;
    drv.desktopWindows = x11DesktopWindows;
    drv.popupMenu = x11PopupMenu;
    drv.chooseFile = x11ChooseFile;
    ds.stacking = XInternAtom(fl_display, "_NET_CLIENT_LIST_STACKING", False);
    ds.clientList = XInternAtom(fl_display, "_NET_CLIENT_LIST", False);
    ds.netWmName = XInternAtom(fl_display, "_NET_WM_NAME", False);
    ds.utf8 = XInternAtom(fl_display, "UTF8_STRING", False);
    ds.wmCheck = XInternAtom(fl_display, "_NET_SUPPORTING_WM_CHECK", False);
    ds.restack = XInternAtom(fl_display, "_NET_RESTACK_WINDOW", False);
    XSelectInput(fl_display, RootWindow(fl_display, fl_screen), SubstructureNotifyMask | PropertyChangeMask);
    Fl::add_system_handler(systemHandler, nullptr);
    // Point sizes follow the desktop's font resolution, so the meters stay sharp on a dense screen.
    if (const char* rms = XResourceManagerString(fl_display)) {
        XrmInitialize();
        if (XrmDatabase db = XrmGetStringDatabase(rms)) {
            char* type = nullptr;
            XrmValue v;
            if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &v) && v.addr) setDisplayDpi(std::atoi(v.addr));
            XrmDestroyDatabase(db);
        }
    }
    drv.beep = [](ULONG f, ULONG ms) {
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
    };
    addX11Dialogs(drv);
    installDriver(drv);
    return true;
}

}  // namespace pm
