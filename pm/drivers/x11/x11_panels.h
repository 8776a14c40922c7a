// The desktop's panels, for the X11 driver's desktop window list (x11_desktop.cpp).
#pragma once

#include <X11/Xlib.h>

#include <unordered_set>
#include <vector>

namespace pm::x11 {

struct Panel {
    ::Window frame = 0;   // the root's child: the panel itself, or a window manager's frame
    ::Window client = 0;  // the window that says it is a panel
    int x = 0, y = 0, w = 0, h = 0;  // the frame's, X coordinates
    bool visible = false;
};

struct Panels {
    std::vector<Panel> list;
    // Root children not looked into, being of no shape a bar has: looked into when they take one.
    std::unordered_set<::Window> passedOver;

    // Reads every root child anew.
    void load(Display* d);
    // Follows one event of the root's substructure; true when a panel came, went, moved or
    // changed size.
    bool event(Display* d, const XEvent& e);
    // The panel that docking goes onto: along the top or bottom edge of a screen, spanning
    // most of its width; null when there is none.
    const Panel* bar(Display* d) const;

private:
    bool examine(Display* d, ::Window top);
    bool examineWindow(Display* d, ::Window top, const XWindowAttributes& attr);
    bool forget(::Window top);
};

}  // namespace pm::x11
