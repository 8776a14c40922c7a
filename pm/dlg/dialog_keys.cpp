// The default dialog procedure and the keyboard focus: Enter, Esc, Tab and Shift+Tab, arrows
// within a group, and mnemonics.
#include <algorithm>
#include <cctype>

#include "pm/dlg/controls_internal.h"
#include "pm/dlg/dialogs.h"
#include "pm/gpi/gpi.h"
#include "pm/win/menus.h"

namespace pm {

void dropDialogRecord(HWND hwnd);
HWND notebookTopPageWindow(HWND notebook);

namespace {

HWND gFocus = 0;

bool enabledChain(const Window* w) {
    while (w) {
        if (w->style & WS_DISABLED) return false;
        if (w->parent == HWND_DESKTOP) return true;
        w = window(w->parent);
    }
    return false;
}

// Visible inside its top-level window, which may itself be hidden still (a dialog being loaded).
bool shownInside(const Window* w) {
    while (w && w->parent != HWND_DESKTOP) {
        if (!(w->style & WS_VISIBLE)) return false;
        w = window(w->parent);
    }
    return w != nullptr;
}

bool takesFocus(HWND hwnd) {
    Window* w = window(hwnd);
    Control* c = control(hwnd);
    if (!w || !c || !shownInside(w) || !enabledChain(w)) return false;
    switch (c->view.kind) {
    case ControlKind::Page:
    case ControlKind::Text:
    case ControlKind::GroupBox: return false;
    case ControlKind::UserButton: return !(w->style & BS_NOPOINTERFOCUS) || (w->style & WS_TABSTOP);
    default: return true;
    }
}

// A page window owned by a notebook is reached through its notebook.
bool isNotebookPage(const Window* w) {
    Control* o = control(w->owner);
    return w->isDialog && o && o->view.kind == ControlKind::Notebook;
}

// Every window of a dialog in keyboard order: the children in their template order, and the
// controls of a notebook's top page right after the notebook.
void walk(HWND hwnd, std::vector<HWND>& out) {
    Window* w = window(hwnd);
    if (!w) return;
    for (HWND child : w->children) {
        Window* cw = window(child);
        if (!cw || isNotebookPage(cw)) continue;
        out.push_back(child);
        if (Control* c = control(child); c && c->view.kind == ControlKind::Notebook) {
            if (HWND page = notebookTopPageWindow(child)) walk(page, out);
        } else {
            walk(child, out);
        }
    }
}

std::vector<HWND> tabStops(HWND dlg) {
    std::vector<HWND> all, out;
    walk(dlg, all);
    for (HWND h : all)
        if (takesFocus(h) && (window(h)->style & WS_TABSTOP)) out.push_back(h);
    return out;
}

// The members of a control's WS_GROUP group that can take the focus.
std::vector<HWND> groupMembers(HWND hwnd) {
    std::vector<HWND> out;
    Window* w = window(hwnd);
    Window* p = w ? window(w->parent) : nullptr;
    if (!p) return out;
    const auto& kids = p->children;
    size_t at = std::find(kids.begin(), kids.end(), hwnd) - kids.begin();
    if (at == kids.size()) return out;
    size_t first = at;
    while (first > 0 && !(window(kids[first]) && (window(kids[first])->style & WS_GROUP))) --first;
    for (size_t i = first; i < kids.size(); ++i) {
        Window* k = window(kids[i]);
        if (i > first && k && (k->style & WS_GROUP)) break;
        if (takesFocus(kids[i])) out.push_back(kids[i]);
    }
    return out;
}

bool isAutoRadio(HWND hwnd) {
    Window* w = window(hwnd);
    return w && w->className == WC_BUTTON && (w->style & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON;
}

bool isButton(HWND hwnd) {
    Window* w = window(hwnd);
    return w && w->className == WC_BUTTON && (w->style & BS_PRIMARYSTYLES) != BS_USERBUTTON;
}

HWND defaultButton(HWND top) {
    std::vector<HWND> all;
    walk(top, all);
    for (HWND h : all) {
        Window* w = window(h);
        if (w->className == WC_BUTTON && (w->style & BS_PRIMARYSTYLES) == BS_PUSHBUTTON && (w->style & BS_DEFAULT) &&
            takesFocus(h))
            return h;
    }
    return 0;
}

HWND focusInside(HWND top) {
    Window* f = window(gFocus);
    if (!f) return 0;
    return topDialogOf(gFocus) == top ? gFocus : 0;
}

char mnemonicOf(const std::string& text) {
    size_t t = text.find('~');
    return t != std::string::npos && t + 1 < text.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[t + 1]))) : 0;
}

// Where the mnemonic of a control leads: a button itself, or, for a label, the control after it.
std::vector<HWND> mnemonicTargets(HWND top, char want) {
    std::vector<HWND> all, out;
    walk(top, all);
    auto add = [&](HWND h) {
        if (std::find(out.begin(), out.end(), h) == out.end()) out.push_back(h);
    };
    for (size_t i = 0; i < all.size(); ++i) {
        Window* w = window(all[i]);
        if (!w || !shownInside(w) || mnemonicOf(w->text) != want) continue;
        if (isButton(all[i])) {
            if (takesFocus(all[i])) add(all[i]);
            continue;
        }
        Control* c = control(all[i]);
        if (c && (c->view.kind == ControlKind::Text || c->view.kind == ControlKind::GroupBox)) {
            for (size_t j = i + 1; j < all.size(); ++j)
                if (takesFocus(all[j])) {
                    add(all[j]);
                    break;
                }
        }
    }
    return out;
}

// Alt+letter, or the letter alone where the focus is not on a control that types. A letter that
// marks one button presses it; a letter that several controls share moves the focus from one to
// the next in keyboard order (the page's controls before the dialog's own buttons), pressing
// none; a label's letter moves to the control after the label.
bool mnemonic(HWND top, HWND focus, ULONG ch) {
    if (ch == 0 || ch > 0x7F) return false;
    char want = static_cast<char>(std::tolower(static_cast<int>(ch)));
    std::vector<HWND> targets = mnemonicTargets(top, want);
    if (targets.empty()) return false;
    if (targets.size() == 1) {
        WinSetFocus(HWND_DESKTOP, targets[0]);
        if (isButton(targets[0])) clickButton(targets[0]);
        return true;
    }
    auto at = std::find(targets.begin(), targets.end(), focus);
    HWND next = at == targets.end() ? targets[0] : targets[(static_cast<size_t>(at - targets.begin()) + 1) % targets.size()];
    WinSetFocus(HWND_DESKTOP, next);
    return true;
}

// The notebook that Ctrl+Tab and Ctrl+PgDn turn: the one holding the focus, else the dialog's first.
HWND notebookFor(HWND top, HWND focus) {
    for (Window* w = window(focus); w && w->parent != HWND_DESKTOP; w = window(w->isDialog ? w->owner : w->parent)) {
        Control* c = control(w->hwnd);
        if (c && c->view.kind == ControlKind::Notebook) return w->hwnd;
    }
    std::vector<HWND> all;
    walk(top, all);
    for (HWND h : all)
        if (Control* c = control(h); c && c->view.kind == ControlKind::Notebook && takesFocus(h)) return h;
    return 0;
}

bool insideWindow(HWND hwnd, HWND outer) {
    for (Window* w = window(hwnd); w; w = w->parent == HWND_DESKTOP ? nullptr : window(w->parent))
        if (w->hwnd == outer) return true;
    return false;
}

// Turns the notebook to its next or previous page, round from the last to the first. A focus on
// the page that goes away moves to the notebook's tabs.
bool turnPage(HWND top, HWND focus, bool back) {
    HWND book = notebookFor(top, focus);
    if (!book) return false;
    ULONG at = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, 0, MPFROM2SHORT(BKA_TOP, 0)));
    ULONG to = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, MPFROMLONG(static_cast<long>(at)), MPFROM2SHORT(back ? BKA_PREV : BKA_NEXT, 0)));
    if (!to) to = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, 0, MPFROM2SHORT(back ? BKA_LAST : BKA_FIRST, 0)));
    if (!to) return true;
    HWND oldPage = notebookTopPageWindow(book);
    WinSendMsg(book, BKM_TURNTOPAGE, MPFROMLONG(static_cast<long>(to)), 0);
    if (!focus || (oldPage && insideWindow(focus, oldPage)) || !takesFocus(focus)) WinSetFocus(HWND_DESKTOP, book);
    return true;
}

// A radio button group is one tab stop: the keyboard enters it at its checked button.
HWND groupEntry(HWND stop) {
    if (!isAutoRadio(stop)) return stop;
    for (HWND m : groupMembers(stop))
        if (Control* c = control(m); c && isAutoRadio(m) && c->view.check) return m;
    return stop;
}

bool typesText(HWND hwnd) {
    Control* c = control(hwnd);
    return c && (c->view.kind == ControlKind::Entry || c->view.kind == ControlKind::Spin || c->view.kind == ControlKind::List ||
                 c->view.kind == ControlKind::Combo);
}

MRESULT dialogKey(HWND dlg, MPARAM mp1, MPARAM mp2) {
    USHORT fs = SHORT1FROMMP(mp1);
    if (fs & KC_KEYUP) return MRFROMLONG(FALSE);
    HWND top = topDialogOf(dlg);
    if (!top) top = dlg;
    HWND focus = focusInside(top);
    // The control with the focus has the first go at the key.
    if (focus && focus != dlg && !dialogRecord(focus) && WinSendMsg(focus, WM_CHAR, mp1, mp2)) return MRFROMLONG(TRUE);
    USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
    ULONG ch = (fs & KC_CHAR) ? SHORT1FROMMP(mp2) : 0;
    switch (vk) {
    case VK_ESC:
        WinPostMsg(top, WM_COMMAND, MPFROMSHORT(DID_CANCEL), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        return MRFROMLONG(TRUE);
    case VK_ENTER:
    case VK_NEWLINE:
        if (HWND b = defaultButton(top)) {
            clickButton(b);
        } else {
            HWND inner = focus ? dialogOf(focus) : dlg;
            WinPostMsg(inner ? inner : dlg, WM_COMMAND, MPFROMSHORT(DID_OK), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
        }
        return MRFROMLONG(TRUE);
    case VK_TAB:
    case VK_BACKTAB: {
        bool back = vk == VK_BACKTAB || (fs & KC_SHIFT);
        if (fs & KC_CTRL) return MRFROMLONG(turnPage(top, focus, back) ? TRUE : FALSE);
        // The next tab stop after the focus in keyboard order (also from a control that is no
        // tab stop itself, such as the second radio button of a group, whose group is left).
        std::vector<HWND> all;
        walk(top, all);
        std::vector<HWND> ownGroup;
        if (focus && isAutoRadio(focus)) ownGroup = groupMembers(focus);
        size_t n = all.size();
        size_t at = std::find(all.begin(), all.end(), focus) - all.begin();
        for (size_t k = 1; k <= n; ++k) {
            size_t i = at == n ? (back ? n - k : k - 1) : (back ? (at + n - k) % n : (at + k) % n);
            HWND h = all[i];
            if (std::find(ownGroup.begin(), ownGroup.end(), h) != ownGroup.end()) continue;
            if (takesFocus(h) && (window(h)->style & WS_TABSTOP)) {
                WinSetFocus(HWND_DESKTOP, groupEntry(h));
                break;
            }
        }
        return MRFROMLONG(TRUE);
    }
    case VK_PAGEUP:
    case VK_PAGEDOWN:
        if (fs & KC_CTRL) return MRFROMLONG(turnPage(top, focus, vk == VK_PAGEUP) ? TRUE : FALSE);
        break;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN: {
        if (!focus) return MRFROMLONG(FALSE);
        std::vector<HWND> group = groupMembers(focus);
        auto it = std::find(group.begin(), group.end(), focus);
        if (group.size() < 2 || it == group.end()) return MRFROMLONG(TRUE);
        size_t n = group.size();
        bool back = vk == VK_LEFT || vk == VK_UP;
        HWND next = group[(static_cast<size_t>(it - group.begin()) + (back ? n - 1 : 1)) % n];
        WinSetFocus(HWND_DESKTOP, next);
        if (isAutoRadio(next)) clickButton(next);
        return MRFROMLONG(TRUE);
    }
    default: break;
    }
    if (ch && ((fs & KC_ALT) || !(focus && typesText(focus))) && !(fs & KC_CTRL)) return MRFROMLONG(mnemonic(top, focus, ch));
    return MRFROMLONG(FALSE);
}

}  // namespace

void noteFocus(HWND hwnd) { gFocus = hwnd; }

}  // namespace pm

using namespace pm;

BOOL WinSetFocus(HWND, HWND hwnd) {
    if (hwnd && !window(hwnd)) return FALSE;
    // A dialog passes the focus on to its first control that takes it.
    if (hwnd && dialogRecord(hwnd)) {
        std::vector<HWND> stops = tabStops(hwnd);
        if (!stops.empty()) hwnd = stops.front();
    }
    if (hwnd == gFocus) return TRUE;
    HWND old = window(gFocus) ? gFocus : 0;
    gFocus = hwnd;
    if (old) WinSendMsg(old, WM_SETFOCUS, MPFROMHWND(hwnd), MPFROMLONG(FALSE));
    if (hwnd && gFocus == hwnd) {
        WinSendMsg(hwnd, WM_SETFOCUS, MPFROMHWND(old), MPFROMLONG(TRUE));
        if (Control* c = control(hwnd); c && c->host) driver().focusControl(c->host);
    }
    return TRUE;
}

HWND WinQueryFocus(HWND) { return window(gFocus) ? gFocus : 0; }

MRESULT WinDefDlgProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(dlg);
    if (!w) return 0;
    switch (msg) {
    case WM_INITDLG: return MRFROMLONG(FALSE);
    case WM_COMMAND: WinDismissDlg(dlg, SHORT1FROMMP(mp1)); return 0;
    case WM_CLOSE: WinDismissDlg(dlg, DID_CANCEL); return 0;
    case WM_CHAR: return dialogKey(dlg, mp1, mp2);
    case WM_PAINT: {
        RECTL r;
        HPS hps = WinBeginPaint(dlg, 0, &r);
        WinFillRect(hps, &r, CLR_PALEGRAY);
        WinEndPaint(hps);
        return 0;
    }
    case WM_ENABLE:
        pushView(dlg, CV_ENABLE);
        return 0;
    case WM_DESTROY:
        if (window(gFocus) && (gFocus == dlg || dialogOf(gFocus) == dlg)) gFocus = 0;
        detachControl(dlg);
        dropDialogRecord(dlg);
        return 0;
    case WM_SETWINDOWPARAMS: return MRFROMLONG(FALSE);
    case WM_CONTROL:
    case WM_CONTROLPOINTER: return 0;
    default: return WinDefWindowProc(dlg, msg, mp1, mp2);
    }
}
