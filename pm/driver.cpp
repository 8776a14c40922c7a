#include "pm/driver.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>

#include "pm/drivers/null/null_driver.h"

namespace pm {

namespace {

// ---- the null driver: no screen; the loop waits on a condition variable ----
std::mutex nullLock;
std::condition_variable nullCv;
bool nullWoken = false;
std::deque<std::function<void()>> scripted;
LONG nullDeskCx = 1280, nullDeskCy = 800;
std::vector<DesktopWindow> nullWindows;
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
        if (scripted.empty() && !nullWoken) {
            if (seconds < 0)
                nullCv.wait(g, [] { return nullWoken || !scripted.empty(); });
            else
                nullCv.wait_for(g, std::chrono::duration<double>(seconds), [] { return nullWoken || !scripted.empty(); });
        }
        nullWoken = false;
        if (!scripted.empty()) {
            next = std::move(scripted.front());
            scripted.pop_front();
        }
    }
    if (next) next();
}

void nullWake() {
    {
        std::lock_guard<std::mutex> g(nullLock);
        nullWoken = true;
    }
    nullCv.notify_all();
}

struct NullHost {
    HWND hwnd;
};

Driver fillDefaults(Driver d) {
    if (!d.createTopLevel) d.createTopLevel = [](const TopLevelInfo& i) -> HostWindow { return new NullHost{i.hwnd}; };
    if (!d.destroyTopLevel) d.destroyTopLevel = [](HostWindow w) { delete static_cast<NullHost*>(w); };
    if (!d.placeTopLevel) d.placeTopLevel = [](HostWindow, LONG, LONG, LONG, LONG) {};
    if (!d.showTopLevel) d.showTopLevel = [](HostWindow, bool) {};
    if (!d.setTitle) d.setTitle = [](HostWindow, const char*) {};
    if (!d.setSizeLimits) d.setSizeLimits = [](HostWindow, LONG, LONG, LONG, LONG) {};
    if (!d.flush) d.flush = [](HostWindow, const Surface&, const RECTL&) {};
    if (!d.wait) d.wait = nullWait;
    if (!d.wake) d.wake = nullWake;
    if (!d.setPointer) d.setPointer = [](HostWindow, LONG) {};
    if (!d.queryPointerPos) d.queryPointerPos = [](POINTL*) { return false; };
    if (!d.trackFeedback) d.trackFeedback = [](const RECTL*) {};
    if (!d.toolTip)
        d.toolTip = [](HostWindow, const RECTL* area, const char* text) {
            std::lock_guard<std::mutex> g(nullLock);
            nullTip = text ? text : "";
            if (area) nullTipArea = *area;
        };
    if (!d.desktopSize) d.desktopSize = [](LONG* cx, LONG* cy) { *cx = nullDeskCx; *cy = nullDeskCy; };
    if (!d.screens) d.screens = [](std::vector<RECTL>& out) { out.clear(); };
    if (!d.setDesktopRole) d.setDesktopRole = [](HostWindow, ULONG) {};
    if (!d.restack)
        d.restack = [](unsigned long id, unsigned long belowOf) {
            std::lock_guard<std::mutex> g(nullLock);
            nullRestacks.emplace_back(id, belowOf);
        };
    if (!d.popupMenu)
        d.popupMenu = [](HostWindow, const std::vector<MenuEntry>& items, LONG x, LONG y) -> USHORT {
            std::lock_guard<std::mutex> g(nullLock);
            nullLastMenu = items;
            nullLastMenuAt = POINTL{x, y};
            USHORT c = nullMenuChoice;
            nullMenuChoice = 0;
            return c;
        };
    if (!d.desktopWindows)
        d.desktopWindows = [](std::vector<DesktopWindow>& out, unsigned long* serial) {
            std::lock_guard<std::mutex> g(nullLock);
            if (serial && *serial == nullWindowsSerial) return false;
            out = nullWindows;
            if (serial) *serial = nullWindowsSerial;
            return true;
        };
    if (!d.hostIdOf) d.hostIdOf = [](HostWindow w) { return reinterpret_cast<unsigned long>(w); };
    if (!d.createControl) d.createControl = [](HostWindow, HostControl, const ControlView&) -> HostControl { return nullptr; };
    if (!d.updateControl) d.updateControl = [](HostControl, const ControlView&, unsigned) {};
    if (!d.destroyControl) d.destroyControl = [](HostControl) {};
    if (!d.focusControl) d.focusControl = [](HostControl) {};
    if (!d.beep)
        d.beep = [](ULONG f, ULONG ms) {
            std::lock_guard<std::mutex> g(nullLock);
            nullBeeps.emplace_back(f, ms);
        };
    // No display, no chooser: the user "cancels". Tests install a driver of their own to choose.
    if (!d.chooseFile)
        d.chooseFile = [](HostWindow, const char*, const char*, const char*, const char*, void (*)(), std::string&) {
            return 0;
        };
    return d;
}

Driver& current() {
    static Driver d = fillDefaults(Driver{});
    return d;
}

}  // namespace

Driver& driver() { return current(); }

void installDriver(const Driver& d) { current() = fillDefaults(d); }

Driver nullDriver() {
    Driver d;
    d.name = "null";
    return fillDefaults(d);
}

// ---- test controls of the null driver ----
void nullScript(std::function<void()> step) {
    {
        std::lock_guard<std::mutex> g(nullLock);
        scripted.push_back(std::move(step));
    }
    nullCv.notify_all();
}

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
    ++nullWindowsSerial;
}

std::vector<std::pair<ULONG, ULONG>> nullTakeBeeps() {
    std::lock_guard<std::mutex> g(nullLock);
    auto out = std::move(nullBeeps);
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
    return std::exchange(nullLastMenu, {});
}

}  // namespace pm
