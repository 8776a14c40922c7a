#include "ui/client_window.h"

#include "app/globals.h"
#include "app/settings.h"
#include "pm/controls.h"
#include "pm/win.h"
#include "ui/window_tree.h"

void followFrameShape(HWND mainFrame) {
    SWP swp;
    if (!WinQueryWindowPos(mainFrame, &swp)) return;
    ULONG wanted = swp.cx < swp.cy ? SPS_STACKED : SPS_SIDEBYSIDE;
    if (splitGetOrientation(mainFrame) == wanted) return;
    splitSetOrientation(findWindow(mainFrame, ID_SPLIT_CPU_TRAFFIC), wanted);
    splitSetOrientation(findWindow(mainFrame, ID_SPLIT_MEMORY_MAIL), wanted);
    splitSetOrientation(mainFrame, wanted);
    WinSendMsg(mainFrame, WM_UPDATEFRAME, 0, 0);
}

MRESULT mainClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDM_CLOSE: WinPostMsg(hwnd, WM_QUIT, 0, 0); break;
        default: break;
        }
        return 0;
    case WM_CONTROL: return 0;
    case WM_CONTEXTMENU: return 0;
    case WM_TIMER:
        followFrameShape(MainFrame);
        break;
    default: break;
    }
    return callReplacedProc(hwnd, msg, mp1, mp2);
}

MRESULT paneProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_BUTTON1DOWN:
        if (Settings.iLock) return MRFROMLONG(TRUE);
        WinSendMsg(WinQueryWindow(hwnd, QW_OWNER), WM_TRACKFRAME, MPFROMSHORT(TF_MOVE), 0);
        return MRFROMLONG(TRUE);
    case WM_BUTTON2DOWN:
        WinSendMsg(WinQueryWindow(hwnd, QW_PARENT), WM_CONTEXTMENU, mp1, mp2);
        return MRFROMLONG(TRUE);
    default: return callReplacedProc(hwnd, msg, mp1, mp2);
    }
}
