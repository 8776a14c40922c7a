// Window records and queues shared by the window-core files of the platform layer.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pm/driver.h"
#include "pm/surface.h"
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

// ---- the handle table (win_handles.cpp) ----
// Guards the handle table, the class registry and the retired queues; never held while a
// window procedure runs.
std::mutex& windowTableLock();
// Looks a live window up; null for stale, foreign or pseudo handles.
Window* window(HWND hwnd);
// The same, with windowTableLock() held by the caller.
Window* lookupWindowLocked(HWND hwnd);
// Runs f on a live window while the table is locked, so that another thread's look at the
// window cannot race its destruction. False for a stale handle.
template <class F>
bool withWindowLocked(HWND hwnd, F f) {
    std::lock_guard<std::mutex> g(windowTableLock());
    Window* w = lookupWindowLocked(hwnd);
    if (!w) return false;
    f(*w);
    return true;
}
// Enters a new record into the table and gives it its handle; 0 when the table is full.
HWND allocWindow(std::unique_ptr<Window> w);
// Takes a record out of the table: its handle never matches again.
void freeWindow(HWND hwnd);
// The windows of a queue that another thread asked to be invalidated.
std::vector<HWND> windowsWithPendingInvalidation(Queue* q);

// ---- classes (win_classes.cpp) ----
// The class registered under the name; false when there is none.
bool findWindowClass(const char* name, WindowClass* out);

// ---- the window tree (win_tree.cpp) ----
// Every live top-level window (children of the desktop), top of the z-order first.
std::vector<HWND>& desktopChildren();
// The top-level ancestor of a window (itself for a top-level), 0 if none.
HWND topLevelOf(HWND hwnd);
// Position of a window's origin on the desktop.
POINTL desktopOrigin(HWND hwnd);
// True when the window and all its ancestors are visible.
bool reallyVisible(const Window* w);
// The z-order list the window is in (its parent's children, or the desktop's).
std::vector<HWND>* siblingList(Window* w);
// Puts hwnd into the z-order list behind the window `behind` (or HWND_TOP, HWND_BOTTOM).
void insertInZOrder(std::vector<HWND>& list, HWND hwnd, HWND behind);

// ---- queues (win_queues.cpp) ----
Queue* currentQueue();
// The window thread's queue (the one that waits in the driver's event loop), null before it
// exists.
Queue* windowThreadQueue();
// A WM_QUIT waits in the calling thread's queue (a modal loop then ends early).
bool quitPending();
void postTo(Queue* q, const QMSG& m);

// ---- timers (win_timers.cpp) ----
// Takes the timer of the queue due first at now, as a WM_TIMER in out; *nextDue (if given)
// becomes the earliest time any timer is due, when that is before it.
bool takeTimer(Queue* q, QMSG* out, std::chrono::steady_clock::time_point now,
               std::chrono::steady_clock::time_point* nextDue);

// ---- painting (win_paint.cpp) ----
// Marks an area of a window (window coordinates) invalid, and its children's parts of it.
void invalidateArea(Window* w, RECTL r);
// Marks part of a top-level surface as changed, to be flushed to the screen.
void markDirty(Window* top, RECTL r);
// Turns invalidations requested by other threads into real ones, on the window thread.
void takePendingInvalidations(Queue* q);
// A window is going: an invalidation another thread asked for it is dropped (table locked).
void dropPendingInvalidation(Window& w);
// The next window of the queue to get a WM_PAINT, 0 when none is invalid.
HWND nextToPaint(Queue* q);
// Copies the changed parts of the queue's top-level surfaces to the screen.
void flushTopLevels(Queue* q);

// ---- the pointer (win_pointer.cpp) ----
// Pointer position of the last mouse event, desktop coordinates.
POINTL lastMousePos();
void setLastMousePos(POINTL p);
// The pointer is over the top-level window: it shows the pointer shape last set.
void pointerOver(HWND top);

// ---- input (win_input.cpp) and tracking (win_track.cpp) ----
// Forgets the buttons held and the window holding the pointer: a modal host loop (the popup
// menu) took the presses and releases, so the windows never see the releases.
void releaseMouse();
// A mouse button is held.
bool buttonsHeld();
// WinTrackRect is running: input goes to it.
bool trackingActive();
// Mouse input while tracking; true when a button release ended the tracking.
bool trackMouse(MouseEvent ev, POINTL desktopPoint);
// A key while tracking: the arrows move, Enter accepts, Esc cancels.
void trackKey(USHORT vk, bool up);
// Ends the tracking as cancelled (the window is asked to close).
void cancelTracking();

// Frame procedure of WC_FRAME windows.
MRESULT frameDefProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Registration of the predefined control classes.
void registerControlClasses();
// Called when a child window was moved, sized, shown or hidden, so that a toolkit control
// standing for it follows (pm/dlg/controls.cpp).
void childWindowPlaced(HWND hwnd);
// Takes a control's text, visibility, enabling and place into its view and hands the parts named
// by what (CV_*) to its widget; nothing for a window that is no control (pm/dlg/controls.cpp).
void pushView(HWND hwnd, unsigned what);

// Rectangle helpers.
inline bool rectEmpty(const RECTL& r) { return r.xLeft >= r.xRight || r.yBottom >= r.yTop; }
inline RECTL rectIntersect(const RECTL& a, const RECTL& b) {
    RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
            std::min(a.yTop, b.yTop)};
    if (rectEmpty(r)) r = RECTL{};
    return r;
}
inline RECTL rectUnion(const RECTL& a, const RECTL& b) {
    if (rectEmpty(a)) return b;
    if (rectEmpty(b)) return a;
    return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom), std::max(a.xRight, b.xRight),
                 std::max(a.yTop, b.yTop)};
}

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

// ---- memory given back (win_memory.cpp) ----
// Gives the memory back when a note asked for it and its time has come; else returns how long
// the window thread may sleep (seconds, negative: without end) so as to wake for it.
double giveMemoryBackWhenDue(double seconds);

}  // namespace pm
