// The default window procedure: what a window does with a message its own procedure passes on.
#include "pm/gpi/gpi.h"
#include "pm/win/win_internal.h"

using namespace pm;

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_PAINT: {
        HPS hps = WinBeginPaint(hwnd, 0, nullptr);
        WinEndPaint(hps);
        return 0;
    }
    case WM_MOUSEMOVE:
        WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
        return MRFROMLONG(TRUE);
    case WM_BUTTON2DOWN:
        // The context-menu button asks the window for its menu.
        WinSendMsg(hwnd, WM_CONTEXTMENU, mp1, MPFROMLONG(FALSE));
        return MRFROMLONG(TRUE);
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, 0, 0);
        return 0;
    case WM_CHAR: {
        // Shift+F10 and the Menu key ask the window for its menu, as the right button does.
        USHORT flags = SHORT1FROMMP(mp1), vk = SHORT2FROMMP(mp2);
        if ((flags & KC_VIRTUALKEY) && !(flags & KC_KEYUP) &&
            ((vk == VK_F10 && (flags & KC_SHIFT)) || vk == VK_CONTEXTMENU)) {
            WinSendMsg(hwnd, WM_CONTEXTMENU, 0, MPFROM2SHORT(0, TRUE));
            return MRFROMLONG(TRUE);
        }
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_COMMAND:
    case WM_CONTROL:
        return 0;
    default: (void)mp2; return 0;
    }
}
