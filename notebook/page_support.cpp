/*
 * Moves values between a page's controls and the settings, and holds the message handling that
 * pages fall back on. Entry fields work as a pair: setEntry fills the field and clears its changed
 * flag, and storeEntry later writes to the setting only if that flag has been raised since.
 */
#include "notebook/page_support.h"

#include "core/ids.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/win/win.h"

MRESULT pageDefault(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_COMMAND || msg == WM_CONTROL) return 0;
    return WinDefDlgProc(page, msg, mp1, mp2);
}

void enableControls(HWND page, std::initializer_list<USHORT> ids, bool enable) {
    for (USHORT id : ids) WinEnableControl(page, id, enable ? TRUE : FALSE);
}

void enableControlRange(HWND page, USHORT first, USHORT last, bool enable) {
    // The counter is wider than last, so the loop also ends when last is 65535; a USHORT counter
    // would wrap to 0.
    for (ULONG id = first; id <= last; ++id) WinEnableControl(page, id, enable ? TRUE : FALSE);
}

LONG querySpinValue(HWND page, USHORT id) {
    LONG value = 0;
    WinSendDlgItemMsg(page, id, SPBM_QUERYVALUE, MPFROMP(&value), MPFROM2SHORT(0, SPBQ_ALWAYSUPDATE));
    return value;
}

void setSpin(HWND page, USHORT id, LONG lower, LONG upper, LONG value) {
    // The message takes the upper limit first. The limits go in before the value, so that the
    // value is judged by the new range.
    WinSendDlgItemMsg(page, id, SPBM_SETLIMITS, MPFROMLONG(upper), MPFROMLONG(lower));
    WinSendDlgItemMsg(page, id, SPBM_SETCURRENTVALUE, MPFROMLONG(value), 0);
}

void setEntry(HWND page, USHORT id, LONG limit, const StringSetting& value) {
    WinSendDlgItemMsg(page, id, EM_SETTEXTLIMIT, MPFROMSHORT(static_cast<USHORT>(limit)), 0);
    WinSetDlgItemText(page, id, value.str().c_str());
    WinSendDlgItemMsg(page, id, EM_QUERYCHANGED, 0, 0);  // shown, not edited
}

void storeEntry(HWND page, USHORT id, StringSetting& setting) {
    // Asking also clears the flag, so a second Apply without an edit in between returns here.
    if (!LONGFROMMR(WinSendDlgItemMsg(page, id, EM_QUERYCHANGED, 0, 0))) return;
    char text[StringSetting::kSize] = {};
    ULONG n = WinQueryDlgItemText(page, id, sizeof text, text);
    // A text cut by the buffer loses the part of a character that did not fit.
    if (n == sizeof text - 1 && (static_cast<unsigned char>(text[n - 1]) & 0x80)) {
        ULONG start = n - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        // Example: the text ends in E2 82, two bytes of a three-byte character. The loop stepped
        // back from 82 to E2, need is 3 and n - start is 2, so the text is ended before E2. A
        // character that fits whole has n - start equal to need and stays.
        const unsigned char lead = static_cast<unsigned char>(text[start]);
        const ULONG need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (n - start < need) text[start] = 0;
    }
    setting.set(text);
}

void checkFrom(HWND page, USHORT id, LONG value) { WinCheckButton(page, id, value ? 1 : 0); }

LONG checkedState(HWND page, USHORT id) { return WinQueryButtonCheckstate(page, id) == 1 ? 1 : 0; }
