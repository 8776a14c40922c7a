// What the X11 driver's files share: the display's size and the entry points of each part.
// Only the X11 driver's files (pm/drivers/x11/x11_*.cpp) include this.
#pragma once

#include <FL/x.H>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "pm/driver.h"

namespace pm::x11 {

// The desktop is the whole screen. Not Fl::w() and Fl::h(): the toolkit gives the work area
// there (the screen less the panels), which changes whenever a panel comes or goes.
inline LONG screenWidth() { return DisplayWidth(fl_display, fl_screen); }
inline LONG screenHeight() { return DisplayHeight(fl_display, fl_screen); }

// An X error handler that drops every error: for requests on windows that may be gone.
int ignoreXErrors(Display*, XErrorEvent*);

// A label for the toolkit: our "~" mnemonic becomes its "&", and a "&" of the text stays one.
std::string toolkitLabel(const std::string& text);

// ---- keys in dialogs (x11_dialog_keys.cpp) ----
struct DialogKey {
    USHORT vk = 0;    // VK_* or 0
    ULONG ch = 0;     // the character, 0 for none
    USHORT mods = 0;  // KC_SHIFT, KC_CTRL, KC_ALT
};
// The toolkit's current key event in the dialog manager's terms.
DialogKey dialogKeyOfEvent();
// Keys the dialog manager decides on before the widget with the focus sees them: Tab, Esc,
// Enter, Ctrl+Tab, Ctrl+PgUp/PgDn and Alt with a letter or digit.
bool dialogManagerFirst(const DialogKey& k);

// ---- top-level windows, input and the tracking outline (x11_window.cpp) ----
void fillWindowSlots(Driver& drv);
// A window the toolkit opened for us but the core does not know (a popup menu, the tracking
// outline): not part of the desktop's window list, and never covered by our frames.
bool isToolkitOnlyWindow(::Window w);
// Maps one of our dock windows anew, which puts it on top of the window manager's dock layer;
// false for other windows.
bool remapDockWindow(::Window w);
// The lowest of those that is shown now, 0 when none is.
::Window lowestToolkitOnlyWindow();

// Whether a window of ours was exposed since the last call: drawn by the toolkit's flush, it is
// marked for the core, whose flush must come before the window thread sleeps.
bool takeExposure();

// ---- how the window manager treats our windows (x11_desktop_role.cpp) ----
// Asks the server once for the atoms of the calls below, so that none of them makes a round
// trip later, between mapping a window and writing its states.
void internDesktopRoleAtoms();
// Writes the DR_* roles into a window just mapped, before the window manager reads it: the
// states above and sticky, and every workspace as its desktop.
void writeDesktopRole(::Window xw, ULONG roles);
// Asks the window manager to change the states of a mapped window from one set of roles to
// the other (a change of DR_DOCK needs the window mapped anew: the caller does that).
void requestDesktopRole(::Window xw, ULONG from, ULONG to);
// The window manager's check window (_NET_SUPPORTING_WM_CHECK), 0 when none says it runs.
::Window supportingWindowManager();
// Whether the window manager turns every dock window into a bar of its own (i3): a window that
// docks is then no dock window.
bool docksBecomeBars();
// The screens (monitors) of the display, desktop coordinates.
void screenRects(std::vector<RECTL>& out);

// ---- copying surfaces to windows (x11_upload.cpp) ----
// Copies the rectangle r (surface coordinates, y up) of s into the X window xw.
void uploadSurface(::Window xw, class Fl_Window* host, const Surface& s, const RECTL& r);
// Frees what uploads to the X window keep (its graphics context, its shared image).
void releaseUploads(::Window xw);

// ---- the desktop's window list and stacking (x11_desktop.cpp) ----
void fillDesktopSlots(Driver& drv);
// The socket of the desktop's own connection, -1 when there is none (the toolkit's connection
// brings its events): the window thread's wait watches it and reads what comes.
int desktopEventsFd();
// Something may wait in it: the next look at the list reads it first.
void noteDesktopEvents();
// Reads what waits in it now.
void readDesktopEvents();
// Whether something waits to be read there, without reading it.
bool desktopEventsWaiting();
// Whether the list changed, since last asked, as WM_DESKTOPCHANGED tells (read by any look).
bool takeDesktopNews();
// Ends the program as a broken connection does (x11_driver.cpp).
void displayLost();
// Whether the connection to the server has broken: from then on nothing read from it is real.
bool displayIsGone();

// Frees the spare event records the connection's queue keeps (x11_spare_events.cpp).
void releaseSpareEvents(Display* dpy);
// The same for the desktop's own connection.
void releaseDesktopSpareEvents();

// ---- tooltips (x11_tooltip.cpp); after the display's resolution is known ----
void fillToolTipSlots(Driver& drv);
// A tooltip is waiting for its time to show, or shown: the toolkit's own wait must run.
bool toolTipAwaited();

// ---- popup menus (x11_menu.cpp) ----
void fillMenuSlots(Driver& drv);

}  // namespace pm::x11
