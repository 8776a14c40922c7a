// The dialogs and controls of the X11 driver (x11_dialog_window.cpp, x11_controls.cpp): FLTK
// windows with the toolkit's own widgets. Readies the toolkit for dialogs and fills the control
// slots of a driver table; dialog windows themselves come through its top-level slots.
#pragma once

#include "pm/driver.h"

namespace pm {
void addX11Dialogs(Driver& d);
}  // namespace pm
