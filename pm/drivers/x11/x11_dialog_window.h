// The X11 driver's dialog window: an FLTK double-buffered window holding the controls' widgets,
// shown as a dialog of the monitor to the window manager, with the keys that the dialog manager
// decides on routed to it.
#pragma once

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Widget.H>
#include <FL/x.H>

#include <map>
#include <string>
#include <vector>

#include "pm/driver.h"
#include "pm/drivers/x11/x11_top_level.h"

namespace pm::x11 {

class UserBox;

class DialogWin : public Fl_Double_Window, public TopLevel {
public:
    explicit DialogWin(const TopLevelInfo& info);

    int handle(int e) override;
    // The toolkit moves the focus itself (Tab, clicks); the core learns where it went.
    void noteToolkitFocus();
    Fl_Window* toolkitWindow() override { return this; }
    void destroy() override;
    void place(LONG x, LONG y, LONG cx, LONG cy) override;
    void showOrHide(bool show) override;
    void setTitle(const char* title) override;
    unsigned long hostId() override;
    // What the window manager is told of a dialog: a transient of the monitor (kept above it and
    // with it), of the dialog type, and of a fixed size that is moved and closed only (Motif's
    // hints: no maximising, minimising or resizing).
    void setHints(::Window me);
    void show() override;
    void showSurface(const Surface& s, const RECTL& dirty) override;

    HWND hwnd_;
    std::string title_;
    HostWindow owner_;
    const Surface* surface_ = nullptr;
    std::vector<UserBox*> userBoxes_;
    Fl_Widget* pendingFocus_ = nullptr;
    const Fl_Widget* lastFocus_ = nullptr;
    LONG rangeCx_ = -1, rangeCy_ = -1;
};

// The widget of every control, to tell the core which control the toolkit gave the focus to
// (x11_controls.cpp keeps it).
std::map<const Fl_Widget*, HWND>& widgetControls();

// The dialog window a host window is, null when it is none.
DialogWin* dialogOf(HostWindow w);

// ---- control widgets (x11_controls.cpp) ----
HostControl x11CreateControl(HostWindow top, HostControl parent, const ControlView& v);
void x11UpdateControl(HostControl c, const ControlView& v, unsigned what);
void x11DestroyControl(HostControl h);
void x11FocusControl(HostControl h);

}  // namespace pm::x11
