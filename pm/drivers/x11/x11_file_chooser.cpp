// The X11 driver's file chooser: FLTK's native file chooser, which shows the desktop's own
// dialog where one is installed and FLTK's otherwise.
#include "pm/drivers/x11/x11_file_chooser.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>

namespace {

Fl_Event_Dispatch previousDispatch = nullptr;

bool isInput(int event) {
    switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOUSEWHEEL:
    case FL_KEYDOWN:
    case FL_KEYUP:
    case FL_SHORTCUT:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
    case FL_PASTE:
    case FL_CLOSE:
        return true;
    default:
        return false;
    }
}

bool insideModal(Fl_Window* w) {
    for (Fl_Window* m = Fl::modal(); w; w = w->window())
        if (m && w == m) return true;
    return false;
}

// The desktop's chooser (GTK) is no window of the toolkit's, so the toolkit does not hold our
// windows' input while it is open; its event loop still runs them. Input to our windows is
// dropped until the chooser returns, as a modal dialog's owner refuses input; painting goes on.
int refuseInputOutsideChooser(int event, Fl_Window* w) {
    if (isInput(event) && !insideModal(w)) return 0;
    return previousDispatch ? previousDispatch(event, w) : Fl::handle_(event, w);
}

constexpr double kKeepAlivePeriod = 0.04;
void (*keepAliveCall)() = nullptr;

// The chooser's loop runs the toolkit's events but not the program's message loop.
void keepAliveTick(void*) {
    if (!keepAliveCall) return;
    keepAliveCall();
    Fl::repeat_timeout(kKeepAlivePeriod, keepAliveTick);
}

}  // namespace

int x11ChooseFile(pm::HostWindow, const char* title, const char* folder, const char* name, const char* pattern,
                  void (*keepAlive)(), std::string& chosen) {
    Fl_Native_File_Chooser chooser(Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.title(title ? title : "");
    if (folder && *folder) chooser.directory(folder);
    if (name && *name) chooser.preset_file(name);
    if (pattern && *pattern) chooser.filter(pattern);

    previousDispatch = Fl::event_dispatch();
    Fl::event_dispatch(refuseInputOutsideChooser);
    keepAliveCall = keepAlive;
    if (keepAliveCall) Fl::add_timeout(kKeepAlivePeriod, keepAliveTick);
    const int rc = chooser.show();
    Fl::remove_timeout(keepAliveTick);
    keepAliveCall = nullptr;
    Fl::event_dispatch(previousDispatch);
    previousDispatch = nullptr;

    if (rc == 0 && chooser.filename() && *chooser.filename()) {
        chosen = chooser.filename();
        return 1;
    }
    return rc < 0 ? -1 : 0;
}
