// The null driver: no screen. Its loop waits on a condition variable and runs the steps tests
// script into it; it records what would have reached a display (beeps, restacks, menus,
// tooltips) and answers desktop questions from what tests set, so that the window logic runs
// whole without a display.
#include "pm/drivers/null/null_driver.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

namespace pm {

namespace {

// Guards what the loop and the test controls share. It is not recursive, so code holding it must
// not call another function here that takes it.
std::mutex nullLock;
std::condition_variable nullCv;
// Remembers a wake that comes while nobody waits, so that the next wait returns at once instead of
// losing it.
bool nullWoken = false;
std::deque<std::function<void()>> scripted;
LONG nullDeskCx = 1280, nullDeskCy = 800;
std::vector<DesktopWindow> nullWindows;
// Starts at 1, so a caller whose own serial starts at 0 gets the list on its first query, even an
// empty one.
unsigned long nullWindowsSerial = 1;
std::vector<std::pair<ULONG, ULONG>> nullBeeps;
std::vector<std::pair<unsigned long, unsigned long>> nullRestacks;
std::vector<MenuEntry> nullLastMenu;
POINTL nullLastMenuAt;
std::string nullTip;
RECTL nullTipArea;
USHORT nullMenuChoice = 0;

void nullWait(double seconds) {
    std::function<void()> next;
    {
        std::unique_lock<std::mutex> g(nullLock);
        // A queued step or an earlier wake skips the sleep altogether, whatever the time-out.
        if (scripted.empty() && !nullWoken) {
            if (seconds < 0)
                nullCv.wait(g, [] { return nullWoken || !scripted.empty(); });
            else
                nullCv.wait_for(g, std::chrono::duration<double>(seconds), [] { return nullWoken || !scripted.empty(); });
        }
        // Cleared on every pass, also after a time-out or when a step is due: several wakes before
        // one wait count as one.
        nullWoken = false;
        // Takes one step per call. With A and B queued, this wait runs A, and the next finds B
        // still queued and runs it without sleeping.
        if (!scripted.empty()) {
            next = std::move(scripted.front());
            scripted.pop_front();
        }
    }
    // Runs with the lock released, because a step may queue more steps or reach driver slots that
    // take the same lock. It has already left the queue, so a wait nested inside it goes on to the
    // following step.
    if (next) next();
}

void nullWake() {
    {
        std::lock_guard<std::mutex> g(nullLock);
        // Set under the lock, so a waiter between testing its condition and falling asleep cannot
        // miss the notification.
        nullWoken = true;
    }
    nullCv.notify_all();
}

// Allocated for each top-level window; its address serves as the host window and, through
// hostIdOf, as the id.
struct NullHost {
    HWND hwnd;
};

}  // namespace

Driver nullDriver() {
    Driver d;
    d.name = "null";
    d.createTopLevel = [](const TopLevelInfo& i) -> HostWindow { return new NullHost{i.hwnd}; };
    d.destroyTopLevel = [](HostWindow w) { delete static_cast<NullHost*>(w); };
    d.placeTopLevel = [](HostWindow, LONG, LONG, LONG, LONG) {};
    d.showTopLevel = [](HostWindow, bool) {};
    d.setTitle = [](HostWindow, const char*) {};
    d.setSizeLimits = [](HostWindow, LONG, LONG, LONG, LONG) {};
    d.flush = [](HostWindow, const Surface&, const RECTL&) {};
    d.wait = nullWait;
    d.wake = nullWake;
    d.setPointer = [](HostWindow, LONG) {};
    d.queryPointerPos = [](POINTL*) { return false; };
    d.trackFeedback = [](const RECTL*) {};
    d.toolTip = [](HostWindow, const RECTL* area, const char* text) {
        std::lock_guard<std::mutex> g(nullLock);
        nullTip = text ? text : "";
        // A hide without an area keeps the last one, so tests can still read where the tip was.
        if (area) nullTipArea = *area;
    };
    d.desktopSize = [](LONG* cx, LONG* cy) { *cx = nullDeskCx; *cy = nullDeskCy; };
    d.screens = [](std::vector<RECTL>& out) { out.clear(); };
    d.setDesktopRole = [](HostWindow, ULONG) {};
    d.restack = [](unsigned long id, unsigned long belowOf) {
        std::lock_guard<std::mutex> g(nullLock);
        nullRestacks.emplace_back(id, belowOf);
    };
    d.popupMenu = [](HostWindow, const std::vector<MenuEntry>& items, LONG x, LONG y) -> USHORT {
        std::lock_guard<std::mutex> g(nullLock);
        nullLastMenu = items;
        nullLastMenuAt = POINTL{x, y};
        // The choice serves one menu: after nullChooseMenuItem(5) the first popup returns 5 and
        // the next returns 0, as if dismissed.
        USHORT c = nullMenuChoice;
        nullMenuChoice = 0;
        return c;
    };
    d.desktopWindows = [](std::vector<DesktopWindow>& out, unsigned long* serial) {
        std::lock_guard<std::mutex> g(nullLock);
        // A caller at serial 1 gets false until nullSetDesktopWindows makes it 2; a null serial
        // gets the list on every call.
        if (serial && *serial == nullWindowsSerial) return false;
        out = nullWindows;
        if (serial) *serial = nullWindowsSerial;
        return true;
    };
    d.hostIdOf = [](HostWindow w) { return reinterpret_cast<unsigned long>(w); };
    d.createControl = [](HostWindow, HostControl, const ControlView&) -> HostControl { return nullptr; };
    d.updateControl = [](HostControl, const ControlView&, unsigned) {};
    d.destroyControl = [](HostControl) {};
    d.focusControl = [](HostControl) {};
    d.beep = [](ULONG f, ULONG ms) {
        std::lock_guard<std::mutex> g(nullLock);
        nullBeeps.emplace_back(f, ms);
    };
    // No display, no chooser: the user "cancels". Tests install a driver of their own to choose.
    d.chooseFile = [](HostWindow, const char*, const char*, const char*, const char*, void (*)(), std::string&) {
        return 0;
    };
    return d;
}

// ---- test controls of the null driver ----
void nullScript(std::function<void()> step) {
    {
        std::lock_guard<std::mutex> g(nullLock);
        scripted.push_back(std::move(step));
    }
    nullCv.notify_all();
}

// A step being run is no longer counted, since nullWait takes it off the queue first.
size_t nullScriptPending() {
    std::lock_guard<std::mutex> g(nullLock);
    return scripted.size();
}

void nullClearScript() {
    std::lock_guard<std::mutex> g(nullLock);
    scripted.clear();
}

void nullSetDesktopSize(LONG cx, LONG cy) {
    nullDeskCx = cx;
    nullDeskCy = cy;
}

void nullSetDesktopWindows(const std::vector<DesktopWindow>& windows) {
    std::lock_guard<std::mutex> g(nullLock);
    nullWindows = windows;
    // Raised even when the new list equals the old one, so setting it again counts as a change.
    ++nullWindowsSerial;
}

std::vector<std::pair<ULONG, ULONG>> nullTakeBeeps() {
    std::lock_guard<std::mutex> g(nullLock);
    auto out = std::move(nullBeeps);
    // A moved-from vector has no guaranteed content; clearing it makes the next record start from
    // empty.
    nullBeeps.clear();
    return out;
}

std::vector<std::pair<unsigned long, unsigned long>> nullTakeRestacks() {
    std::lock_guard<std::mutex> g(nullLock);
    auto out = std::move(nullRestacks);
    nullRestacks.clear();
    return out;
}

void nullChooseMenuItem(USHORT id) {
    std::lock_guard<std::mutex> g(nullLock);
    nullMenuChoice = id;
}

std::string nullToolTipShown(RECTL* area) {
    std::lock_guard<std::mutex> g(nullLock);
    if (area) *area = nullTipArea;
    return nullTip;
}

std::vector<MenuEntry> nullLastMenuShown(POINTL* at) {
    std::lock_guard<std::mutex> g(nullLock);
    if (at) *at = nullLastMenuAt;
    // Only the items are emptied; the position stays that of the last menu, so judge by the items
    // whether one was shown.
    return std::exchange(nullLastMenu, {});
}

}  // namespace pm
