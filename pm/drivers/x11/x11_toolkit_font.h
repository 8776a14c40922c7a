// Dialog fonts as toolkit fonts, for the widgets of the X11 driver's dialogs.
#pragma once

#include <FL/Enumerations.H>

#include <string>

namespace pm::x11 {

// The toolkit font of a dialog font: the very face fontconfig resolved for our own text
// measuring, so that what the dialog units were made from is what the widgets draw.
struct ToolkitFont {
    Fl_Font face = FL_HELVETICA;
    Fl_Fontsize size = 14;
};
ToolkitFont toolkitFont(const std::string& nameSize);

}  // namespace pm::x11
