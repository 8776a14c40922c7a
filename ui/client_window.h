// The behaviour of the monitor's window: the containers' client procedure (commands, timer,
// pane paint hand-off) and the meter panes' procedure (mouse handling).
#pragma once

#include "pm/types.h"

inline constexpr ULONG ID_TIMER = 1050;
inline constexpr ULONG TIMER_PERIOD_MS = 250;

MRESULT mainClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// What the client does with the popup menu's settings commands (IDM_GENERAL to IDM_CONNECTIVITY,
// IDM_SOURCE and IDM_ABOUT): the settings notebook, which stands above this window and is given
// to it by the start-up (openSettingsNotebookFor). While it is null those commands do nothing.
extern void (*settingsCommand)(USHORT command);
MRESULT paneProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Starts the window timer on the client of MainFrame, and has the desktop's changes told to it:
// the timer's duties below are done at each tick, and at each change, and the timer rests
// while they find nothing to do.
void startWindowTimer(HWND client);
// The orientation step of the window timer: containers follow the frame's shape. True when
// the orientation changed.
bool followFrameShape(HWND mainFrame);
// The z-order step: above everything, or directly above the desktop bar. It first tells the
// window manager how to treat the frame (setFrameDesktopRole). True when the frame's roles
// changed or a docked frame waits for its bar to come back; a tick counts that wait.
bool keepOnTop(HWND mainFrame, bool tick = true);
// Floating: kept above other windows; docked onto a bar: a dock window, as panels are; in both
// cases on every workspace. Also called once before the frame first shows. Returns as
// keepOnTop.
bool setFrameDesktopRole(HWND mainFrame, bool tick = true);
// The docking step: onto the desktop bar, covering the buttons the settings allow. True when
// the frame was asked to move.
bool dockOntoBar(HWND mainFrame);

// Docking constants for a bar of height h.
struct DockConstants {
    LONG inset;
    LONG buttonWidth;
    LONG baseWidth;
    LONG largestBar;
};
DockConstants dockConstants(LONG barHeight);
// Where the docked frame goes for a bar at (x, y) with height h.
SWP dockedPosition(LONG barX, LONG barY, LONG barHeight, LONG btLeft, LONG btRight);

// The window directly above the desktop bar in the z-order, HWND_TOP when the bar is missing or
// topmost; the bar's frame goes to *bar when it is found and bar is given.
HWND findWarpCenter(HWND* bar);
