// Stand-ins for the six settings pages until they are written: each follows the page protocol
// (every command is swallowed, Apply stores nothing) and shows its template's frames and labels.
#include "notebook/pages.h"
#include "pm/dialogs.h"
#include "pm/win.h"

namespace {

MRESULT standInPage(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_COMMAND:
    case WM_CONTROL: return 0;
    default: return WinDefDlgProc(page, msg, mp1, mp2);
    }
}

}  // namespace

MRESULT generalPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) { return standInPage(page, msg, mp1, mp2); }
MRESULT cpuPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) { return standInPage(page, msg, mp1, mp2); }
MRESULT memoryPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) { return standInPage(page, msg, mp1, mp2); }
MRESULT trafficPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) { return standInPage(page, msg, mp1, mp2); }
MRESULT mailPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) { return standInPage(page, msg, mp1, mp2); }
MRESULT connectivityPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) { return standInPage(page, msg, mp1, mp2); }
