// Dialogs: templates registered from resource tables, loaded into a dialog window with one control
// window per item, run modally, and the standard file dialog.
// Template positions and sizes are dialog units with the origin at the bottom left; one
// horizontal unit is a quarter of the dialog font's average character width, one vertical unit an
// eighth of its height.
#pragma once

#include <cstddef>

#include "pm/types.h"

// Dialog results and the default commands of Enter and Esc.
inline constexpr USHORT DID_OK = 1;
inline constexpr USHORT DID_CANCEL = 2;
inline constexpr USHORT DID_ERROR = 0xFFFF;
// Source of a WM_COMMAND that is neither a push button nor a menu (Enter, Esc): mp2's low word.
inline constexpr USHORT CMDSRC_OTHER = 0;

// Dialog frame style: the dialog's own template flags (FCF_* of pm/win/win.h for its frame controls).
inline constexpr ULONG FS_DLGBORDER = 0x00000004u;
inline constexpr ULONG FS_NOBYTEALIGN = 0x00000008u;

// One control of a template.
struct DLGITEM {
    const char* className;  // WC_BUTTON, WC_STATIC, WC_ENTRYFIELD, ...
    const char* text;       // "~" marks the mnemonic; may be null
    ULONG style;            // WS_* | class styles
    USHORT id;
    SHORT x, y, cx, cy;     // dialog units, origin bottom left of the dialog
    const char* font;       // font presentation parameter ("24.Helv") or null
};

// A dialog template: the dialog window itself and its controls in tab order.
struct DLGTEMPLATE {
    USHORT id;
    const char* title;      // title bar text (frames) or null
    ULONG style;            // WS_* | FS_* of the dialog window
    ULONG frameFlags;       // FCF_* (title bar, system menu, task list, icon); 0 for a frameless page
    SHORT x, y, cx, cy;     // dialog units
    const char* font;       // the dialog font ("8.Helv"); null for the default
    const DLGITEM* items;
    size_t count;
};

// Makes a dialog template known under a resource id.
void registerDialogTemplate(ULONG id, const DLGTEMPLATE* tmpl);
const DLGTEMPLATE* findDialogTemplate(ULONG id);

// Loads a dialog: creates the dialog window (a top-level window when parent is HWND_DESKTOP, a
// child otherwise) and its controls, sends WM_INITDLG (mp2: createParams) to proc, and returns the
// dialog hidden unless its template has WS_VISIBLE. A top-level dialog is centred on the screen;
// the controls of a template are always created visible. When WM_INITDLG returns FALSE the
// focus goes to the first control with WS_TABSTOP.
HWND WinLoadDlg(HWND parent, HWND owner, PFNWP proc, HMODULE module, ULONG id, PVOID createParams);
// Shows the dialog and runs a modal message loop until WinDismissDlg; returns the result given to
// it. The owner's windows keep painting, their timers keep ticking and posted messages are
// handled while it runs; input to the owner's windows is refused.
ULONG WinProcessDlg(HWND dlg);
BOOL WinDismissDlg(HWND dlg, ULONG result);
// Load, process and destroy in one.
ULONG WinDlgBox(HWND parent, HWND owner, PFNWP proc, HMODULE module, ULONG id, PVOID createParams);
// Default dialog procedure: Enter gives WM_COMMAND of the default button (DID_OK without one),
// Esc WM_COMMAND DID_CANCEL, Tab and Shift+Tab move the focus through the WS_TABSTOP controls,
// arrows move within a WS_GROUP group, Alt+letter presses or focuses the control whose "~"
// marks it; WM_COMMAND dismisses the dialog with the command id, WM_CLOSE with DID_CANCEL.
MRESULT WinDefDlgProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2);

MRESULT WinSendDlgItemMsg(HWND dlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinSetDlgItemText(HWND dlg, ULONG id, PCSZ text);
ULONG WinQueryDlgItemText(HWND dlg, ULONG id, LONG cch, PSZ buf);
LONG WinQueryDlgItemTextLength(HWND dlg, ULONG id);
BOOL WinEnableWindow(HWND hwnd, BOOL enable);
BOOL WinIsWindowEnabled(HWND hwnd);
inline BOOL WinEnableControl(HWND dlg, ULONG id, BOOL enable);
BOOL WinSetFocus(HWND desktop, HWND hwnd);
HWND WinQueryFocus(HWND desktop);

// Button helpers.
inline USHORT WinQueryButtonCheckstate(HWND dlg, ULONG id);
inline USHORT WinCheckButton(HWND dlg, ULONG id, USHORT state);

// Converts between dialog units and pixels of the dialog font of a dialog (or of its template).
BOOL WinMapDlgPoints(HWND dlg, POINTL* points, ULONG count, BOOL toPixels);

// ---- standard file dialog ----------------------------------------------------------------------
inline constexpr ULONG FDS_CENTER = 0x00000001;
inline constexpr ULONG FDS_HELPBUTTON = 0x00000004;
inline constexpr ULONG FDS_OPEN_DIALOG = 0x00000100;
inline constexpr ULONG FDS_SAVEAS_DIALOG = 0x00000200;
inline constexpr size_t CCHMAXPATH = 260;

struct FILEDLG {
    ULONG cbSize = sizeof(FILEDLG);
    ULONG fl = 0;              // FDS_*
    ULONG ulUser = 0;
    LONG lReturn = 0;          // DID_OK or DID_CANCEL
    LONG lSRC = 0;             // 0 or an error
    PCSZ pszTitle = nullptr;
    PCSZ pszOKButton = nullptr;
    CHAR szFullFile[CCHMAXPATH] = {};  // in: the initial name or pattern; out: the chosen file
};
// Runs the desktop's file chooser modally; fills szFullFile and lReturn. Returns a handle that is
// non-zero when the dialog ran.
HWND WinFileDlg(HWND parent, HWND owner, FILEDLG* fild);

// ---- inline helpers ----------------------------------------------------------------------------
#include "pm/dlg/controls.h"
#include "pm/win/win.h"

inline BOOL WinEnableControl(HWND dlg, ULONG id, BOOL enable) {
    return WinEnableWindow(WinWindowFromID(dlg, id), enable);
}
inline USHORT WinQueryButtonCheckstate(HWND dlg, ULONG id) {
    return static_cast<USHORT>(WinSendDlgItemMsg(dlg, id, BM_QUERYCHECK, 0, 0));
}
inline USHORT WinCheckButton(HWND dlg, ULONG id, USHORT state) {
    return static_cast<USHORT>(WinSendDlgItemMsg(dlg, id, BM_SETCHECK, MPFROMSHORT(state), 0));
}
