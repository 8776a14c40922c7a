// The X11 driver: top-level windows are FLTK windows showing our own surfaces; input goes back to
// the window core. Desktop coordinates have their origin at the bottom left; X11's at the top left.
// The parts live in x11_window.cpp (windows, input, tracking outline), x11_upload.cpp (surfaces
// to the screen), x11_desktop.cpp (window list, stacking) and x11_menu.cpp (popup menus); this
// file opens the display and fills the driver's table.
#include <FL/Fl.H>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <utility>

#include "pm/driver_x11_dialogs.h"
#include "pm/file_chooser_x11.h"
#include "pm/font.h"
#include "pm/x11_identity.h"
#include "pm/x11_internal.h"

namespace pm {

namespace x11 {
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace x11

namespace {

// Set when the connection to the X server broke; from then on Xlib calls do nothing.
bool displayGone = false;

void loseDisplay() {
    if (displayGone) return;
    displayGone = true;
    // The socket stays readable at its end: take it out of the toolkit's wait, or every wait
    // returns at once for the rest of the shutdown.
    Fl::remove_fd(ConnectionNumber(fl_display));
    inputDisplayLost();
}

// Xlib's default handlers for a broken connection print a line and call exit(1), and the
// toolkit's calls Fl::fatal, which does the same: the process would end without its shutdown
// (and exit() with monitor threads running can hang in the library's teardown). Ours only
// note it; the exit handler returning leaves the connection marked dead, so that every later
// Xlib call returns at once, and the window thread's loop ends normally.
int onIoError(Display*) { return 0; }
void onIoErrorExit(Display*, void*) { loseDisplay(); }

void beep(ULONG f, ULONG ms) {
    // Monitor threads beep too; Xlib is only used on the window thread, so hand it over.
    auto* req = new std::pair<ULONG, ULONG>(f, ms);
    int queued = Fl::awake(
        [](void* v) {
            auto* r = static_cast<std::pair<ULONG, ULONG>*>(v);
            // The bell's pitch and length are the server's, shared by every program: ours
            // last for this one ring and the user's come back after it.
            XKeyboardState before;
            XGetKeyboardControl(fl_display, &before);
            XKeyboardControl kc;
            kc.bell_pitch = static_cast<int>(r->first);
            kc.bell_duration = static_cast<int>(r->second);
            XChangeKeyboardControl(fl_display, KBBellPitch | KBBellDuration, &kc);
            XBell(fl_display, 0);
            kc.bell_pitch = static_cast<int>(before.bell_pitch);
            kc.bell_duration = static_cast<int>(before.bell_duration);
            XChangeKeyboardControl(fl_display, KBBellPitch | KBBellDuration, &kc);
            XFlush(fl_display);
            delete r;
        },
        req);
    if (queued < 0) delete req;  // the toolkit's queue is full: this beep is dropped
}

// Point sizes follow the desktop's font resolution, so the meters stay sharp on a dense screen.
void takeDisplayDpi() {
    const char* rms = XResourceManagerString(fl_display);
    if (!rms) return;
    XrmInitialize();
    if (XrmDatabase db = XrmGetStringDatabase(rms)) {
        char* type = nullptr;
        XrmValue v;
        if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &v) && v.addr) setDisplayDpi(std::atoi(v.addr));
        XrmDestroyDatabase(db);
    }
}

}  // namespace

bool openX11Driver() {
    const char* disp = std::getenv("DISPLAY");
    if (!disp || !*disp) return false;
    Display* d = XOpenDisplay(disp);
    if (!d) return false;
    fl_open_display(d);
    setUpX11Identity();
    // After the toolkit, which sets handlers of its own when it opens the display.
    XSetIOErrorHandler(onIoError);
    XSetIOErrorExitHandler(d, onIoErrorExit, nullptr);
    // Xlib's default error handler ends the process at any protocol error, and one can always
    // come: a drawing into a window that another client destroyed a moment before, whose end
    // reaches us as its DestroyNotify. Errors are passed over instead.
    XSetErrorHandler(x11::ignoreXErrors);
    Fl::lock();  // lets other threads wake the loop with Fl::awake()
    Fl::visual(FL_RGB);

    Driver drv;
    drv.name = "x11";
    x11::fillWindowSlots(drv);
    x11::fillDesktopSlots(drv);
    x11::fillMenuSlots(drv);
    drv.wait = [](double seconds) {
        if (seconds < 0)
            Fl::wait(1e20);
        else
            Fl::wait(seconds);
    };
    drv.wake = [] { Fl::awake(); };
    drv.desktopSize = [](LONG* cx, LONG* cy) {
        *cx = x11::screenWidth();
        *cy = x11::screenHeight();
    };
    drv.beep = beep;
    takeDisplayDpi();
    drv.chooseFile = x11ChooseFile;
    addX11Dialogs(drv);
    installDriver(drv);
    return true;
}

}  // namespace pm
