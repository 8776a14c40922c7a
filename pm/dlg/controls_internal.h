// Control records shared by the control classes (pm/dlg/controls_*.cpp) and the dialog manager.
// The core keeps each control's whole state; a toolkit widget, where there is one, shows it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pm/dlg/controls.h"
#include "pm/driver.h"
#include "pm/win/win_internal.h"

namespace pm {

struct ListItem {
    std::string text;
    ULONG handle = 0;
};

struct NotebookPageRec {
    ULONG id = 0;
    HWND window = 0;
    std::string tab;
    USHORT style = 0;
};

struct Control {
    ControlView view;
    HostControl host = nullptr;
    // Buttons.
    bool hilite = false;
    // Entry fields.
    bool changed = false;
    bool readOnly = false;
    // List boxes and combo boxes.
    std::vector<ListItem> items;
    LONG topIndex = 0;
    // Spin buttons: texts over an array, or a number; text typed and not yet taken as the value.
    bool textArray = false;
    bool typedPending = false;
    // Notebooks.
    std::vector<NotebookPageRec> pages;
    ULONG nextPageId = 1;
    ULONG topPage = 0;
    LONG majorTabCx = 0, majorTabCy = 0;
    LONG pageColor = SYSCLR_DIALOGBACKGROUND;
};

// The control record of a window; null for other windows.
Control* control(HWND hwnd);
// Gives a window a control record (at WM_CREATE) and, inside a dialog shown by a driver with
// widgets, its widget.
Control* attachControl(HWND hwnd, ControlKind kind);
// Drops the record and the widget (at WM_DESTROY).
void detachControl(HWND hwnd);
// pushView (win_internal.h) hands a control's view to its widget.
// The handling every control class shares: WM_CREATE/WM_DESTROY are left to the class, but
// WM_ENABLE and the text set by WinSetWindowText update the widget. Returns true when handled.
bool controlCommon(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* result);
// Sends WM_CONTROL (id, code) with mp2 to the control's owner.
void notifyOwner(HWND hwnd, USHORT code, MPARAM mp2);
inline void notifyOwner(HWND hwnd, USHORT code) { notifyOwner(hwnd, code, MPFROMHWND(hwnd)); }
// Stores a text into the window record without going through WinSetWindowText.
void setWindowTextRaw(HWND hwnd, const std::string& text);

// The control class procedures.
MRESULT buttonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT staticProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT entryFieldProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT listBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT comboBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT spinButtonProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
MRESULT notebookProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// A click on a button as the user gives it: auto check boxes and radio buttons change state,
// push buttons post WM_COMMAND, the others notify BN_CLICKED.
void clickButton(HWND hwnd);
// Lays the notebook's pages out in its page area and shows only the top page.
void layoutNotebook(HWND notebook);

// Dialogs (pm/dlg/dialogs.cpp, pm/dlg/dialog_keys.cpp).
struct DialogRec {
    PFNWP proc = nullptr;
    bool dismissed = false;
    bool running = false;
    ULONG result = 0;
    std::string font;
    LONG letters52 = 0;   // 52 average characters of the dialog font, pels
    LONG lineHeight = 0;  // its line height, pels
    std::vector<HWND> items;  // the controls of the template, in its order
};
DialogRec* dialogRecord(HWND hwnd);
// The dialog window a window belongs to (itself for a dialog), 0 if none.
HWND dialogOf(HWND hwnd);
// The outermost dialog of a window (a page's notebook frame).
HWND topDialogOf(HWND hwnd);
// A dialog font ("size.face") as fontconfig resolves it at the display's resolution.
struct DialogFont {
    std::string family;   // the family fontconfig chose
    LONG pixelSize = 0;   // em size, pels
    LONG ascender = 0, descender = 0;
    LONG letters52 = 0;   // 52 average characters: the advances of A..Z and a..z, or 52 times
                          // the font's average character width where that is more
    bool bold = false;
};
DialogFont resolveDialogFont(const std::string& nameSize);
// The advance width of a text in a dialog font, pels; a "~" marking a mnemonic takes no room.
LONG dialogTextWidth(const std::string& nameSize, const std::string& text);
// Room a control's widget needs beside its text (check box squares, button bevels, arrows).
LONG controlTextAllowance(ControlKind kind, LONG pixelSize, LONG height);
// Widens a control whose text (or widest spin text) does not fit, into the free room to its
// right: up to the next control beside it, the group box around it, or its parent's edge.
void fitControlToText(HWND hwnd);
// The rectangle a control shows in, in its parent's coordinates: entry fields, spin buttons and
// drop-down lists are at least a line of their font and their border tall, around the same
// middle (a drop-down list's field is the line at the top of its rectangle); an entry field's
// margin lies outside its rectangle.
RECTL controlShownRect(HWND hwnd);
// The line a group box's title takes at the top of its rectangle, pels.
LONG groupTitleHeight(HWND groupBox);
// Makes room for every group box's title above the controls inside it: a box whose first row
// reaches into its title's line grows upwards, and what lies above it moves up with it.
void fitGroupTitles(HWND dlg);
// Registers the dialog window class.
void registerDialogClass();
// Sets the keyboard focus without asking anyone (the widget already has it).
void noteFocus(HWND hwnd);

}  // namespace pm

namespace pm {
// The notebook's major tab size as set with BKM_SETDIMENSIONS (0 by 0 until then).
SIZEL notebookMajorTabSize(HWND notebook);
// The page window a notebook shows now.
HWND notebookTopPageWindow(HWND notebook);
}  // namespace pm
