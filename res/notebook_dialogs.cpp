// Templates of the settings notebook's frame (257) and of its About page (263).
#include "core/ids.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "res/resources.h"

namespace {

// Holds two constant dialog templates and registers their addresses under the ids they carry. A
// template points to its item array and computes the count from it, so an item can be added
// without touching a number. The tables live as long as the program, which keeps the registered
// pointers valid.
constexpr ULONG kButton = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Only Ok among the buttons has WS_GROUP, so Cancel and Apply join its group. The notebook starts
// at y 16, above the buttons, which end at 13.
const DLGITEM notebookItems[] = {
    {WC_NOTEBOOK, nullptr,
     WS_VISIBLE | WS_GROUP | WS_TABSTOP | BKS_TABBEDDIALOG | BKS_SPIRALBIND | BKS_ROUNDEDTABS | BKS_BACKPAGESTR |
         BKS_MAJORTABTOP | BKS_TABTEXTCENTER,
     1000, 0, 16, 250, 162, nullptr},
    {WC_BUTTON, "~Ok", kButton | WS_GROUP | BS_DEFAULT, 1024, 50, 1, 40, 12, nullptr},
    {WC_BUTTON, "~Cancel", kButton, 1025, 100, 1, 40, 12, nullptr},
    {WC_BUTTON, "~Apply", kButton, 1026, 150, 1, 40, 12, nullptr},
};

const DLGTEMPLATE notebookTemplate{IDD_NOTEBOOK,
                                   "Tarvex Monitor Settings",
                                   FS_DLGBORDER,
                                   FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER | FCF_TASKLIST | FCF_ICON,
                                   0,
                                   0,
                                   250,
                                   182,
                                   "8.Helv",
                                   notebookItems,
                                   sizeof notebookItems / sizeof notebookItems[0]};

constexpr ULONG kCentred = WS_VISIBLE | SS_TEXT | DT_CENTER | DT_VCENTER;

const DLGITEM aboutItems[] = {
    {WC_STATIC, "Tarvex Monitor", kCentred, 1000, 12, 69, 210, 19, "24.Helv"},
    {WC_STATIC, "Version 2.04 (build 151)", kCentred, 1002, 12, 41, 210, 9, nullptr},
};

// The style is 0, without WS_VISIBLE, so creating the page doesn't show it by itself.
const DLGTEMPLATE aboutTemplate{IDD_ABOUT_PAGE, nullptr, 0, 0, 0, 0, 220, 130, "8.Helv", aboutItems,
                                sizeof aboutItems / sizeof aboutItems[0]};

}  // namespace

void registerNotebookDialogs() {
    registerDialogTemplate(IDD_NOTEBOOK, &notebookTemplate);
    registerDialogTemplate(IDD_ABOUT_PAGE, &aboutTemplate);
}
