// Window records and queues shared by the window-core files of the platform layer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pm/driver.h"
#include "pm/gpi/surface.h"
#include "pm/win/win.h"

namespace pm {

struct WindowClass {
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG cbWindowData = 0;
};

struct Queue;

struct Window {
    HWND hwnd = 0;
    std::string className;
    ULONG classStyle = 0;
    PFNWP proc = nullptr;
    std::vector<uintptr_t> words;  // one pointer-sized slot per 4 bytes of window data
    USHORT id = 0;
    HWND parent = 0;
    HWND owner = 0;
    ULONG style = 0;
    std::string text;
    std::string toolTip;  // shown while the pointer rests on the window; empty for none
    std::map<ULONG, std::vector<uint8_t>> presParams;
    std::vector<HWND> children;  // z-order, index 0 is the top
    LONG x = 0, y = 0, cx = 0, cy = 0;  // relative to the parent
    Queue* queue = nullptr;

    // Invalid area, window coordinates (main thread only).
    bool invalid = false;
    RECTL invalidRect;
    // Set by other threads; turned into a real invalidation by the owning thread.
    std::atomic<bool> pendingInvalidate{false};

    // Frames.
    bool isFrame = false;
    ULONG frameFlags = 0;
    LONG borderX = 0, borderY = 0;

    // Top-level windows (children of the desktop).
    HostWindow host = nullptr;
    bool hostShown = false;
    ULONG desktopRole = 0;  // DR_* given to the host
    LONG chosenCx = -1, chosenCy = -1;  // the size last chosen by the program or the user
    Surface surface;
    // The changed parts of the surface not yet on the screen: a few separate rectangles (panes
    // that changed on their own), merged where they meet.
    bool dirty = false;
    std::vector<RECTL> dirtyRects;

    // Dialog windows (pm/dlg/dialogs.cpp); a top-level one shows real toolkit controls.
    bool isDialog = false;

    bool destroying = false;
};

struct Timer {
    HWND hwnd;
    ULONG id;
    ULONG period;
    std::chrono::steady_clock::time_point next;
};

struct Queue {
    std::mutex lock;
    std::condition_variable cv;
    std::deque<QMSG> messages;
    std::thread::id thread;
    bool usesDriver = false;  // the queue of the window thread waits in the host event loop
    std::vector<Timer> timers;
};

// Looks a live window up; null for stale, foreign or pseudo handles.
Window* window(HWND hwnd);
// Every live top-level window (children of the desktop), top of the z-order first.
std::vector<HWND>& desktopChildren();
// The top-level ancestor of a window (itself for a top-level), 0 if none.
HWND topLevelOf(HWND hwnd);
// Position of a window's origin on the desktop.
POINTL desktopOrigin(HWND hwnd);
// True when the window and all its ancestors are visible.
bool reallyVisible(const Window* w);
// Marks an area of a window (window coordinates) invalid, and its children's parts of it.
void invalidateArea(Window* w, RECTL r);
// Marks part of a top-level surface as changed, to be flushed to the screen.
void markDirty(Window* top, RECTL r);
Queue* currentQueue();
// A WM_QUIT waits in the calling thread's queue (a modal loop then ends early).
bool quitPending();
void postTo(Queue* q, const QMSG& m);

// Frame procedure of WC_FRAME windows.
MRESULT frameDefProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Registration of the predefined control classes.
void registerControlClasses();
// Called when a child window was moved, sized, shown or hidden, so that a toolkit control
// standing for it follows (pm/dlg/controls.cpp).
void childWindowPlaced(HWND hwnd);

// Rectangle helpers.
inline bool rectEmpty(const RECTL& r) { return r.xLeft >= r.xRight || r.yBottom >= r.yTop; }
RECTL rectIntersect(const RECTL& a, const RECTL& b);
RECTL rectUnion(const RECTL& a, const RECTL& b);

// Tooltips (pm/win/win_tooltip.cpp). The pointer moved over target, a window of topLevel; a button
// is held while buttonsHeld. Shows, moves or hides the tooltip through the driver.
void toolTipPointerAt(HWND topLevel, HWND target, bool buttonsHeld);
// A window is being destroyed: a tip of it (or of a window of its top level) goes.
void toolTipWindowGone(HWND hwnd);
// Hides the tooltip shown, if any (a menu or a dialog opens, a button is pressed).
void hideToolTip();
// Modal dialogs running on the window thread, innermost last: while one runs, windows of other
// top-level windows show no tooltip, as they take no input.
void modalDialogStarted(HWND topLevel);
void modalDialogEnded(HWND topLevel);

// Pointer position of the last mouse event, desktop coordinates.
POINTL lastMousePos();
// Forgets the buttons held and the window holding the pointer: a modal host loop (the popup
// menu) took the presses and releases, so the windows never see the releases.
void releaseMouse();

}  // namespace pm
