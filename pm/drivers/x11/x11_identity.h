// The program's identity on X11: WM_CLASS and _NET_WM_ICON on every top-level window, and the
// _NET_WM_WINDOW_TYPE that tells the window manager and compositor what kind each window is.
#pragma once

namespace pm {

enum class X11WindowKind { normal, dialog, popupMenu, dock };

// Once, after the display is open and before the first window: the toolkit then gives every
// window it maps the program's class (programIdentity()); every managed window gets the
// program's icons as it appears, and the toolkit's own menu windows, which it leaves without a
// class, get one.
void setUpX11Identity();

// Marks a top-level window, just created, with the type of its kind, and a managed one with
// the program's icons at once.
void markX11WindowKind(unsigned long xid, X11WindowKind kind);

// While one lives, menu windows the toolkit opens belong to a popup menu (a right-button menu),
// not to a menu bar or a drop-down list.
class X11PopupMenuScope {
public:
    X11PopupMenuScope();
    ~X11PopupMenuScope();
    X11PopupMenuScope(const X11PopupMenuScope&) = delete;
    X11PopupMenuScope& operator=(const X11PopupMenuScope&) = delete;
};

}  // namespace pm
