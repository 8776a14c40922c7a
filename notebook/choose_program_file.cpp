// The "..." buttons of the Mail and Connectivity pages: the desktop's file chooser for a program.
#include <cstring>

#include "notebook/pages.h"
#include "pm/dlg/dialogs.h"
#include "pm/win/win.h"

void chooseProgramFile(HWND page, ULONG entryId, const char* title, const char* pattern) {
    FILEDLG fild;  // zeroed, its size set
    fild.fl = FDS_OPEN_DIALOG | FDS_CENTER | FDS_HELPBUTTON;
    fild.pszTitle = title ? title : "";
    // The chooser starts at the field's path, or on the pattern when the field is empty.
    WinQueryDlgItemText(page, entryId, CCHMAXPATH, fild.szFullFile);
    if (fild.szFullFile[0] == 0) {
        const char* p = pattern ? pattern : "*.exe";
        std::strncpy(fild.szFullFile, p, CCHMAXPATH - 1);
    }
    const HWND ran = WinFileDlg(HWND_DESKTOP, page, &fild);
    if (ran && fild.lReturn == DID_OK) WinSetDlgItemText(page, entryId, fild.szFullFile);
}
