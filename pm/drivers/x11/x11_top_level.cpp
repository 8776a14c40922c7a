// The X11 driver's top-level window slots: a dialog gets a dialog window, every other window a
// host window, and each slot calls the window it is given.
#include "pm/drivers/x11/x11_top_level.h"

namespace pm::x11 {

void fillTopLevelSlots(Driver& drv) {
    drv.createTopLevel = [](const TopLevelInfo& info) -> HostWindow {
        return asHostWindow(info.dialog ? createDialogWindow(info) : createHostWindow(info));
    };
    drv.destroyTopLevel = [](HostWindow w) { asTopLevel(w)->destroy(); };
    drv.placeTopLevel = [](HostWindow w, LONG x, LONG y, LONG cx, LONG cy) { asTopLevel(w)->place(x, y, cx, cy); };
    drv.showTopLevel = [](HostWindow w, bool show) { asTopLevel(w)->showOrHide(show); };
    drv.setTitle = [](HostWindow w, const char* t) { asTopLevel(w)->setTitle(t); };
    drv.setSizeLimits = [](HostWindow w, LONG minCx, LONG minCy, LONG maxCx, LONG maxCy) {
        asTopLevel(w)->setSizeLimits(minCx, minCy, maxCx, maxCy);
    };
    drv.flush = [](HostWindow w, const Surface& s, const RECTL& r) { asTopLevel(w)->showSurface(s, r); };
    drv.setPointer = [](HostWindow w, LONG sp) { asTopLevel(w)->setPointer(sp); };
    drv.setDesktopRole = [](HostWindow w, ULONG roles) { asTopLevel(w)->setDesktopRole(roles); };
    drv.hostIdOf = [](HostWindow w) -> unsigned long { return asTopLevel(w)->hostId(); };
}

}  // namespace pm::x11
