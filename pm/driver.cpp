// The driver in use, and the inert slots every driver starts from: a slot a driver leaves empty
// shows nothing, records nothing and answers "nothing there", so the core never tests for one.
#include "pm/driver.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace pm {

namespace {

// With no event loop of a driver's own, the window thread sleeps out its time-out, or until
// another thread wakes it.
std::mutex idleLock;
std::condition_variable idleCv;
bool idleWoken = false;

void idleWait(double seconds) {
    std::unique_lock<std::mutex> g(idleLock);
    if (!idleWoken) {
        if (seconds < 0)
            idleCv.wait(g, [] { return idleWoken; });
        else
            idleCv.wait_for(g, std::chrono::duration<double>(seconds), [] { return idleWoken; });
    }
    idleWoken = false;
}

void idleWake() {
    {
        std::lock_guard<std::mutex> g(idleLock);
        idleWoken = true;
    }
    idleCv.notify_all();
}

Driver withInertSlots(Driver d) {
    if (!d.createTopLevel) d.createTopLevel = [](const TopLevelInfo&) -> HostWindow { return nullptr; };
    if (!d.destroyTopLevel) d.destroyTopLevel = [](HostWindow) {};
    if (!d.placeTopLevel) d.placeTopLevel = [](HostWindow, LONG, LONG, LONG, LONG) {};
    if (!d.showTopLevel) d.showTopLevel = [](HostWindow, bool) {};
    if (!d.setTitle) d.setTitle = [](HostWindow, const char*) {};
    if (!d.setSizeLimits) d.setSizeLimits = [](HostWindow, LONG, LONG, LONG, LONG) {};
    if (!d.flush) d.flush = [](HostWindow, const Surface&, const RECTL&) {};
    if (!d.wait) d.wait = idleWait;
    if (!d.wake) d.wake = idleWake;
    if (!d.setPointer) d.setPointer = [](HostWindow, LONG) {};
    if (!d.queryPointerPos) d.queryPointerPos = [](POINTL*) { return false; };
    if (!d.toolTip) d.toolTip = [](HostWindow, const RECTL*, const char*) {};
    if (!d.trackFeedback) d.trackFeedback = [](const RECTL*) {};
    if (!d.desktopSize) d.desktopSize = [](LONG* cx, LONG* cy) { *cx = *cy = 0; };
    if (!d.screens) d.screens = [](std::vector<RECTL>& out) { out.clear(); };
    if (!d.setDesktopRole) d.setDesktopRole = [](HostWindow, ULONG) {};
    if (!d.restack) d.restack = [](unsigned long, unsigned long) {};
    if (!d.desktopWindows) d.desktopWindows = [](std::vector<DesktopWindow>&, unsigned long*) { return false; };
    if (!d.hostIdOf) d.hostIdOf = [](HostWindow) -> unsigned long { return 0; };
    if (!d.popupMenu) d.popupMenu = [](HostWindow, const std::vector<MenuEntry>&, LONG, LONG) -> USHORT { return 0; };
    if (!d.createControl) d.createControl = [](HostWindow, HostControl, const ControlView&) -> HostControl { return nullptr; };
    if (!d.updateControl) d.updateControl = [](HostControl, const ControlView&, unsigned) {};
    if (!d.destroyControl) d.destroyControl = [](HostControl) {};
    if (!d.focusControl) d.focusControl = [](HostControl) {};
    if (!d.beep) d.beep = [](ULONG, ULONG) {};
    if (!d.releaseCaches) d.releaseCaches = [] {};
    // No chooser can be shown.
    if (!d.chooseFile)
        d.chooseFile = [](HostWindow, const char*, const char*, const char*, const char*, void (*)(), std::string&) {
            return -1;
        };
    return d;
}

Driver& current() {
    static Driver d = withInertSlots(Driver{});
    return d;
}

}  // namespace

Driver& driver() { return current(); }

void installDriver(const Driver& d) { current() = withInertSlots(d); }

}  // namespace pm
