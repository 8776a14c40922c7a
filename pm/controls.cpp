/*
 * Supplies the window procedures of buttons and static windows and registers them along with the
 * frame class. A button leaves its meaning to its owner: WM_CONTROL carries BN_PAINT when a user
 * button needs drawing and BN_CLICKED when mouse button 1 is released over it.
 */
#include "pm/controls.h"

#include "pm/win_internal.h"

using namespace pm;

namespace {

MRESULT buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_PAINT:
        if ((w->style & BS_PRIMARYSTYLES) == BS_USERBUTTON) {
            // An owner-drawn button: the owner paints it into the presentation space we give it.
            USERBUTTON ub;
            ub.hwnd = hwnd;
            ub.hps = WinBeginPaint(hwnd, 0, nullptr);
            HWND owner = w->owner;
            USHORT id = w->id;
            // Sent, not posted: ub lives on this stack, and the owner must have finished drawing
            // before WinEndPaint ends the presentation space.
            WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(id, BN_PAINT), MPFROMP(&ub));
            WinEndPaint(ub.hps);
            return 0;
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
        return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
        // Posted, so the owner acts on the click only after this procedure has returned.
        if (w->owner) WinPostMsg(w->owner, WM_CONTROL, MPFROM2SHORT(w->id, BN_CLICKED), MPFROMHWND(hwnd));
        return MRFROMLONG(TRUE);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

MRESULT staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

}  // namespace

void pm::registerControlClasses() {
    WinRegisterClass(0, WC_FRAME, frameDefProc, 0, 8);
    WinRegisterClass(0, WC_BUTTON, buttonProc, 0, 8);
    WinRegisterClass(0, WC_STATIC, staticProc, 0, 8);
}
