// The control classes' shared part: registration, control records and their widgets.
#include "pm/dlg/controls.h"

#include <algorithm>
#include <unordered_map>

#include "pm/dlg/controls_internal.h"
#include "pm/dlg/dialogs.h"

namespace pm {

namespace {

// Created on first use, so it does not depend on the order in which static objects are built. The
// records sit behind unique_ptr, so a Control pointer stays valid when the map grows.
std::unordered_map<HWND, std::unique_ptr<Control>>& controls() {
    static std::unordered_map<HWND, std::unique_ptr<Control>> c;
    return c;
}

// The nearest ancestor below the top-level window that has a widget: the container of a new one.
HostControl containerOf(HWND hwnd) {
    Window* w = window(hwnd);
    for (Window* p = w ? window(w->parent) : nullptr; p && p->parent != HWND_DESKTOP; p = window(p->parent))
        if (Control* c = control(p->hwnd); c && c->host) return c->host;
    return nullptr;
}

// Copies the window's present state into the view. The rectangle is relative to the top-level
// window: a control of 80 by 20 at 130,90 on the desktop, in a dialog at 100,50, becomes 30,40 to
// 110,60.
void takeWindowState(Control* c, Window* w) {
    HWND top = topLevelOf(w->hwnd);
    POINTL o = desktopOrigin(w->hwnd), t = desktopOrigin(top);
    c->view.rect = RECTL{o.x - t.x, o.y - t.y, o.x - t.x + w->cx, o.y - t.y + w->cy};
    c->view.visible = (w->style & WS_VISIBLE) != 0;
    c->view.enabled = (w->style & WS_DISABLED) == 0;
    c->view.style = w->style;
    c->view.text = w->text;
    c->view.toolTip = w->toolTip;
    char font[128];
    // One byte less than the buffer is offered, so font[n] is inside it even for the longest
    // answer. A length of 0 means no font was found, and the default is used.
    ULONG n = WinQueryPresParam(w->hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof font - 1, font, 0);
    font[n] = 0;
    c->view.font = n ? font : "8.Helv";
}

// Views hold positions relative to the top level, so moving one window shifts those of its
// descendants too. Windows without a record are passed through to reach their children.
void placeTree(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w) return;
    if (control(hwnd)) pushView(hwnd, CV_PLACE | CV_SHOW);
    for (HWND child : w->children) placeTree(child);
}

}  // namespace

Control* control(HWND hwnd) {
    auto it = controls().find(hwnd);
    return it == controls().end() ? nullptr : it->second.get();
}

// May be called again for the same window: the record and an existing widget are kept, and only
// the kind and state are refreshed. A widget is made only inside a dialog that has a host itself;
// elsewhere the record exists with a null host, which the other functions allow for.
Control* attachControl(HWND hwnd, ControlKind kind) {
    Window* w = window(hwnd);
    if (!w) return nullptr;
    auto& slot = controls()[hwnd];
    if (!slot) slot = std::make_unique<Control>();
    Control* c = slot.get();
    c->view.hwnd = hwnd;
    c->view.kind = kind;
    // Comes before the widget is created, because createControl is given this view.
    takeWindowState(c, w);
    Window* top = window(topLevelOf(hwnd));
    if (!c->host && top && top->isDialog && top->host) c->host = driver().createControl(top->host, containerOf(hwnd), c->view);
    return c;
}

void detachControl(HWND hwnd) {
    auto it = controls().find(hwnd);
    if (it == controls().end()) return;
    // The record leaves the map before the widget is destroyed, so a call that comes back during
    // the destruction finds no control. The local pointer keeps the record alive until then.
    std::unique_ptr<Control> c = std::move(it->second);
    controls().erase(it);
    if (c->host) driver().destroyControl(c->host);
}

// The whole state is read again each time; what only tells the driver which parts to update.
// Without a widget the view is still brought up to date.
void pushView(HWND hwnd, unsigned what) {
    Control* c = control(hwnd);
    Window* w = window(hwnd);
    if (!c || !w) return;
    takeWindowState(c, w);
    if (c->host) driver().updateControl(c->host, c->view, what);
}

// Changes the text and marks the window for repainting, but sends no message and leaves the view
// alone. A caller with a widget must push CV_TEXT itself.
void setWindowTextRaw(HWND hwnd, const std::string& text) {
    Window* w = window(hwnd);
    if (!w) return;
    w->text = text;
    invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
}

// The messages that control classes treat alike. True means the message is finished and *result is
// the answer; on false the class goes on to its default processing.
bool controlCommon(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT* result) {
    switch (msg) {
    case WM_ENABLE:
        pushView(hwnd, CV_ENABLE);
        *result = 0;
        return true;
    case WM_SETWINDOWPARAMS:
        setWindowTextRaw(hwnd, static_cast<const char*>(PVOIDFROMMP(mp1)));
        pushView(hwnd, CV_TEXT);
        // Must follow the new text, since the fit measures w->text.
        fitControlToText(hwnd);
        *result = MRFROMLONG(TRUE);
        return true;
    case WM_DESTROY:
        detachControl(hwnd);
        *result = 0;
        return true;
    default: return false;
    }
}

// Sent, not posted, so mp2 may point to a structure on the caller's stack, as turnTo in the
// notebook does. A window without an owner notifies nobody.
void notifyOwner(HWND hwnd, USHORT code, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w || !w->owner) return;
    WinSendMsg(w->owner, WM_CONTROL, MPFROM2SHORT(w->id, code), mp2);
}

void childWindowPlaced(HWND hwnd) { placeTree(hwnd); }

// The width a control needs beyond its text, in pels. Kinds that return 0 have no allowance of
// their own.
LONG controlTextAllowance(ControlKind kind, LONG pixelSize, LONG height) {
    switch (kind) {
    // The check square is as big as the label's em, with 2 pels either side of it.
    case ControlKind::CheckBox:
    case ControlKind::ThreeState:
    case ControlKind::Radio: return pixelSize + 6;
    case ControlKind::PushButton: return 12;
    // The title sits 8 pels in on the frame, with a gap of 2 either side.
    case ControlKind::GroupBox: return 20;
    case ControlKind::Text: return 6;
    // The arrows take half the height and 2 pels; the text field has its border and margin.
    case ControlKind::Spin: return std::max(height, pixelSize + 6) / 2 + 14;
    default: return 0;
    }
}

namespace {

// Shared edges count as inside.
bool inside(const Window* a, const Window* b) {
    return a->x >= b->x && a->x + a->cx <= b->x + b->cx && a->y >= b->y && a->y + a->cy <= b->y + b->cy;
}

// How far to the right a control may reach: the next control beside it, the inside of the
// group box around it (named in *frame when it is the nearest limit), or its parent's edge.
LONG rightLimit(HWND hwnd, HWND* frame) {
    Window* w = window(hwnd);
    Window* p = w ? window(w->parent) : nullptr;
    // Cleared before the early return, so the caller's frame is set in each case.
    if (frame) *frame = 0;
    if (!w || !p) return 0;
    Control* c = control(hwnd);
    bool isFrame = c && c->view.kind == ControlKind::GroupBox;
    LONG limit = p->cx - 2;
    for (HWND sh : p->children) {
        Window* s = window(sh);
        if (!s || sh == hwnd || s->isDialog || !(s->style & WS_VISIBLE)) continue;
        // Only touching does not count: a control from y 10 to 30 is not beside one that starts at
        // 30.
        if (!(s->y < w->y + w->cy && s->y + s->cy > w->y)) continue;  // not beside it
        // What a group box contains must not limit the box's own width.
        if (isFrame && inside(s, w)) continue;
        Control* sc = control(sh);
        if (sc && sc->view.kind == ControlKind::GroupBox && inside(w, s)) {
            // Clear of the frame's line, which is 2 pels wide.
            if (s->x + s->cx - 3 < limit) {
                // A box at x 10 that is 100 wide gives a limit of 10 + 100 - 3 = 107.
                limit = s->x + s->cx - 3;
                if (frame) *frame = sh;
            }
        } else if (s->x > w->x && s->x - 2 < limit) {
            limit = s->x - 2;
            // A plain neighbour is now the nearest limit, so widening the group box would gain
            // nothing.
            if (frame) *frame = 0;
        }
    }
    return limit;
}

}  // namespace

// Widens a control whose text has outgrown it, as far as its surroundings allow. It never makes
// one narrower.
void fitControlToText(HWND hwnd) {
    Window* w = window(hwnd);
    Control* c = control(hwnd);
    Window* p = w ? window(w->parent) : nullptr;
    if (!w || !c || !p || w->parent == HWND_DESKTOP) return;
    ControlKind kind = c->view.kind;
    LONG textW = 0;
    // A spin button is measured by its widest item, so that its width holds for each of them; with
    // no items it keeps its width.
    if (kind == ControlKind::Spin) {
        for (const auto& t : c->view.items) textW = std::max(textW, dialogTextWidth(c->view.font, t));
    } else if (kind == ControlKind::Text || kind == ControlKind::GroupBox || kind == ControlKind::CheckBox ||
               kind == ControlKind::ThreeState || kind == ControlKind::Radio || kind == ControlKind::PushButton) {
        textW = dialogTextWidth(c->view.font, w->text);
    }
    if (textW == 0) return;
    DialogFont f = resolveDialogFont(c->view.font);
    LONG need = textW + controlTextAllowance(kind, f.pixelSize, w->cy);
    if (need <= w->cx) return;
    HWND frame = 0;
    LONG limit = rightLimit(hwnd, &frame);
    // Inside a group box that is too narrow, the box itself grows into the room beside it.
    if (need > limit - w->x && frame) {
        // Example: a control at x 10 needs 120 and the limit is 107, so it has 97 and lacks 23. If
        // the box has room for 15 more, it grows by 15, the limit becomes 122 and the control ends
        // up 112 wide.
        Window* fw = window(frame);
        LONG room = rightLimit(frame, nullptr) - (fw->x + fw->cx);
        LONG more = std::min(need - (limit - w->x), room);
        // The room may be zero or negative when the box already reaches its own limit.
        if (more > 0) {
            WinSetWindowPos(frame, 0, 0, 0, fw->cx + more, fw->cy, SWP_SIZE);
            // Asked again instead of adding more, because another control may now be the nearest
            // limit.
            limit = rightLimit(hwnd, nullptr);
        }
    }
    // The outer max keeps the present width when the limit lies closer than the control's own
    // right edge.
    LONG cx = std::max(w->cx, std::min(need, limit - w->x));
    if (cx != w->cx) WinSetWindowPos(hwnd, 0, 0, 0, cx, w->cy, SWP_SIZE);
}

void inputEntryText(HWND hwnd, const char* text);
void inputSpinText(HWND hwnd, const char* text);
void inputSpinValue(HWND hwnd, LONG v);
void inputListSelect(HWND hwnd, int index);
void inputNotebookSelect(HWND hwnd, int index);

// ---- what the user did in a widget ----

void inputControlPressed(HWND hwnd) {
    Control* c = control(hwnd);
    if (!c) return;
    switch (c->view.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::ThreeState:
    case ControlKind::Radio:
    // c is not used after this: the owner may react to the click by destroying the control, and
    // pushView looks the window up afresh.
    case ControlKind::UserButton: clickButton(hwnd); break;
    default: break;
    }
    // The widget shows the state the core decided on (a radio button's group, a third state).
    pushView(hwnd, CV_CHECK);
}

// Text from the widget matters only to entry fields and spin buttons; for other kinds it is
// dropped.
void inputControlText(HWND hwnd, const char* text) {
    Control* c = control(hwnd);
    if (!c) return;
    if (c->view.kind == ControlKind::Entry) inputEntryText(hwnd, text);
    if (c->view.kind == ControlKind::Spin) inputSpinText(hwnd, text);
}

void inputControlSelect(HWND hwnd, int index) {
    Control* c = control(hwnd);
    if (!c) return;
    switch (c->view.kind) {
    case ControlKind::List:
    case ControlKind::Combo: inputListSelect(hwnd, index); break;
    // For a spin button the index is passed on as the new value.
    case ControlKind::Spin: inputSpinValue(hwnd, index); break;
    case ControlKind::Notebook: inputNotebookSelect(hwnd, index); break;
    default: break;
    }
}

void inputControlValue(HWND hwnd, LONG value) {
    Control* c = control(hwnd);
    if (c && c->view.kind == ControlKind::Spin) inputSpinValue(hwnd, value);
}

void inputControlFocus(HWND hwnd) {
    if (control(hwnd)) noteFocus(hwnd);
}

MRESULT staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    MRESULT r = 0;
    switch (msg) {
    case WM_CREATE: {
        Window* w = window(hwnd);
        // Compared with the whole mask, since a test for any shared bit could also match another
        // static style.
        attachControl(hwnd, w && (w->style & SS_GROUPBOX) == SS_GROUPBOX ? ControlKind::GroupBox : ControlKind::Text);
        return 0;
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP: return MRFROMLONG(FALSE);
    default:
        if (controlCommon(hwnd, msg, mp1, mp2, &r)) return r;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// Has to run before the first window of these classes is created. Each class reserves 8 bytes of
// window data.
void registerControlClasses() {
    WinRegisterClass(0, WC_FRAME, frameDefProc, 0, 8);
    WinRegisterClass(0, WC_BUTTON, buttonProc, 0, 8);
    WinRegisterClass(0, WC_STATIC, staticProc, 0, 8);
    WinRegisterClass(0, WC_ENTRYFIELD, entryFieldProc, 0, 8);
    WinRegisterClass(0, WC_LISTBOX, listBoxProc, 0, 8);
    WinRegisterClass(0, WC_COMBOBOX, comboBoxProc, 0, 8);
    WinRegisterClass(0, WC_SPINBUTTON, spinButtonProc, 0, 8);
    WinRegisterClass(0, WC_NOTEBOOK, notebookProc, 0, 8);
    registerDialogClass();
}

}  // namespace pm
