// The settings notebook: the page table, the frame of dialog 257, opening it at a page, and the
// Apply step.
#include "notebook/notebook.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/ids.h"
#include "core/profile_settings.h"
#include "core/settings.h"
#include "net/connectivity_monitor.h"
#include "net/mail_monitor.h"
#include "notebook/pages.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/dos/dos.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "res/resources.h"
#include "samplers/interface_stats.h"
#include "ui/window_tree.h"

// One row per page, in tab order: the long title, the short tab text, the dialog template and its
// procedure. openSettingsNotebook inserts the pages from it, and menu commands select a page by
// row index, so the first six rows must keep the order of the commands from IDM_GENERAL to
// IDM_CONNECTIVITY. The row with template id 0 ends every loop over the table.
const NotebookPage NotebookPageTable[] = {
    {"General", "General", IDD_GENERAL_PAGE, generalPageProc},
    {"CPU Meter", "CPU", IDD_CPU_PAGE, cpuPageProc},
    {"Memory Meter", "Memory", IDD_MEMORY_PAGE, memoryPageProc},
    {"TCP/IP Traffic", "TCP/IP", IDD_TRAFFIC_PAGE, trafficPageProc},
    {"Mail Checker", "Mail", IDD_MAIL_PAGE, mailPageProc},
    {"Connectivity", "Ping", IDD_CONNECTIVITY_PAGE, connectivityPageProc},
    {"Source", "Source", IDD_SOURCE_PAGE, sourcePageProc},
    {"About", "About", IDD_ABOUT_PAGE, aboutPageProc},
    {nullptr, nullptr, 0, nullptr},
};

// Working copy of the site list, allocated when the notebook opens and freed when it closes; null
// in between. applySettings installs a fresh copy of it, so later edits do not reach the installed
// list until the next Apply.
char* editedSiteList = nullptr;

namespace {

constexpr USHORT ID_NOTEBOOK = 1000;
constexpr USHORT ID_OK = 1024;
constexpr USHORT ID_CANCEL = 1025;

// Set for the whole of openSettingsNotebook, including the final save. It prevents a second
// notebook from replacing editedSiteList while the first one uses it.
bool notebookOpen = false;

// The version digit: the minor version number divided by ten, 0 when it cannot be had.
ULONG versionDigit() {
    ULONG minor = 0;
    if (DosQuerySysInfo(QSV_VERSION_MINOR, QSV_VERSION_MINOR, &minor, sizeof minor) != NO_ERROR) return 0;
    // Integer division keeps the tens: minor version 45 gives 4 and 30 gives 3. A failed query
    // gives 0, which takes the same path as the lower versions.
    return minor / 10;
}

}  // namespace

bool settingsNotebookOpen() { return notebookOpen; }

ULONG notebookPageIndex(ULONG templateId) {
    for (ULONG i = 0; NotebookPageTable[i].templateId; ++i)
        if (NotebookPageTable[i].templateId == templateId) return i;
    // An unknown template id falls back to row 0, the General page, so the result is always a
    // valid row.
    return 0;
}

void openSettingsNotebookFor(USHORT command) {
    if (settingsNotebookOpen()) return;
    switch (command) {
    case IDM_GENERAL:
    case IDM_CPU:
    case IDM_MEMORY:
    case IDM_TRAFFIC:
    case IDM_MAIL:
    // The command's distance from IDM_GENERAL is used as the row index, which needs consecutive
    // command ids in table order. Source and About are looked up by template instead.
    case IDM_CONNECTIVITY: openSettingsNotebook(MainFrame, command - IDM_GENERAL); break;
    case IDM_SOURCE: openSettingsNotebook(MainFrame, notebookPageIndex(IDD_SOURCE_PAGE)); break;
    case IDM_ABOUT: openSettingsNotebook(MainFrame, notebookPageIndex(IDD_ABOUT_PAGE)); break;
    default: break;
    }
}

MRESULT notebookFrameProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case ID_OK:
            // The pages must still exist here, as each one reads its own controls, so the settings
            // are applied before the dialog is dismissed.
            applySettings(WinWindowFromID(dlg, ID_NOTEBOOK));
            WinDismissDlg(dlg, ID_OK);
            break;
        case ID_CANCEL: WinDismissDlg(dlg, ID_CANCEL); break;
        case IDC_APPLY: applySettings(WinWindowFromID(dlg, ID_NOTEBOOK)); break;
        // Esc: the dialog closes as from the window manager, nothing applied.
        case DID_CANCEL: WinDismissDlg(dlg, DID_CANCEL); break;
        default: break;
        }
        return 0;
    case WM_CONTROL: return 0;
    case WM_CLOSE: WinDismissDlg(dlg, DID_CANCEL); return 0;
    default: return WinDefDlgProc(dlg, msg, mp1, mp2);
    }
}

void openSettingsNotebook(HWND owner, ULONG firstPage) {
    if (notebookOpen) return;
    notebookOpen = true;
    ULONG digit = versionDigit();
    editedSiteList = copySiteList();
    // Without memory for the copy the notebook opens on an empty list rather than on none.
    if (!editedSiteList) editedSiteList = static_cast<char*>(std::calloc(1, 1));
    // The dialog is not loaded if even the one-byte list could not be allocated; the code after
    // the block still runs and clears the flag.
    HWND dlg = editedSiteList ? WinLoadDlg(HWND_DESKTOP, owner, notebookFrameProc, 0, IDD_NOTEBOOK, nullptr) : 0;
    if (dlg) {
        HWND book = WinWindowFromID(dlg, ID_NOTEBOOK);
        WinSendMsg(book, BKM_SETNOTEBOOKCOLORS, MPFROMLONG(SYSCLR_DIALOGBACKGROUND), MPFROMLONG(BKA_BACKGROUNDPAGECOLORINDEX));
        LONG tabCx = 0, tabCy = 0;
        for (ULONG i = 0; NotebookPageTable[i].templateId; ++i) {
            const NotebookPage& row = NotebookPageTable[i];
            HWND page = WinLoadDlg(dlg, book, row.pageProc, 0, row.templateId, nullptr);
            // A page whose template cannot be loaded is left out like one that cannot be inserted.
            if (!page) continue;
            // Below digit 4 the short tab texts are used and the tabs are sized by hand, so each
            // text is measured in its page's presentation space and the largest width and height
            // are kept.
            if (digit < 4) {
                POINTL box[TXTBOX_COUNT];
                HPS hps = WinGetPS(page);
                if (GpiQueryTextBox(hps, static_cast<LONG>(std::strlen(row.tabText)), row.tabText, TXTBOX_COUNT, box)) {
                    tabCx = std::max(tabCx, box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x);
                    tabCy = std::max(tabCy, box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y);
                }
                WinReleasePS(hps);
            }
            ULONG id = LONGFROMMR(WinSendMsg(book, BKM_INSERTPAGE, 0,
                                             MPFROM2SHORT(BKA_MAJOR | BKA_STATUSTEXTON | BKA_AUTOPAGESIZE, BKA_LAST)));
            if (!id) {
                // A page that was not inserted is not shown by the notebook, so its window is
                // destroyed here rather than kept until the dialog closes.
                WinDestroyWindow(page);
                continue;
            }
            WinSendMsg(book, BKM_SETPAGEWINDOWHWND, MPFROMLONG(static_cast<long>(id)), MPFROMHWND(page));
            WinSendMsg(book, BKM_SETTABTEXT, MPFROMLONG(static_cast<long>(id)), MPFROMP(digit >= 4 ? row.title : row.tabText));
            // Compares the table row, not the number of pages inserted, so a skipped page does not
            // shift the choice. If the wanted page itself was skipped, no page is turned to.
            if (i == firstPage) WinSendMsg(book, BKM_TURNTOPAGE, MPFROMLONG(static_cast<long>(id)), 0);
        }
        if (digit < 4)
            WinSendMsg(book, BKM_SETDIMENSIONS,
                       MPFROM2SHORT(static_cast<USHORT>(tabCx + 10), static_cast<USHORT>(tabCy + 10)),
                       MPFROMSHORT(BKA_MAJORTAB));
        // Runs the dialog modally and returns once WinDismissDlg is called. Dismissing only ends
        // and hides the dialog, so it has to be destroyed explicitly afterwards.
        WinProcessDlg(dlg);
        WinDestroyWindow(dlg);
    }
    // Freed only after the dialog is gone, since the pages may use the list as long as they exist.
    std::free(editedSiteList);
    editedSiteList = nullptr;
    rememberShownInterfaceBeforeSave();
    // Runs however the notebook was closed. Cancel applies nothing further, but changes already
    // taken over with Apply are saved here.
    saveSettings();
    notebookOpen = false;
}

void applySettings(HWND notebook) {
    // Walks the pages from first to last; a page id of 0 ends the loop. WinSendMsg returns only
    // after a page has handled IDC_APPLY, so all settings and site edits are in place before the
    // steps below use them.
    for (ULONG id = LONGFROMMR(WinSendMsg(notebook, BKM_QUERYPAGEID, 0, MPFROM2SHORT(BKA_FIRST, 0))); id;
         id = LONGFROMMR(WinSendMsg(notebook, BKM_QUERYPAGEID, MPFROMLONG(static_cast<long>(id)), MPFROM2SHORT(BKA_NEXT, 0)))) {
        HWND page = HWNDFROMMP(WinSendMsg(notebook, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(static_cast<long>(id)), 0));
        if (page) WinSendMsg(page, WM_COMMAND, MPFROMSHORT(IDC_APPLY), MPFROM2SHORT(CMDSRC_OTHER, FALSE));
    }
    const char* text = editedSiteList ? editedSiteList : "";
    size_t n = std::strlen(text);
    // Without memory for the copy the monitor keeps the list it has.
    if (auto* fresh = static_cast<char*>(std::malloc(n + 1))) {
        // The length n + 1 includes the terminating zero. The copy is handed to installSiteList
        // and not freed here, while editedSiteList stays with the notebook for further editing.
        std::memcpy(fresh, text, n + 1);
        installSiteList(fresh);
    }
    // Reads the value the Mail page has just stored, so the mail pane appears or disappears with
    // this Apply.
    splitShowChild(MainFrame, ID_MAIL_PANE, Settings.iMailEnabled ? TRUE : FALSE);
    WinInvalidateRect(MainFrame, nullptr, TRUE);
    // The mail and site checks take the new settings now, not once their sleep is over.
    wakeMailMonitor();
    wakeConnectivityMonitor();
}
