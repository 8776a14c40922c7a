// The toolkit's widgets as the X11 driver's dialogs use them: FLTK's own, with what they lack
// added (a third check state, a secret field that gives nothing away, focus frames, Enter for
// the default button, a spin button over texts, group box frames, user buttons).
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Repeat_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Secret_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Tabs.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "pm/driver.h"

namespace pm::x11 {

class DialogWin;

// A key that the widget with the focus did not take goes to the dialog manager, once, instead
// of the toolkit's own moving about: the focus order, groups, mnemonics and Enter are the
// dialog's, the same on every driver. Returns 1 when the dialog took it (x11_dialog_window.cpp).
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
// the same few pels, which a large font fills. Registered under kTabLabel by
// registerTabLabel().
constexpr Fl_Labeltype kTabLabel = FL_FREE_LABELTYPE;
void registerTabLabel();

// Radio buttons (and radio menu items) drawn in an even circle that grows with their text.
void registerRoundBox();

// The text of a check box or radio button, kept clear of its box by a gap that grows with its
// font as the box does: the toolkit keeps 2 pels at any size, which a large font closes up.
// Registered under kBoxLabel by registerBoxLabel().
constexpr Fl_Labeltype kBoxLabel = static_cast<Fl_Labeltype>(FL_FREE_LABELTYPE + 1);
void registerBoxLabel();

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


}  // namespace pm::x11
