// Dialogs and controls of the X11 driver. A dialog is an FLTK double-buffered window; each
// control is the toolkit's own widget in it: buttons, check and round buttons, boxes, inputs, a
// hold browser, a choice, spinners and tabs. The core keeps the controls' state and hands it
// over whole (ControlView); what the user does comes back through the input calls.
// Fl_X::ewmh_supported is one of the toolkit's internals (see addX11Dialogs).
#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Tabs.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pm/dlg/controls.h"
#include "pm/dlg/controls_internal.h"
#include "pm/drivers/x11/x11_dialogs.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "pm/drivers/x11/x11_internal.h"

namespace pm {

namespace {

Driver base;  // the driver's own slots, for the windows that are no dialogs

using x11::ignoreXErrors;
using x11::screenHeight;
using x11::toolkitLabel;

// The toolkit font of a dialog font: the very face fontconfig resolved for our own text
// measuring, so that what the dialog units were made from is what the widgets draw.
struct ToolkitFont {
    Fl_Font face = FL_HELVETICA;
    Fl_Fontsize size = 14;
};
ToolkitFont toolkitFont(const std::string& nameSize) {
    static std::map<std::string, Fl_Font> faces;
    static std::deque<std::string> names;  // the toolkit keeps the pointers
    DialogFont f = resolveDialogFont(nameSize);
    ToolkitFont out;
    out.size = static_cast<Fl_Fontsize>(f.pixelSize);
    if (f.family.empty()) return out;
    std::string key = (f.bold ? "B" : " ") + f.family;
    auto it = faces.find(key);
    if (it == faces.end()) {
        Fl_Font face = static_cast<Fl_Font>(FL_FREE_FONT + faces.size());
        names.push_back(key);
        Fl::set_font(face, names.back().c_str());
        it = faces.emplace(key, face).first;
    }
    out.face = it->second;
    return out;
}

class DialogWin;
struct Ctl;

// The widget of every control, to tell the core which control the toolkit gave the focus to.
std::map<const Fl_Widget*, HWND>& widgetControls() {
    static std::map<const Fl_Widget*, HWND> m;
    return m;
}

// ---- keys ------------------------------------------------------------------------------------

// A key that the widget with the focus did not take goes to the dialog manager, once, instead
// of the toolkit's own moving about: the focus order, groups, mnemonics and Enter are the
// dialog's, the same on every driver. Returns 1 when the dialog took it.
int keyToDialog(Fl_Widget* from);

// ---- widgets FLTK has in part --------------------------------------------------------------

// Toolkit quirk: a group that is offered a shortcut none of its children takes turns Enter into
// a move of the focus, so Enter with the pointer over a page, a spinner or the tabs would never
// reach the default button. These groups offer Enter to their children only.
template <class Group>
class EnterPassing : public Group {
public:
    using Group::Group;
    int handle(int e) override {
        if (e == FL_KEYBOARD) return keyToDialog(this);
        if (e == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
            for (int i = 0; i < this->children(); ++i) {
                Fl_Widget* o = this->child(i);
                if (o->takesevents() && o->handle(FL_SHORTCUT)) return 1;
            }
            return 0;
        }
        return Group::handle(e);
    }
};

// FLTK's check button has two states; the third is drawn on it: a dash in the empty square.
class TriStateCheck : public Fl_Check_Button {
public:
    TriStateCheck() : Fl_Check_Button(0, 0, 1, 1) {}
    int state = 0;
    void draw() override {
        Fl_Check_Button::draw();
        if (state != 2 || value()) return;
        // The square as the light button places it: the label size across, 2 pels in.
        int W = labelsize();
        int dx = Fl::box_dx(box()) + 2, dy = (h() - W) / 2;
        int t = std::max(2, W / 6);
        fl_color(active_r() ? selection_color() : fl_inactive(selection_color()));
        fl_rectf(x() + dx + W / 4, y() + dy + (W - t) / 2, W - 2 * (W / 4), t);
    }
};

// A secret input: the text is never drawn (the toolkit shows bullets), and never copied to
// the clipboard or the selection, nor dragged away.
class SecretInput : public Fl_Secret_Input {
public:
    SecretInput() : Fl_Secret_Input(0, 0, 1, 1) {}
    int handle(int e) override {
        if (e == FL_KEYBOARD || e == FL_SHORTCUT) {
            int k = Fl::event_key();
            bool ctrl = Fl::event_state(FL_CTRL) != 0, shift = Fl::event_state(FL_SHIFT) != 0;
            if ((ctrl && (k == 'c' || k == 'x' || k == FL_Insert)) || (shift && k == FL_Delete)) return 1;
        }
        // A press inside a selection would start dragging it: drop the selection first.
        if (e == FL_PUSH && position() != mark()) position(position());
        int r = Fl_Secret_Input::handle(e);
        if ((e == FL_RELEASE || e == FL_DRAG || e == FL_KEYBOARD) && Fl::selection_owner() == this) {
            // The toolkit offers a mouse selection as the primary selection: offer nothing.
            Fl::copy("", 0, 0);
            Fl::selection_owner(nullptr);
        }
        return r;
    }
};

// The focus of a spin button, a list or a field that shows no caret is the toolkit's dotted
// frame, drawn inside the widget's box.
template <class W>
void drawFocusFrame(W* w, Fl_Widget* focused) {
    if (Fl::focus() != focused || !Fl::visible_focus() || !w->active_r()) return;
    Fl_Boxtype b = focused->box();
    int dx = Fl::box_dx(b), dy = Fl::box_dy(b);
    fl_color(fl_contrast(FL_BLACK, focused->color()));
    fl_line_style(FL_DOT);
    fl_rect(focused->x() + dx, focused->y() + dy, focused->w() - 2 * dx, focused->h() - 2 * dy);
    fl_line_style(FL_SOLID);
}

// A read-only field that shows the focus.
class FocusOutput : public Fl_Output {
public:
    FocusOutput() : Fl_Output(0, 0, 1, 1) {}
    void draw() override {
        Fl_Output::draw();
        drawFocusFrame(this, this);
    }
    int handle(int e) override {
        if (e == FL_FOCUS || e == FL_UNFOCUS) redraw();
        return Fl_Output::handle(e);
    }
};

// A list box that shows the focus also when it has no item, or none is current.
class FocusBrowser : public Fl_Hold_Browser {
public:
    FocusBrowser() : Fl_Hold_Browser(0, 0, 1, 1) {}
    void draw() override {
        Fl_Hold_Browser::draw();
        drawFocusFrame(this, this);
    }
    int handle(int e) override {
        if (e == FL_FOCUS || e == FL_UNFOCUS) redraw();
        return Fl_Hold_Browser::handle(e);
    }
};

// A numeric spin button whose field shows the focus.
class FocusSpinner : public EnterPassing<Fl_Spinner> {
public:
    FocusSpinner() : EnterPassing<Fl_Spinner>(0, 0, 1, 1) {}
    void draw() override {
        EnterPassing<Fl_Spinner>::draw();
        drawFocusFrame(this, child(0));
    }
    int handle(int e) override {
        int r = EnterPassing<Fl_Spinner>::handle(e);
        if (e == FL_FOCUS || e == FL_UNFOCUS) redraw();
        return r;
    }
};

// A drop-down list that opens with Alt+Down and F4 as well as Space; Up and Down on the closed
// list reach the dialog manager, which steps the choice.
class DropDown : public Fl_Choice {
public:
    DropDown() : Fl_Choice(0, 0, 1, 1) {}
    int handle(int e) override {
        if (e == FL_KEYBOARD && Fl::focus() == this && menu() && active_r()) {
            int k = Fl::event_key();
            if (k == FL_F + 4 || (k == FL_Down && Fl::event_state(FL_ALT))) {
                const Fl_Menu_Item* v = menu()->pulldown(x(), y(), w(), h(), mvalue(), this);
                if (v && !v->submenu()) {
                    if (v != mvalue()) redraw();
                    picked(v);
                }
                return 1;
            }
        }
        if (e == FL_FOCUS || e == FL_UNFOCUS) redraw();
        return Fl_Choice::handle(e);
    }
};

// Toolkit quirk: tabs given the focus pass it on to the first widget of their page, unless a
// click or a key of their own gave it; the dialog manager's focus on the tabs stays there, with
// the toolkit's focus mark on the top tab.
class NotebookTabs : public EnterPassing<Fl_Tabs> {
public:
    NotebookTabs() : EnterPassing<Fl_Tabs>(0, 0, 1, 1) {}
    int handle(int e) override {
        if (e == FL_FOCUS || e == FL_UNFOCUS) {
            redraw();
            return 1;
        }
        return EnterPassing<Fl_Tabs>::handle(e);
    }
};

// The default button's return arrow, as big as the button's text is tall (the toolkit's own
// keeps a size of its own).
class DefaultButton : public Fl_Return_Button {
public:
    DefaultButton() : Fl_Return_Button(0, 0, 1, 1) {}
    void draw() override {
        if (type() == FL_HIDDEN_BUTTON) return;
        draw_box(value() ? (down_box() ? down_box() : fl_down(box())) : box(), value() ? selection_color() : color());
        const int side = std::min(std::max(labelsize() * 5 / 4, 8), h() - 4);
        const int gap = std::max(4, labelsize() / 3);
        fl_draw_symbol("@returnarrow", x() + w() - side - gap, y() + (h() - side) / 2, side, side,
                       active_r() ? labelcolor() : fl_inactive(labelcolor()));
        draw_label(x(), y(), w() - side - gap + 4, h());
        if (Fl::focus() == this) draw_focus();
    }
};

// A tab's label with room either side that grows with its font: the toolkit gives every tab
// the same few pels, which a large font fills.
void drawTabLabel(const Fl_Label* l, int X, int Y, int W, int H, Fl_Align align) {
    fl_font(l->font, l->size);
    fl_color(l->color);
    fl_draw(l->value, X, Y, W, H, align);
}
void measureTabLabel(const Fl_Label* l, int& W, int& H) {
    fl_font(l->font, l->size);
    W = 0;
    H = 0;
    fl_measure(l->value, W, H);
    // Beside the toolkit's 10 pels, as much more as an em of more than 11 pels asks.
    W += std::max(0, 14 * l->size / 11 - 14);
}
constexpr Fl_Labeltype kTabLabel = FL_FREE_LABELTYPE;

// A spin button over an array of texts: FLTK's spinner takes numbers only, so its parts are
// put together the same way around a read-only output.
class TextSpin : public EnterPassing<Fl_Group> {
public:
    TextSpin() : EnterPassing<Fl_Group>(0, 0, 1, 1), out_(), up_(0, 0, 1, 1, "@-42<"), down_(0, 0, 1, 1, "@-42>") {
        end();
        resizable(nullptr);
        up_.labelsize(8);
        down_.labelsize(8);
        out_.textsize(12);
    }
    void resize(int X, int Y, int W, int H) override {
        Fl_Widget::resize(X, Y, W, H);
        int bw = H / 2 + 2;
        out_.resize(X, Y, std::max(W - bw, 1), H);
        up_.resize(X + W - bw, Y, bw, H / 2);
        down_.resize(X + W - bw, Y + H / 2, bw, H - H / 2);
    }
    FocusOutput out_;
    Fl_Repeat_Button up_, down_;
};

// A group box: a frame with its title set into the top edge.
class GroupFrame : public Fl_Box {
public:
    GroupFrame() : Fl_Box(0, 0, 1, 1) { box(FL_NO_BOX); }
    void draw() override {
        fl_font(labelfont(), labelsize());
        int lh = fl_height();
        int top = y() + lh / 2;
        draw_box(FL_ENGRAVED_FRAME, x(), top, w(), std::max(h() - lh / 2, 4), color());
        if (!label() || !*label()) return;
        int tw = 0, th = 0;
        measure_label(tw, th);
        // The title sits 8 pels in, with a gap of 2 either side, over the frame's line.
        fl_color(color());
        fl_rectf(x() + 6, y(), std::min(tw + 4, std::max(w() - 12, 0)), lh);
        draw_label(x() + 8, y(), std::max(w() - 16, 0), lh, FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    }
};

// A user button: shows the part of the dialog's surface that its owner painted.
class UserBox : public Fl_Box {
public:
    UserBox(DialogWin* top, HWND hwnd) : Fl_Box(0, 0, 1, 1), top_(top), hwnd_(hwnd) {
        box(FL_NO_BOX);
        visible_focus(0);
    }
    void draw() override;
    int handle(int e) override {
        if (e == FL_PUSH) return active_r() ? 1 : 0;
        if (e == FL_RELEASE) {
            if (Fl::event_inside(this)) inputControlPressed(hwnd_);
            return 1;
        }
        return Fl_Box::handle(e);
    }
    DialogWin* top_;
    HWND hwnd_;
};

// ---- the dialog window -------------------------------------------------------------------------

class DialogWin : public Fl_Double_Window {
public:
    explicit DialogWin(const TopLevelInfo& info)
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

    int handle(int e) override {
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

    // The toolkit moves the focus itself (Tab, clicks); the core learns where it went.
    void noteToolkitFocus() {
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

    void place(LONG x, LONG y, LONG cx, LONG cy) {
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

    // What the window manager is told of a dialog: a transient of the monitor (kept above it and
    // with it), of the dialog type, and of a fixed size that is moved and closed only (Motif's
    // hints: no maximising, minimising or resizing).
    void setHints(::Window me) {
        if (owner_) {
            if (unsigned long o = base.hostIdOf(owner_)) XSetTransientForHint(fl_display, me, o);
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

    void show() override {
        bool creating = !shown();
        Fl_Double_Window::show();
        if (!creating || !fl_xid(this)) return;
        ::Window me = fl_xid(this);
        // Toolkit quirk: the toolkit maps a new window at once, before the hints a window manager
        // reads when it takes a window on can be set. The window goes back to the withdrawn
        // state, gets its hints, and is mapped again.
        XWithdrawWindow(fl_display, me, fl_screen);
        setHints(me);
        XSync(fl_display, False);
        XMapWindow(fl_display, me);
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

    void showSurface(const Surface& s, const RECTL& dirty) {
        surface_ = &s;
        for (UserBox* b : userBoxes_) {
            int top = static_cast<int>(s.height - dirty.yTop), bottom = static_cast<int>(s.height - dirty.yBottom);
            if (b->x() < dirty.xRight && b->x() + b->w() > dirty.xLeft && b->y() < bottom && b->y() + b->h() > top) b->redraw();
        }
    }

    HWND hwnd_;
    std::string title_;
    HostWindow owner_;
    const Surface* surface_ = nullptr;
    std::vector<UserBox*> userBoxes_;
    Fl_Widget* pendingFocus_ = nullptr;
    const Fl_Widget* lastFocus_ = nullptr;
    LONG rangeCx_ = -1, rangeCy_ = -1;
};

void UserBox::draw() {
    const Surface* s = top_->surface_;
    if (!s || s->width <= 0 || s->height <= 0) return;
    int X = std::max(x(), 0), Y = std::max(y(), 0);
    int W = std::min(x() + w(), static_cast<int>(s->width)) - X, H = std::min(y() + h(), static_cast<int>(s->height)) - Y;
    if (W <= 0 || H <= 0) return;
    // Surface row 0 is the window's top row, as the toolkit counts. The toolkit asks for rows
    // of the image, counted from its own corner.
    struct Part {
        const Surface* s;
        int x, y;
    } part{s, X, Y};
    fl_draw_image(
        [](void* v, int px, int py, int pw, uchar* buf) {
            const Part* p = static_cast<const Part*>(v);
            const Surface* su = p->s;
            const uint32_t* row = su->pixels.data() + static_cast<size_t>(p->y + py) * su->width + p->x + px;
            for (int i = 0; i < pw; ++i) {
                buf[3 * i] = static_cast<uchar>(row[i] >> 16);
                buf[3 * i + 1] = static_cast<uchar>(row[i] >> 8);
                buf[3 * i + 2] = static_cast<uchar>(row[i]);
            }
        },
        &part, X, Y, W, H, 3);
}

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

std::set<HostWindow>& dialogHosts() {
    static std::set<HostWindow> d;
    return d;
}
bool isDialog(HostWindow w) { return dialogHosts().count(w) != 0; }

// ---- controls --------------------------------------------------------------------------------

struct Ctl {
    HWND hwnd = 0;
    ControlKind kind = ControlKind::Text;
    DialogWin* top = nullptr;
    Fl_Widget* w = nullptr;
    std::deque<std::string> menuTexts;  // a choice's items; the toolkit keeps pointers
    std::vector<Fl_Menu_Item> menu;
    int spinIndex = -1;
    int spinCount = 0;
    std::string font;  // the dialog font the widget was given
};

void pressed(Fl_Widget* w, void* d) {
    (void)w;
    inputControlPressed(static_cast<Ctl*>(d)->hwnd);
}

Fl_Widget* makeWidget(Ctl* c, const ControlView& v) {
    switch (v.kind) {
    case ControlKind::Page: {
        auto* g = new EnterPassing<Fl_Group>(0, 0, 1, 1);
        g->end();
        g->resizable(nullptr);
        g->box(FL_NO_BOX);
        return g;
    }
    case ControlKind::PushButton: {
        Fl_Button* b = (v.style & BS_DEFAULT) ? static_cast<Fl_Button*>(new DefaultButton()) : new Fl_Button(0, 0, 1, 1);
        b->callback(pressed, c);
        return b;
    }
    case ControlKind::CheckBox: {
        auto* b = new Fl_Check_Button(0, 0, 1, 1);
        b->callback(pressed, c);
        return b;
    }
    case ControlKind::ThreeState: {
        auto* b = new TriStateCheck();
        b->callback(pressed, c);
        return b;
    }
    case ControlKind::Radio: {
        auto* b = new Fl_Round_Button(0, 0, 1, 1);
        b->callback(pressed, c);
        return b;
    }
    case ControlKind::UserButton: {
        auto* b = new UserBox(c->top, c->hwnd);
        c->top->userBoxes_.push_back(b);
        return b;
    }
    case ControlKind::Text: {
        auto* b = new Fl_Box(0, 0, 1, 1);
        b->box(FL_NO_BOX);
        Fl_Align a = FL_ALIGN_INSIDE;
        if (v.style & DT_CENTER)
            ;  // centred across
        else if (v.style & DT_RIGHT)
            a |= FL_ALIGN_RIGHT;
        else
            a |= FL_ALIGN_LEFT;
        if (v.style & DT_BOTTOM)
            a |= FL_ALIGN_BOTTOM;
        else if (!(v.style & DT_VCENTER))
            a |= FL_ALIGN_TOP;
        b->align(a);
        return b;
    }
    case ControlKind::GroupBox: return new GroupFrame();
    case ControlKind::Entry: {
        Fl_Input* in = (v.style & ES_UNREADABLE) ? static_cast<Fl_Input*>(new SecretInput()) : new Fl_Input(0, 0, 1, 1);
        in->when(FL_WHEN_CHANGED);
        in->callback([](Fl_Widget* w, void* d) { inputControlText(static_cast<Ctl*>(d)->hwnd, static_cast<Fl_Input*>(w)->value()); }, c);
        return in;
    }
    case ControlKind::List: {
        auto* b = new FocusBrowser();
        b->format_char(0);  // site names are shown as they are, "@" and all
        b->when(FL_WHEN_CHANGED);
        b->callback([](Fl_Widget* w, void* d) { inputControlSelect(static_cast<Ctl*>(d)->hwnd, static_cast<Fl_Hold_Browser*>(w)->value() - 1); }, c);
        return b;
    }
    case ControlKind::Combo: {
        auto* ch = new DropDown();
        ch->callback([](Fl_Widget* w, void* d) { inputControlSelect(static_cast<Ctl*>(d)->hwnd, static_cast<Fl_Choice*>(w)->value()); }, c);
        return ch;
    }
    case ControlKind::Spin: {
        if (v.style & SPBS_READONLY) {
            auto* t = new TextSpin();
            t->up_.callback([](Fl_Widget*, void* d) { auto* k = static_cast<Ctl*>(d); if (k->spinCount > 0) inputControlSelect(k->hwnd, (k->spinIndex + 1) % k->spinCount); }, c);
            t->down_.callback([](Fl_Widget*, void* d) { auto* k = static_cast<Ctl*>(d); if (k->spinCount > 0) inputControlSelect(k->hwnd, (k->spinIndex + k->spinCount - 1) % k->spinCount); }, c);
            return t;
        }
        auto* s = new FocusSpinner();
        s->type(FL_INT_INPUT);
        s->step(1);
        // The spinner takes a typed number when the field is left or Enter is pressed, and
        // brings one out of range to the nearest limit.
        s->callback([](Fl_Widget* w, void* d) { inputControlValue(static_cast<Ctl*>(d)->hwnd, static_cast<LONG>(static_cast<Fl_Spinner*>(w)->value())); }, c);
        return s;
    }
    case ControlKind::Notebook: {
        auto* t = new NotebookTabs();
        t->end();
        t->resizable(nullptr);
        t->callback([](Fl_Widget* w, void* d) {
            auto* tabs = static_cast<Fl_Tabs*>(w);
            int index = tabs->find(tabs->value());
            if (index < tabs->children()) inputControlSelect(static_cast<Ctl*>(d)->hwnd, index);
        }, c);
        return t;
    }
    }
    return new Fl_Box(0, 0, 1, 1);
}

void setFonts(Ctl* c, const ControlView& v) {
    ToolkitFont f = toolkitFont(v.font);
    Fl_Widget* w = c->w;
    w->labelfont(f.face);
    w->labelsize(f.size);
    switch (c->kind) {
    case ControlKind::Entry: static_cast<Fl_Input*>(w)->textfont(f.face), static_cast<Fl_Input*>(w)->textsize(f.size); break;
    case ControlKind::List: static_cast<Fl_Hold_Browser*>(w)->textfont(f.face), static_cast<Fl_Hold_Browser*>(w)->textsize(f.size); break;
    case ControlKind::Combo: static_cast<Fl_Choice*>(w)->textfont(f.face), static_cast<Fl_Choice*>(w)->textsize(f.size); break;
    case ControlKind::Spin: {
        // The arrows grow with the font: 8 at an em of 11 pels.
        const int arrows = std::max(8, static_cast<int>(f.size) * 8 / 11);
        if (auto* t = dynamic_cast<TextSpin*>(w)) {
            t->out_.textfont(f.face);
            t->out_.textsize(f.size);
            t->up_.labelsize(arrows);
            t->down_.labelsize(arrows);
        } else {
            auto* sp = static_cast<Fl_Spinner*>(w);
            sp->textfont(f.face);
            sp->textsize(f.size);
            for (int i = 1; i < sp->children(); ++i) sp->child(i)->labelsize(arrows);
        }
        break;
    }
    default: break;
    }
}

// The widget's place: the core's rectangle, y flipped; fields that show a line of text are
// made tall enough for it, around the same middle (their margin lies outside the rectangle).
// A drop-down list's rectangle holds its list as it drops: its field is the line at the top.
void place(Ctl* c, const ControlView& v) {
    int H = c->top->h();
    int x = v.rect.xLeft, y = H - v.rect.yTop, w = v.rect.xRight - v.rect.xLeft, h = v.rect.yTop - v.rect.yBottom;
    if (c->kind == ControlKind::Entry || c->kind == ControlKind::Spin || c->kind == ControlKind::Combo) {
        // A line of the font and the 2 pels of the field's sunken border above and below it.
        DialogFont f = resolveDialogFont(v.font);
        int need = static_cast<int>(f.ascender + f.descender) + 4;
        if (c->kind == ControlKind::Combo && h > need) {
            h = need;
        } else if (h < need) {
            y -= (need - h) / 2;
            h = need;
        }
        if (c->kind == ControlKind::Entry && (v.style & ES_MARGIN)) {
            x -= 2;
            w += 4;
        }
    }
    c->w->resize(x, y, std::max(w, 1), std::max(h, 1));
}

void update(Ctl* c, const ControlView& v, unsigned what) {
    Fl_Widget* w = c->w;
    if (v.font != c->font) {
        c->font = v.font;
        setFonts(c, v);
    }
    if (what & CV_PLACE) place(c, v);
    if (what & CV_SHOW) {
        if (v.visible && !w->visible())
            w->show();
        else if (!v.visible && w->visible())
            w->hide();
    }
    if (what & CV_TIP) w->copy_tooltip(v.toolTip.empty() ? nullptr : v.toolTip.c_str());
    if (what & CV_ENABLE) {
        if (v.enabled)
            w->activate();
        else
            w->deactivate();
        if (c->kind == ControlKind::Entry) static_cast<Fl_Input*>(w)->readonly((v.style & ES_READONLY) ? 1 : 0);
    }
    switch (c->kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::Radio:
    case ControlKind::ThreeState:
    case ControlKind::Text:
    case ControlKind::GroupBox:
        if (what & CV_TEXT) w->copy_label(toolkitLabel(v.text).c_str());
        if (what & CV_CHECK) {
            if (auto* t = dynamic_cast<TriStateCheck*>(w)) {
                t->state = v.check;
                t->value(v.check == 1 ? 1 : 0);
            } else if (auto* b = dynamic_cast<Fl_Button*>(w); b && c->kind != ControlKind::PushButton)
                b->value(v.check ? 1 : 0);
        }
        break;
    case ControlKind::Entry: {
        auto* in = static_cast<Fl_Input*>(w);
        if (what & CV_VALUE) in->maximum_size(static_cast<int>(v.textLimit));
        // Set only when it differs, so the caret stays where the user is typing.
        if ((what & CV_TEXT) && std::strcmp(in->value(), v.text.c_str()) != 0) in->value(v.text.c_str());
        break;
    }
    case ControlKind::List: {
        auto* b = static_cast<Fl_Hold_Browser*>(w);
        if (what & CV_ITEMS) {
            b->clear();
            // With no format character FLTK's reading of format codes runs past the end of an
            // empty line: an empty item is shown as a blank.
            for (const auto& t : v.items) b->add(t.empty() ? " " : t.c_str());
        }
        if (what & (CV_ITEMS | CV_SELECT)) {
            if (v.selected >= 0)
                b->value(v.selected + 1);
            else
                b->deselect();
        }
        break;
    }
    case ControlKind::Combo: {
        auto* ch = static_cast<Fl_Choice*>(w);
        if (what & CV_ITEMS) {
            c->menuTexts.clear();
            c->menu.clear();
            for (const auto& t : v.items) {
                std::string s;
                for (char k : t) s += k == '&' ? std::string("&&") : std::string(1, k);
                c->menuTexts.push_back(s);
            }
            for (const auto& s : c->menuTexts) {
                Fl_Menu_Item it{};
                it.text = s.c_str();
                c->menu.push_back(it);
            }
            c->menu.push_back(Fl_Menu_Item{});
            ch->menu(c->menu.data());
        }
        if (what & (CV_ITEMS | CV_SELECT)) {
            if (v.selected >= 0 && static_cast<size_t>(v.selected) < v.items.size()) ch->value(v.selected);
        }
        break;
    }
    case ControlKind::Spin:
        if (auto* t = dynamic_cast<TextSpin*>(w)) {
            c->spinCount = static_cast<int>(v.items.size());
            c->spinIndex = v.selected;
            if (what & (CV_TEXT | CV_SELECT | CV_ITEMS)) t->out_.value(v.text.c_str());
        } else {
            auto* s = static_cast<Fl_Spinner*>(w);
            if (what & (CV_VALUE | CV_ITEMS)) s->range(v.lower, v.upper);
            if (what & (CV_VALUE | CV_TEXT)) {
                // A typed number is left in the field until the spinner takes it.
                char buf[24];
                std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(v.value));
                if (v.text == buf || static_cast<LONG>(s->value()) != v.value) s->value(v.value);
            }
        }
        break;
    case ControlKind::Notebook: {
        auto* tabs = static_cast<Fl_Tabs*>(w);
        if (what & CV_ITEMS) {
            ToolkitFont f = toolkitFont(v.font);
            for (size_t i = 0; i < v.pages.size(); ++i) {
                auto* pc = static_cast<Ctl*>(v.pages[i]);
                if (!pc) continue;
                if (pc->w->parent() != tabs) tabs->add(pc->w);
                pc->w->copy_label(i < v.items.size() ? toolkitLabel(v.items[i]).c_str() : "");
                pc->w->labelfont(f.face);
                pc->w->labelsize(f.size);
                pc->w->labeltype(kTabLabel);
            }
        }
        if ((what & (CV_ITEMS | CV_SELECT)) && v.selected >= 0 && static_cast<size_t>(v.selected) < v.pages.size())
            if (auto* pc = static_cast<Ctl*>(v.pages[static_cast<size_t>(v.selected)])) tabs->value(pc->w);
        break;
    }
    default: break;
    }
    w->redraw();
    if (Fl_Widget* p = w->parent()) {
        // The parent is drawn again from the window's ground up: a page has no ground of its
        // own, and redrawn alone it would draw its texts again over themselves.
        if (p->as_window())
            p->redraw();
        else if (Fl_Window* win = p->window())
            win->damage(FL_DAMAGE_ALL, p->x(), p->y(), p->w(), p->h());
    }
}

HostControl x11CreateControl(HostWindow top, HostControl parent, const ControlView& v) {
    if (!isDialog(top)) return nullptr;
    auto* c = new Ctl;
    c->hwnd = v.hwnd;
    c->kind = v.kind;
    c->top = static_cast<DialogWin*>(top);
    Fl_Group::current(nullptr);
    c->w = makeWidget(c, v);
    c->w->user_data(c);
    Fl_Group* into = parent ? static_cast<Fl_Group*>(static_cast<Ctl*>(parent)->w) : c->top;
    into->add(c->w);
    widgetControls()[c->w] = c->hwnd;
    update(c, v, CV_ALL);
    return c;
}

void x11DestroyControl(HostControl h) {
    auto* c = static_cast<Ctl*>(h);
    if (!c) return;
    // The widgets of other controls inside a container go with their own controls.
    if (c->kind == ControlKind::Page || c->kind == ControlKind::Notebook) {
        auto* g = static_cast<Fl_Group*>(c->w);
        while (g->children()) g->remove(g->child(0));
    }
    if (c->top->pendingFocus_ && (c->top->pendingFocus_ == c->w || c->top->pendingFocus_->parent() == c->w))
        c->top->pendingFocus_ = nullptr;
    widgetControls().erase(c->w);
    auto& boxes = c->top->userBoxes_;
    boxes.erase(std::remove(boxes.begin(), boxes.end(), c->w), boxes.end());
    if (Fl_Group* p = c->w->parent()) p->remove(c->w);
    delete c->w;
    delete c;
}

void x11FocusControl(HostControl h) {
    auto* c = static_cast<Ctl*>(h);
    if (!c) return;
    Fl_Widget* target = c->w;
    if (auto* t = dynamic_cast<TextSpin*>(c->w))
        target = &t->out_;
    else if (c->kind == ControlKind::Spin)
        target = static_cast<Fl_Group*>(c->w)->child(0);
    if (!c->top->shown()) {
        c->top->pendingFocus_ = target;
        return;
    }
    if (target->visible_r()) target->take_focus();
}

}  // namespace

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
        if (top && dialogHosts().count(top) && x11::dialogManagerFirst(x11::dialogKeyOfEvent())) {
            if (keyToDialog(top)) return 1;
        }
    }
    return nextDispatch ? nextDispatch(e, w) : Fl::handle_(e, w);
}

void addX11Dialogs(Driver& d) {
    base = d;
    Fl::set_labeltype(kTabLabel, drawTabLabel, measureTabLabel);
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
    d.createTopLevel = [](const TopLevelInfo& info) -> HostWindow {
        if (!info.dialog) return base.createTopLevel(info);
        Fl_Group::current(nullptr);
        auto* w = new DialogWin(info);
        dialogHosts().insert(w);
        return w;
    };
    d.destroyTopLevel = [](HostWindow w) {
        if (!isDialog(w)) return base.destroyTopLevel(w);
        dialogHosts().erase(w);
        auto* dw = static_cast<DialogWin*>(w);
        dw->hide();
        Fl::delete_widget(dw);
    };
    d.placeTopLevel = [](HostWindow w, LONG x, LONG y, LONG cx, LONG cy) {
        if (!isDialog(w)) return base.placeTopLevel(w, x, y, cx, cy);
        static_cast<DialogWin*>(w)->place(x, y, cx, cy);
    };
    d.showTopLevel = [](HostWindow w, bool show) {
        if (!isDialog(w)) return base.showTopLevel(w, show);
        auto* dw = static_cast<DialogWin*>(w);
        if (show)
            dw->show();
        else
            dw->hide();
        XFlush(fl_display);
    };
    d.setTitle = [](HostWindow w, const char* t) {
        if (!isDialog(w)) return base.setTitle(w, t);
        auto* dw = static_cast<DialogWin*>(w);
        dw->title_ = t ? t : "";
        dw->label(dw->title_.c_str());
    };
    d.flush = [](HostWindow w, const Surface& s, const RECTL& r) {
        if (!isDialog(w)) return base.flush(w, s, r);
        static_cast<DialogWin*>(w)->showSurface(s, r);
    };
    d.setPointer = [](HostWindow w, LONG sp) {
        if (!isDialog(w)) base.setPointer(w, sp);
    };
    d.hostIdOf = [](HostWindow w) -> unsigned long {
        if (!isDialog(w)) return base.hostIdOf(w);
        return fl_xid(static_cast<DialogWin*>(w));
    };
    d.createControl = x11CreateControl;
    d.updateControl = [](HostControl c, const ControlView& v, unsigned what) {
        if (c) update(static_cast<Ctl*>(c), v, what);
    };
    d.destroyControl = x11DestroyControl;
    d.focusControl = x11FocusControl;
}

}  // namespace pm
