// The X11 driver's top-level windows: one base for the host windows of frames and other
// windows (x11_window.cpp) and for dialog windows (x11_dialog_window.cpp). A HostWindow of this
// driver is a TopLevel; the driver's window slots call it, and each kind answers for itself.
#pragma once

#include <FL/Fl_Window.H>

#include "pm/driver.h"

namespace pm::x11 {

class TopLevel {
public:
    virtual ~TopLevel() = default;
    // The toolkit's window.
    virtual Fl_Window* toolkitWindow() = 0;
    // Hides the window and lets the toolkit delete it.
    virtual void destroy() = 0;
    // Position and size in desktop coordinates (origin bottom left).
    virtual void place(LONG x, LONG y, LONG cx, LONG cy) = 0;
    virtual void showOrHide(bool show) = 0;
    virtual void setTitle(const char* title) = 0;
    // Copies a rectangle of the core's surface (surface coordinates, y up) to the screen.
    virtual void showSurface(const Surface& s, const RECTL& dirty) = 0;
    // The X window's id.
    virtual unsigned long hostId() = 0;
    // What only some windows do; the others do nothing.
    virtual void setSizeLimits(LONG minCx, LONG minCy, LONG maxCx, LONG maxCy) {
        (void)minCx, (void)minCy, (void)maxCx, (void)maxCy;
    }
    virtual void setPointer(LONG sysPointer) { (void)sysPointer; }
    virtual void setDesktopRole(ULONG roles) { (void)roles; }
};

inline TopLevel* asTopLevel(HostWindow w) { return static_cast<TopLevel*>(w); }
inline HostWindow asHostWindow(TopLevel* t) { return t; }

// The kinds of top-level window (x11_window.cpp, x11_dialog_window.cpp).
TopLevel* createHostWindow(const TopLevelInfo& info);
TopLevel* createDialogWindow(const TopLevelInfo& info);

// Fills the driver's top-level window slots.
void fillTopLevelSlots(Driver& drv);

}  // namespace pm::x11
