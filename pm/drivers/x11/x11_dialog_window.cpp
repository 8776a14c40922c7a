// The X11 driver's dialog window (an FLTK double-buffered window with the controls' widgets in
// it), the toolkit readied for dialogs, and the keys a dialog's widgets pass to the dialog
// manager. Fl_X::ewmh_supported is one of the toolkit's internals (see addX11Dialogs).
#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "pm/dlg/controls.h"
#include "pm/drivers/x11/x11_dialog_window.h"
#include "pm/drivers/x11/x11_dialogs.h"
#include "pm/drivers/x11/x11_internal.h"
#include "pm/drivers/x11/x11_widgets.h"
#include "pm/win/win.h"

namespace pm {

namespace x11 {

DialogWin::DialogWin(const TopLevelInfo& info)
    : Fl_Double_Window(0, 0, 1, 1), hwnd_(info.hwnd), title_(info.title), owner_(info.owner) {
    label(title_.c_str());
    if (!info.decorated) border(0);
    end();
    resizable(nullptr);
    callback([](Fl_Widget* w, void*) {
        auto* d = static_cast<DialogWin*>(w);
        // The toolkit calls a window's callback for Esc as for the window manager's close.
        if ((Fl::event() == FL_SHORTCUT || Fl::event() == FL_KEYBOARD) && Fl::event_key() == FL_Escape)
            inputKey(d->hwnd_, VK_ESC, 0x1B, false);
        else
            inputClose(d->hwnd_);
    });
}

int DialogWin::handle(int e) {
    // A key no widget took is the dialog manager's, not the toolkit's moving about.
    int r = e == FL_KEYBOARD ? keyToDialog(this) : Fl_Double_Window::handle(e);
    noteToolkitFocus();
    if (r || e != FL_KEYBOARD) return r;
    // Toolkit quirk: a key no widget took is tried as a shortcut on the window under the
    // pointer first, and the monitor's window takes every key. The dialog's own widgets
    // get it here.
    if (Fl_Double_Window::handle(FL_SHORTCUT)) return 1;
    if (Fl::event_key() == FL_Escape) {
        inputKey(hwnd_, VK_ESC, 0x1B, false);
        return 1;
    }
    return 0;
}

void DialogWin::noteToolkitFocus() {
    Fl_Widget* f = Fl::focus();
    if (f == lastFocus_) return;
    lastFocus_ = f;
    for (Fl_Widget* w = f; w && w != this; w = w->parent()) {
        auto it = widgetControls().find(w);
        if (it != widgetControls().end()) {
            inputControlFocus(it->second);
            return;
        }
    }
}

void DialogWin::place(LONG x, LONG y, LONG cx, LONG cy) {
    int ty = static_cast<int>(screenHeight() - (y + cy));
    if (x != this->x() || ty != this->y() || cx != w() || cy != h()) resize(x, ty, cx, cy);
    // A dialog keeps the size its template gives it. Toolkit quirk: setting the size range of
    // a shown window writes the toolkit's own window manager hints again, which allow a
    // dialog to be minimised: ours are put back.
    if (rangeCx_ != cx || rangeCy_ != cy) {
        rangeCx_ = cx;
        rangeCy_ = cy;
        size_range(cx, cy, cx, cy);
        if (shown() && fl_xid(this)) setHints(fl_xid(this));
    }
}

void DialogWin::setHints(::Window me) {
    if (owner_) {
        if (unsigned long o = asTopLevel(owner_)->hostId()) XSetTransientForHint(fl_display, me, o);
    }
    Atom type = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(fl_display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(fl_display, me, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog), 1);
    constexpr long kFunctions = 1, kDecorations = 2;      // which fields count
    constexpr long kMove = 4, kClose = 32;                 // functions
    constexpr long kBorder = 2, kTitle = 8, kMenu = 16;    // decorations
    long motif[5] = {kFunctions | kDecorations, kMove | kClose, kBorder | kTitle | kMenu, 0, 0};
    Atom hints = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(fl_display, me, hints, hints, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
}

void DialogWin::show() {
    if (shown()) {
        Fl_Double_Window::show();
        return;
    }
    // Toolkit quirk: the toolkit maps a new window at once, before the hints a window manager
    // reads when it takes a window on can be set, and a window manager decides on the frame's
    // buttons then. The server is held while the window is made and mapped, so that the window
    // manager reads it only once it has all its hints.
    XGrabServer(fl_display);
    Fl_Double_Window::show();
    ::Window me = fl_xid(this);
    if (me) setHints(me);
    XUngrabServer(fl_display);
    XSync(fl_display, False);
    if (!me) return;
    // The dialog takes the keyboard, also without a window manager to give it.
    wait_for_expose();
    auto old = XSetErrorHandler(ignoreXErrors);
    XSetInputFocus(fl_display, me, RevertToParent, CurrentTime);
    XSync(fl_display, False);
    XSetErrorHandler(old);
    // The control the dialog gave the focus to before it was shown gets it now, not the
    // one the toolkit would pick.
    if (pendingFocus_ && pendingFocus_->visible_r()) pendingFocus_->take_focus();
    pendingFocus_ = nullptr;
}

void DialogWin::destroy() {
    hide();
    Fl::delete_widget(this);
}

void DialogWin::showOrHide(bool show) {
    if (show)
        this->show();
    else
        hide();
    XFlush(fl_display);
}

void DialogWin::setTitle(const char* t) {
    title_ = t ? t : "";
    label(title_.c_str());
}

unsigned long DialogWin::hostId() { return fl_xid(this); }

void DialogWin::showSurface(const Surface& s, const RECTL& dirty) {
    surface_ = &s;
    for (UserBox* b : userBoxes_) {
        int top = static_cast<int>(s.height - dirty.yTop), bottom = static_cast<int>(s.height - dirty.yBottom);
        if (b->x() < dirty.xRight && b->x() + b->w() > dirty.xLeft && b->y() < bottom && b->y() + b->h() > top) b->redraw();
    }
}

namespace {

// Whether the key event being dispatched has gone to the dialog manager already: the toolkit
// offers a key to the focus and then to each group around it.
bool keyRouted = false;
int keyTaken = 0;

// The number typed into a spinner's field is the spinner's text for the dialog manager before
// it decides on a key (Enter is Ok's, with what was typed).
void handOverTypedNumber() {
    Fl_Widget* f = Fl::focus();
    Fl_Widget* p = f ? f->parent() : nullptr;
    if (!p || !dynamic_cast<Fl_Spinner*>(p)) return;
    auto it = widgetControls().find(p);
    if (it != widgetControls().end()) inputControlText(it->second, static_cast<Fl_Input*>(f)->value());
}

}  // namespace

int keyToDialog(Fl_Widget* from) {
    if (keyRouted) return keyTaken;
    auto* d = dynamic_cast<DialogWin*>(from->top_window());
    if (!d) return 0;
    keyRouted = true;
    x11::DialogKey k = x11::dialogKeyOfEvent();
    handOverTypedNumber();
    keyTaken = inputDialogKey(d->hwnd_, k.vk, k.ch, k.mods) ? 1 : 0;
    d->noteToolkitFocus();
    return keyTaken;
}

DialogWin* dialogOf(HostWindow w) { return w ? dynamic_cast<DialogWin*>(asTopLevel(w)) : nullptr; }

TopLevel* createDialogWindow(const TopLevelInfo& info) {
    Fl_Group::current(nullptr);
    return new DialogWin(info);
}

}  // namespace x11

using namespace x11;

// Toolkit quirk: the field of a spinner takes Up and Down for itself (moving its cursor), so the
// keys never reach the spinner, which would step its value with them. Up and Down in a spinner's
// field step it, as users expect of a spin button. In a dialog the keys that move about it go to
// the dialog manager before any widget (the toolkit would have a list take Enter, a field Alt);
// every other event goes on as it came.
static Fl_Event_Dispatch nextDispatch = nullptr;
static int dialogKeys(int e, Fl_Window* w) {
    if (e == FL_KEYBOARD) {
        keyRouted = false;
        keyTaken = 0;
        if (Fl::event_key() == FL_Up || Fl::event_key() == FL_Down) {
            for (Fl_Widget* f = Fl::focus(); f; f = f->parent()) {
                if (auto* s = dynamic_cast<Fl_Spinner*>(f)) return s->handle(FL_KEYDOWN);
                if (auto* t = dynamic_cast<TextSpin*>(f)) {
                    (Fl::event_key() == FL_Up ? t->up_ : t->down_).do_callback();
                    return 1;
                }
            }
        }
        Fl_Window* top = w ? w->top_window() : nullptr;
        if (dynamic_cast<DialogWin*>(top) && x11::dialogManagerFirst(x11::dialogKeyOfEvent())) {
            if (keyToDialog(top)) return 1;
        }
    }
    return nextDispatch ? nextDispatch(e, w) : Fl::handle_(e, w);
}

void addX11Dialogs(Driver& d) {
    registerTabLabel();
    registerRoundBox();
    registerBoxLabel();
    nextDispatch = Fl::event_dispatch();
    Fl::event_dispatch(dialogKeys);
    // Toolkit quirk: giving a widget the focus asks once whether the window manager follows
    // the EWMH, reading the check window the root names without guarding against an error. A
    // window manager that ended left a stale name there, and the default error handler ends
    // the program. The answer is kept, so it is asked here, with errors ignored.
    {
        auto old = XSetErrorHandler(ignoreXErrors);
        Fl_X::ewmh_supported();
        XSync(fl_display, False);
        XSetErrorHandler(old);
    }
    d.createControl = x11CreateControl;
    d.updateControl = x11UpdateControl;
    d.destroyControl = x11DestroyControl;
    d.focusControl = x11FocusControl;
}

}  // namespace pm
