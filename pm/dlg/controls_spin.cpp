// Spin buttons: a number between limits, or a read-only choice over an array of texts. Both
// notify SPBN_CHANGE when their value changes; the arrows wrap around at the ends.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "pm/dlg/controls_internal.h"
#include "pm/dlg/controls_text.h"
#include "pm/dlg/dialogs.h"

namespace pm {

namespace {

// Runs a spin button in one of two modes, chosen by textArray: a number held in view.value between
// two limits, or an index in view.selected into the texts of view.items. Steps and set values end
// in setValue, which stores the value, rewrites the text and notifies the owner if asked to.
// Typing goes through typed() instead, which changes only the text and sets typedPending; the
// number behind it stays as it was until a step, a set value or SPBM_QUERYVALUE settles the typed
// text.
std::string numberText(LONG v) { return std::to_string(v); }

// Shows the value (or the array's text) and notifies when it is another one than before.
void setValue(HWND hwnd, LONG v, bool notify) {
    Control* c = control(hwnd);
    if (!c) return;
    bool differs;
    if (c->textArray) {
        differs = v != c->view.selected;
        c->view.selected = static_cast<int>(v);
        // An index outside the array shows an empty text; SPBM_SETARRAY uses -1 this way for an
        // empty array.
        setWindowTextRaw(hwnd, v >= 0 && static_cast<size_t>(v) < c->view.items.size() ? c->view.items[static_cast<size_t>(v)] : "");
    } else {
        // Pending typed text counts as a difference even when the number is the same: with value 5
        // and "7" typed, setting 5 replaces what is shown and so notifies.
        differs = v != c->view.value || c->typedPending;
        c->view.value = v;
        setWindowTextRaw(hwnd, numberText(v));
    }
    // Cleared before the owner is notified, so that a query from its handler gets the new value
    // and does not parse the text as typed.
    c->typedPending = false;
    pushView(hwnd, CV_VALUE | CV_SELECT | CV_TEXT);
    if (differs && notify) notifyOwner(hwnd, SPBN_CHANGE);
}

void spin(HWND hwnd, LONG steps) {
    Control* c = control(hwnd);
    if (!c || steps == 0) return;
    if (c->textArray) {
        LONG n = static_cast<LONG>(c->view.items.size());
        if (n == 0) return;
        // In C++ the remainder of a negative number is negative, hence the added n: with three
        // texts, one step down from 0 gives (-1 + 3) % 3 = 2.
        LONG i = ((c->view.selected + steps) % n + n) % n;
        setValue(hwnd, i, true);
        return;
    }
    // Both limits belong to the range, so 1 to 10 spans 10 values.
    LONG span = c->view.upper - c->view.lower + 1;
    if (span <= 0) return;
    // Spinning starts from what is shown, a typed number taken within the limits.
    LONG from = c->view.value;
    if (c->typedPending) {
        char* end = nullptr;
        long t = std::strtol(window(hwnd)->text.c_str(), &end, 10);
        // The typed text counts only if all of it is a number; otherwise the step starts from the
        // stored value. With limits 1 to 10, a typed "50" is taken as 10, and one step up wraps to
        // 1.
        if (end && *end == 0 && !window(hwnd)->text.empty()) from = static_cast<LONG>(std::clamp<long>(t, c->view.lower, c->view.upper));
    }
    // Works on the distance from the lower limit, made non-negative before it is added back: in 1
    // to 10, one step down from 1 gives 1 + 9 = 10.
    LONG v = c->view.lower + (((from - c->view.lower + steps) % span) + span) % span;
    setValue(hwnd, v, true);
}

// A typed text as a number: true with *v when it is a whole number.
bool parseTyped(const std::string& text, long* v) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // Parsing has to reach the end of the text, so "12a" and a lone "-" are refused.
    if (errno || !end || *end) return false;
    *v = n;
    return true;
}

// Takes text as the user is typing it, without checking number or limits, since "-" or a too small
// number may be on its way to a valid one. An array's texts cannot be typed over.
void typed(HWND hwnd, const std::string& text) {
    Control* c = control(hwnd);
    Window* w = window(hwnd);
    if (!c || !w || c->textArray) return;
    // A text limit of 0 stands for none set and falls back to 11.
    std::string t = cutUtf8(text, c->view.textLimit ? c->view.textLimit : 11);
    // Unchanged text, such as a character cut off again by the limit, is neither marked pending
    // nor notified.
    if (t == w->text) return;
    setWindowTextRaw(hwnd, t);
    c->typedPending = true;
    pushView(hwnd, CV_TEXT);
    notifyOwner(hwnd, SPBN_CHANGE);
}

}  // namespace

MRESULT spinButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    MRESULT r = 0;
    switch (msg) {
    case WM_CREATE: {
        Control* c = attachControl(hwnd, ControlKind::Spin);
        // Until SPBM_SETLIMITS or SPBM_SETARRAY arrives, the only value in range is 0.
        c->view.lower = c->view.upper = c->view.value = 0;
        w->text = numberText(0);
        pushView(hwnd, CV_ALL);
        return 0;
    }
    case WM_SETWINDOWPARAMS: typed(hwnd, static_cast<const char*>(PVOIDFROMMP(mp1))); return MRFROMLONG(TRUE);
    case WM_BUTTON1DOWN:
        if (!(w->style & WS_DISABLED)) WinSetFocus(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
    case WM_CHAR: {
        Control* c = control(hwnd);
        USHORT fs = SHORT1FROMMP(mp1);
        if (!c || (fs & KC_KEYUP)) return MRFROMLONG(FALSE);
        USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
        // Handled before the read-only test below, so a read-only button can still be stepped with
        // the arrows.
        if (vk == VK_UP || vk == VK_DOWN) {
            spin(hwnd, vk == VK_UP ? 1 : -1);
            return MRFROMLONG(TRUE);
        }
        if (c->textArray || (w->style & SPBS_READONLY)) return MRFROMLONG(FALSE);
        if (vk == VK_BACKSPACE) {
            // Edited in a copy, because typed() compares with the window's text to see whether
            // anything changed.
            std::string t = w->text;
            dropLastUtf8(t);
            typed(hwnd, t);
            return MRFROMLONG(TRUE);
        }
        ULONG ch = typedChar(mp1, mp2);
        if (!ch || vk) return MRFROMLONG(FALSE);
        // Other characters are dropped but still answered as handled. A minus sign is accepted at
        // any place; parseTyped later refuses a text like "1-".
        if ((ch >= '0' && ch <= '9') || ch == '-') typed(hwnd, w->text + static_cast<char>(ch));
        return MRFROMLONG(TRUE);
    }
    case SPBM_SETLIMITS: {
        Control* c = control(hwnd);
        LONG upper = static_cast<LONG>(LONGFROMMP(mp1)), lower = static_cast<LONG>(LONGFROMMP(mp2));
        if (!c || lower > upper) return MRFROMLONG(FALSE);
        // Has to come before setValue, which looks at this flag to decide whether it sets a number
        // or an index.
        c->textArray = false;
        c->view.items.clear();
        c->view.lower = lower;
        c->view.upper = upper;
        // The current number is pulled into the new limits, and the owner hears of it if that
        // changes it: 50 becomes 10 under limits 1 to 10.
        setValue(hwnd, std::clamp(c->view.value, lower, upper), true);
        pushView(hwnd, CV_ITEMS | CV_VALUE);
        return MRFROMLONG(TRUE);
    }
    case SPBM_OVERRIDESETLIMITS: return spinButtonProc(hwnd, SPBM_SETLIMITS, mp1, mp2);
    case SPBM_QUERYLIMITS: {
        Control* c = control(hwnd);
        if (!c) return MRFROMLONG(FALSE);
        // Either pointer may be null when only one limit is wanted. An array reports its first and
        // last index, so an empty one gives 0 and -1.
        if (auto* up = static_cast<LONG*>(PVOIDFROMMP(mp1))) *up = c->textArray ? static_cast<LONG>(c->view.items.size()) - 1 : c->view.upper;
        if (auto* lo = static_cast<LONG*>(PVOIDFROMMP(mp2))) *lo = c->textArray ? 0 : c->view.lower;
        return MRFROMLONG(TRUE);
    }
    case SPBM_SETARRAY: {
        Control* c = control(hwnd);
        auto texts = static_cast<const char* const*>(PVOIDFROMMP(mp1));
        ULONG n = LONGFROMMP(mp2);
        if (!c || (n && !texts)) return MRFROMLONG(FALSE);
        c->textArray = true;
        c->view.items.clear();
        // The texts are copied, so the caller's array is not needed after the message.
        for (ULONG i = 0; i < n; ++i) c->view.items.emplace_back(texts[i] ? texts[i] : "");
        c->view.selected = -1;
        pushView(hwnd, CV_ITEMS);
        // Selects the first text, or none in an empty array, without notifying the owner.
        setValue(hwnd, n ? 0 : -1, false);
        fitControlToText(hwnd);
        return MRFROMLONG(TRUE);
    }
    case SPBM_SETCURRENTVALUE: {
        Control* c = control(hwnd);
        LONG v = static_cast<LONG>(LONGFROMMP(mp1));
        if (!c) return MRFROMLONG(FALSE);
        // A value out of range is refused here, not clamped as in SPBM_SETLIMITS and
        // inputSpinValue.
        bool ok = c->textArray ? v >= 0 && static_cast<size_t>(v) < c->view.items.size() : v >= c->view.lower && v <= c->view.upper;
        if (!ok) return MRFROMLONG(FALSE);
        setValue(hwnd, v, true);
        return MRFROMLONG(TRUE);
    }
    case SPBM_QUERYVALUE: {
        Control* c = control(hwnd);
        if (!c) return MRFROMLONG(FALSE);
        USHORT how = SHORT2FROMMP(mp2);
        LONG result = c->textArray ? c->view.selected : c->view.value;
        bool valid = true;
        if (!c->textArray && c->typedPending) {
            long typedValue = 0;
            bool number = parseTyped(w->text, &typedValue);
            // Validity is judged on the typed text before any clamping. With limits 1 to 10 and
            // "50" typed, the answer is FALSE in every mode, while the result is 10 with
            // SPBQ_ALWAYSUPDATE, the old value with SPBQ_UPDATEIFVALID and 50 otherwise.
            valid = number && typedValue >= c->view.lower && typedValue <= c->view.upper;
            if (how == SPBQ_ALWAYSUPDATE) {
                // A number out of range is taken as the nearest limit; what is no number at all
                // gives the value back that was there.
                if (number) result = static_cast<LONG>(std::clamp<long>(typedValue, c->view.lower, c->view.upper));
                // Rewrites the text and ends the pending state without notifying, as the owner was
                // already told when the text was typed.
                setValue(hwnd, result, false);
            } else if (how == SPBQ_UPDATEIFVALID) {
                if (valid) {
                    result = static_cast<LONG>(typedValue);
                    setValue(hwnd, result, false);
                }
            } else if (number) {
                result = static_cast<LONG>(typedValue);
            }
        }
        if (auto* out = static_cast<LONG*>(PVOIDFROMMP(mp1))) *out = result;
        return MRFROMLONG(valid);
    }
    // A count of 0 is taken as one step, since spin() ignores zero steps.
    case SPBM_SPINUP: spin(hwnd, static_cast<LONG>(std::max<ULONG>(LONGFROMMP(mp1), 1))); return MRFROMLONG(TRUE);
    case SPBM_SPINDOWN: spin(hwnd, -static_cast<LONG>(std::max<ULONG>(LONGFROMMP(mp1), 1))); return MRFROMLONG(TRUE);
    case SPBM_SETTEXTLIMIT: {
        Control* c = control(hwnd);
        if (!c) return MRFROMLONG(FALSE);
        // Applies to text typed from now on; what is already shown is not cut.
        c->view.textLimit = SHORT1FROMMP(mp1);
        pushView(hwnd, CV_VALUE);
        return MRFROMLONG(TRUE);
    }
    default:
        if (controlCommon(hwnd, msg, mp1, mp2, &r)) return r;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

void inputSpinText(HWND hwnd, const char* text) { typed(hwnd, text ? text : ""); }
void inputSpinValue(HWND hwnd, LONG v) {
    Control* c = control(hwnd);
    if (!c) return;
    if (c->textArray) {
        // An index outside the array is ignored, whereas a number outside the limits is moved to
        // the nearest one below.
        if (v >= 0 && static_cast<size_t>(v) < c->view.items.size()) setValue(hwnd, v, true);
        return;
    }
    setValue(hwnd, std::clamp(v, c->view.lower, c->view.upper), true);
}

}  // namespace pm
