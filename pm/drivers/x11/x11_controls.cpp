// The controls of the X11 driver's dialogs: each is the toolkit's own widget, made for the
// control's kind and kept to the view the core hands over whole (ControlView): its place, font,
// texts, items, state and value; what the user does comes back through the input calls.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Round_Button.H>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "pm/dlg/controls.h"
#include "pm/dlg/controls_internal.h"
#include "pm/drivers/x11/x11_dialog_window.h"
#include "pm/drivers/x11/x11_internal.h"
#include "pm/drivers/x11/x11_toolkit_font.h"
#include "pm/drivers/x11/x11_widgets.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"

namespace pm::x11 {

// The widget of every control, to tell the core which control the toolkit gave the focus to.
std::map<const Fl_Widget*, HWND>& widgetControls() {
    static std::map<const Fl_Widget*, HWND> m;
    return m;
}

namespace {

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
        b->labeltype(kBoxLabel);
        b->callback(pressed, c);
        return b;
    }
    case ControlKind::ThreeState: {
        auto* b = new TriStateCheck();
        b->labeltype(kBoxLabel);
        b->callback(pressed, c);
        return b;
    }
    case ControlKind::Radio: {
        auto* b = new Fl_Round_Button(0, 0, 1, 1);
        b->labeltype(kBoxLabel);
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
        noteToolkitFont(FL_HELVETICA, static_cast<Fl_Fontsize>(arrows));  // the arrows' own font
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

}  // namespace

HostControl x11CreateControl(HostWindow top, HostControl parent, const ControlView& v) {
    DialogWin* dialog = dialogOf(top);
    if (!dialog) return nullptr;
    auto* c = new Ctl;
    c->hwnd = v.hwnd;
    c->kind = v.kind;
    c->top = dialog;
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

void x11UpdateControl(HostControl c, const ControlView& v, unsigned what) {
    if (c) update(static_cast<Ctl*>(c), v, what);
}

}  // namespace pm::x11
