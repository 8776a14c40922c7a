// The settings notebook: one modal dialog with a page per group of settings, opened from the
// popup menu at a given page, applied page by page, and saved to the profile however it closes.
#pragma once

#include "pm/types.h"

// One row of the page table; the table ends with a row whose template id is 0.
struct NotebookPage {
    const char* title;    // the long tab text
    const char* tabText;  // the short tab text
    ULONG templateId;
    PFNWP pageProc;
};
extern const NotebookPage NotebookPageTable[];

// The private copy of the site list that the Connectivity page edits while the notebook is open;
// a heap text (malloc), each entry followed by a line feed. Null while the notebook is closed.
extern char* editedSiteList;

// Runs the notebook modally, owned by the main frame, opened at page firstPage (0..7), and saves
// the settings when it has closed.
void openSettingsNotebook(HWND owner, ULONG firstPage);
// The answer to a settings command of the popup menu: the notebook opened, owned by MainFrame, at
// the command's page (IDM_GENERAL to IDM_CONNECTIVITY are pages 0 to 5; the pages after them,
// which IDM_SOURCE and IDM_ABOUT open, are found by their templates). One notebook at a time: a
// command while it is open (queued before it) does nothing.
void openSettingsNotebookFor(USHORT command);
// The index in NotebookPageTable of the page with that template; 0 when there is none.
ULONG notebookPageIndex(ULONG templateId);
// The Apply step: every page stores its controls, the edited site list is installed, the mail
// pane is shown or hidden and the main window repaints. notebook is the notebook control.
void applySettings(HWND notebook);

// The frame procedure of the notebook dialog (257): Ok applies and dismisses, Cancel dismisses,
// Apply applies; the window manager's close and Esc dismiss as cancelled.
MRESULT notebookFrameProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2);
// True while the notebook is open; a second one is never opened beside it.
bool settingsNotebookOpen();
