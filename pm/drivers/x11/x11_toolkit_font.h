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

// A toolkit font at a size that the driver's widgets, menus or tooltips draw with.
void noteToolkitFont(Fl_Font face, Fl_Fontsize size);
// Closes the toolkit fonts noted so far, with what the toolkit and Xft keep for each (the font,
// its glyph tables and rendered glyphs): a dialog's or a menu's fonts are not kept once it
// closed. A font is opened again when it is next drawn. Not while a widget that draws with one
// is shown.
void releaseToolkitFonts();

}  // namespace pm::x11
