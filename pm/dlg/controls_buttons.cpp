// Buttons: push and default buttons, check boxes (two and three states), radio buttons grouped
// by WS_GROUP, and user buttons that their owner paints (BN_PAINT).
#include "pm/dlg/controls_internal.h"
#include "pm/dlg/dialogs.h"
#include "pm/win/menus.h"

namespace pm {

namespace {

// The low four bits hold a number, not separate flags, so callers compare the masked value for
// equality: 3 (BS_RADIOBUTTON) also contains the bits of 1 and 2. A style of 0x0403 gives 3, with
// BS_DEFAULT masked off.
ULONG primary(const Window* w) { return w->style & BS_PRIMARYSTYLES; }

// Auto and plain styles share a kind; they differ only in clickButton, which changes the state of
// the auto ones itself.
ControlKind kindOf(const Window* w) {
    switch (primary(w)) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: return ControlKind::CheckBox;
    case BS_3STATE:
    case BS_AUTO3STATE: return ControlKind::ThreeState;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return ControlKind::Radio;
    case BS_USERBUTTON: return ControlKind::UserButton;
    default: return ControlKind::PushButton;
    }
}

bool isRadio(HWND hwnd) {
    Window* w = window(hwnd);
    // The class must be tested first, since other classes use the same style bits: ES_AUTOSCROLL
    // alone on an entry field is 4, the value of BS_AUTORADIOBUTTON.
    if (!w || w->className != WC_BUTTON) return false;
    ULONG p = primary(w);
    return p == BS_RADIOBUTTON || p == BS_AUTORADIOBUTTON;
}

void setCheck(HWND hwnd, int state) {
    Control* c = control(hwnd);
    // An unchanged state pushes nothing to the widget. The owner is not notified from here;
    // clickButton does that for user clicks.
    if (!c || c->view.check == state) return;
    c->view.check = state;
    pushView(hwnd, CV_CHECK);
}

// The siblings of a window from the WS_GROUP that starts its group up to the next one.
std::vector<HWND> groupOf(HWND hwnd) {
    std::vector<HWND> out;
    Window* w = window(hwnd);
    Window* p = w ? window(w->parent) : nullptr;
    if (!p) return out;
    const auto& kids = p->children;
    size_t at = 0;
    while (at < kids.size() && kids[at] != hwnd) ++at;
    if (at == kids.size()) return out;
    size_t first = at;
    // Walks back to the nearest WS_GROUP, which may be the window itself, or to the first child if
    // none is marked. With children A (WS_GROUP), B, C, D (WS_GROUP) and C given, first ends at A
    // and the loop below collects A, B and C.
    while (first > 0) {
        Window* k = window(kids[first]);
        if (k && (k->style & WS_GROUP)) break;
        --first;
    }
    for (size_t i = first; i < kids.size(); ++i) {
        Window* k = window(kids[i]);
        if (i > first && k && (k->style & WS_GROUP)) break;
        out.push_back(kids[i]);
    }
    return out;
}

}  // namespace

// Mouse, space bar and BM_CLICK all end here, so a disabled button ignores each of them.
void clickButton(HWND hwnd) {
    Window* w = window(hwnd);
    Control* c = control(hwnd);
    if (!w || !c || (w->style & WS_DISABLED)) return;
    switch (primary(w)) {
    case BS_AUTOCHECKBOX: setCheck(hwnd, c->view.check ? 0 : 1); break;
    // Cycles 0, 1, 2 and back to 0.
    case BS_AUTO3STATE: setCheck(hwnd, (c->view.check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
        // The group may hold other controls too, so only its radio buttons are cleared.
        for (HWND other : groupOf(hwnd))
            if (other != hwnd && isRadio(other)) setCheck(other, 0);
        setCheck(hwnd, 1);
        break;
    case BS_USERBUTTON:
        // The monitor's panes take their clicks from the queue, after the button's own message.
        if (w->owner) WinPostMsg(w->owner, WM_CONTROL, MPFROM2SHORT(w->id, BN_CLICKED), MPFROMHWND(hwnd));
        return;
    case BS_PUSHBUTTON:
        if (w->owner) WinPostMsg(w->owner, WM_COMMAND, MPFROMSHORT(w->id), MPFROM2SHORT(CMDSRC_PUSHBUTTON, TRUE));
        return;
    default: break;
    }
    // Sent after the state change, so an owner that queries the button sees the new state. Plain
    // check boxes and radio buttons arrive here unchanged; their owner sets the state.
    notifyOwner(hwnd, BN_CLICKED);
}

MRESULT buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    MRESULT r = 0;
    switch (msg) {
    case WM_CREATE: attachControl(hwnd, kindOf(w)); return 0;
    case WM_PAINT:
        if (primary(w) == BS_USERBUTTON) {
            // An owner-drawn button: the owner paints it into the presentation space we give it.
            USERBUTTON ub;
            ub.hwnd = hwnd;
            ub.hps = WinBeginPaint(hwnd, 0, nullptr);
            if (Control* c = control(hwnd)) ub.fsState = ub.fsStateOld = c->hilite ? 1 : 0;
            // Sent, not posted: ub lives on this stack frame, and the presentation space ends
            // right after.
            WinSendMsg(w->owner, WM_CONTROL, MPFROM2SHORT(w->id, BN_PAINT), MPFROMP(&ub));
            WinEndPaint(ub.hps);
            return 0;
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
        // Pressing only moves the focus, and only inside a dialog; the click itself happens on
        // button up.
        if (primary(w) != BS_USERBUTTON && !(w->style & BS_NOPOINTERFOCUS) && dialogOf(hwnd) &&
            !(w->style & WS_DISABLED))
            WinSetFocus(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
    case WM_BUTTON1UP: clickButton(hwnd); return MRFROMLONG(TRUE);
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        if (fs & KC_KEYUP) return MRFROMLONG(FALSE);
        // The space bar may come as a virtual key or as a character; one message clicks once even
        // if it carries both.
        bool space = ((fs & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_SPACE) || ((fs & KC_CHAR) && SHORT1FROMMP(mp2) == ' ');
        if (!space) return MRFROMLONG(FALSE);
        clickButton(hwnd);
        return MRFROMLONG(TRUE);
    }
    case BM_CLICK: clickButton(hwnd); return MRFROMLONG(TRUE);
    case BM_QUERYCHECK: {
        Control* c = control(hwnd);
        return MRFROMLONG(c ? c->view.check : 0);
    }
    case BM_SETCHECK: {
        Control* c = control(hwnd);
        if (!c) return 0;
        int old = c->view.check;
        int state = static_cast<int>(SHORT1FROMMP(mp1));
        ULONG p = primary(w);
        // Three-state buttons clamp to 2, others reduce to 0 or 1: a state of 5 becomes 2 or 1.
        // Setting a radio button this way leaves its siblings checked.
        if (p == BS_3STATE || p == BS_AUTO3STATE)
            state = state > 2 ? 2 : state;
        else
            state = state ? 1 : 0;
        setCheck(hwnd, state);
        return MRFROMLONG(old);
    }
    case BM_QUERYCHECKINDEX: {
        // The index counts radio buttons only, skipping other controls in the group; -1 means none
        // is checked.
        LONG index = 0;
        for (HWND other : groupOf(hwnd)) {
            if (!isRadio(other)) continue;
            if (Control* c = control(other); c && c->view.check) return MRFROMLONG(index);
            ++index;
        }
        return MRFROMLONG(-1);
    }
    case BM_SETHILITE: {
        Control* c = control(hwnd);
        if (!c) return 0;
        bool old = c->hilite;
        c->hilite = SHORT1FROMMP(mp1) != 0;
        invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
        return MRFROMLONG(old);
    }
    case BM_QUERYHILITE: {
        Control* c = control(hwnd);
        return MRFROMLONG(c && c->hilite);
    }
    case BM_SETDEFAULT:
        if (SHORT1FROMMP(mp1))
            w->style |= BS_DEFAULT;
        else
            w->style &= ~BS_DEFAULT;
        // The default mark lives in the window style, not in the Control record, so the widget has
        // to be told separately.
        pushView(hwnd, CV_CHECK);
        return MRFROMLONG(TRUE);
    default:
        if (controlCommon(hwnd, msg, mp1, mp2, &r)) return r;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm
