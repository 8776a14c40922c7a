// The About page: the program's name and version; it stores nothing.
#include "notebook/pages.h"
#include "pm/dlg/dialogs.h"
#include "pm/win/win.h"

MRESULT aboutPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG: return MRFROMLONG(FALSE);
    case WM_COMMAND: return 0;
    default: return WinDefDlgProc(page, msg, mp1, mp2);
    }
}
