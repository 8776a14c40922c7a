// The dialogs and controls of the X11 driver (x11_dialog_window.cpp, x11_controls.cpp): FLTK windows with
// the toolkit's own widgets. Fills the dialog parts of a driver table whose other slots are set.
#pragma once

#include "pm/driver.h"

namespace pm {
void addX11Dialogs(Driver& d);
}  // namespace pm
