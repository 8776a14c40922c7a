// The X11 driver (FLTK and Xlib), for the program and the display tests.
#pragma once

namespace pm {
// Opens the display named by DISPLAY and installs the X11 driver; false when no display can be
// opened.
bool openX11Driver();
}  // namespace pm
