// Entry fields: a single line of text with a limit, EN_CHANGE on every change, a secret style
// (ES_UNREADABLE) and a digits-only style (ES_DIGITSONLY), which refuses what the user types or
// pastes but not a text the program sets.
#include "pm/dlg/controls_internal.h"
#include "pm/dlg/controls_text.h"
#include "pm/dlg/dialogs.h"

namespace pm {

std::string cutUtf8(const std::string& text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t n = limit;
    // Step back over continuation bytes so the cut falls between characters.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

void dropLastUtf8(std::string& text) {
    while (!text.empty()) {
        unsigned char b = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((b & 0xC0) != 0x80) break;
    }
}

ULONG typedChar(MPARAM mp1, MPARAM mp2) {
    USHORT fs = SHORT1FROMMP(mp1);
    if ((fs & KC_KEYUP) || !(fs & KC_CHAR) || (fs & (KC_ALT | KC_CTRL))) return 0;
    ULONG ch = SHORT1FROMMP(mp2);
    return ch >= 0x20 && ch != 0x7F ? ch : 0;
}

namespace {

constexpr size_t kDefaultTextLimit = 32;

// Who brings a text: the program's own text (a setting shown again) passes the digits-only
// filter untouched, so that it comes back as it was.
enum class Source { program, user };

std::string filtered(const Window* w, const Control* c, const std::string& text, Source from) {
    std::string out;
    if ((w->style & ES_DIGITSONLY) && from == Source::user) {
        for (char ch : text)
            if (ch >= '0' && ch <= '9') out += ch;
    } else {
        // One line: line ends of a pasted text go.
        for (char ch : text)
            if (ch != '\n' && ch != '\r') out += ch;
    }
    return cutUtf8(out, c->view.textLimit);
}

void setEntryText(HWND hwnd, const std::string& text, Source from) {
    Window* w = window(hwnd);
    Control* c = control(hwnd);
    if (!w || !c) return;
    std::string now = filtered(w, c, text, from);
    bool differs = now != w->text;
    if (differs) setWindowTextRaw(hwnd, now);
    // The widget shows the field's text, also when a typed or pasted part was refused.
    pushView(hwnd, CV_TEXT);
    if (!differs) return;
    c->changed = true;
    notifyOwner(hwnd, EN_CHANGE);
}

std::string utf8Of(ULONG ch) {
    std::string s;
    if (ch < 0x80) {
        s += static_cast<char>(ch);
    } else if (ch < 0x800) {
        s += static_cast<char>(0xC0 | (ch >> 6));
        s += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (ch >> 12));
        s += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (ch & 0x3F));
    }
    return s;
}

}  // namespace

MRESULT entryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    MRESULT r = 0;
    switch (msg) {
    case WM_CREATE: {
        Control* c = attachControl(hwnd, ControlKind::Entry);
        c->view.textLimit = kDefaultTextLimit;
        c->readOnly = (w->style & ES_READONLY) != 0;
        w->text = filtered(w, c, w->text, Source::program);
        pushView(hwnd, CV_ALL);
        return 0;
    }
    case WM_SETWINDOWPARAMS:
        setEntryText(hwnd, static_cast<const char*>(PVOIDFROMMP(mp1)), Source::program);
        return MRFROMLONG(TRUE);
    case WM_BUTTON1DOWN:
        if (!(w->style & WS_DISABLED)) WinSetFocus(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
    case WM_CHAR: {
        Control* c = control(hwnd);
        USHORT fs = SHORT1FROMMP(mp1);
        if (!c || (fs & KC_KEYUP)) return MRFROMLONG(FALSE);
        USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
        if (vk == VK_LEFT || vk == VK_RIGHT) return MRFROMLONG(TRUE);
        if (vk == VK_BACKSPACE) {
            if (c->readOnly) return MRFROMLONG(TRUE);
            std::string t = w->text;
            dropLastUtf8(t);
            setEntryText(hwnd, t, Source::program);  // nothing new comes in
            return MRFROMLONG(TRUE);
        }
        ULONG ch = typedChar(mp1, mp2);
        if (!ch || vk == VK_TAB || vk == VK_ENTER || vk == VK_NEWLINE || vk == VK_ESC) return MRFROMLONG(FALSE);
        if ((w->style & ES_DIGITSONLY) && (ch < '0' || ch > '9')) return MRFROMLONG(TRUE);
        if (!c->readOnly) setEntryText(hwnd, w->text + utf8Of(ch), Source::program);
        return MRFROMLONG(TRUE);
    }
    case EM_SETTEXTLIMIT: {
        Control* c = control(hwnd);
        if (!c) return 0;
        c->view.textLimit = SHORT1FROMMP(mp1);
        pushView(hwnd, CV_VALUE);
        setEntryText(hwnd, w->text, Source::program);
        return MRFROMLONG(TRUE);
    }
    case EM_QUERYCHANGED: {
        Control* c = control(hwnd);
        if (!c) return 0;
        bool was = c->changed;
        c->changed = false;
        return MRFROMLONG(was);
    }
    case EM_SETSEL: return MRFROMLONG(TRUE);
    case EM_QUERYSEL: return MPFROM2SHORT(0, static_cast<USHORT>(w->text.size()));
    case EM_SETREADONLY: {
        Control* c = control(hwnd);
        if (!c) return 0;
        bool was = c->readOnly;
        c->readOnly = SHORT1FROMMP(mp1) != 0;
        if (c->readOnly)
            w->style |= ES_READONLY;
        else
            w->style &= ~ES_READONLY;
        pushView(hwnd, CV_ENABLE);
        return MRFROMLONG(was);
    }
    case EM_QUERYREADONLY: {
        Control* c = control(hwnd);
        return MRFROMLONG(c && c->readOnly);
    }
    default:
        if (controlCommon(hwnd, msg, mp1, mp2, &r)) return r;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

void inputEntryText(HWND hwnd, const char* text) { setEntryText(hwnd, text ? text : "", Source::user); }

}  // namespace pm
