// Dialog fonts ("size.face") as toolkit fonts: the face fontconfig resolved for our own text
// measuring, registered with the toolkit once, at the pixel size the dialog units were made from.
#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xft/Xft.h>

#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "pm/drivers/x11/x11_toolkit_font.h"
#include "pm/dlg/controls_internal.h"

// The Xft font of the toolkit's current font, which its public headers keep to the toolkit.
extern void* fl_xftfont;

namespace pm::x11 {

namespace {
std::map<std::string, Fl_Font> faces;
std::deque<std::string> names;  // the toolkit keeps the pointers
std::set<std::pair<Fl_Font, Fl_Fontsize>> opened;
}  // namespace

void noteToolkitFont(Fl_Font face, Fl_Fontsize size) { opened.emplace(face, size); }

ToolkitFont toolkitFont(const std::string& nameSize) {
    DialogFont f = resolveDialogFont(nameSize);
    ToolkitFont out;
    out.size = static_cast<Fl_Fontsize>(f.pixelSize);
    if (f.family.empty()) return out;
    std::string key = (f.bold ? "B" : " ") + f.family;
    auto it = faces.find(key);
    if (it == faces.end()) {
        Fl_Font face = static_cast<Fl_Font>(FL_FREE_FONT + faces.size());
        names.push_back(key);
        Fl::set_font(face, names.back().c_str());
        it = faces.emplace(key, face).first;
    }
    out.face = it->second;
    noteToolkitFont(out.face, out.size);
    return out;
}

void releaseToolkitFonts() {
    if (opened.empty()) return;
    // The toolkit drops its record of a face's sizes when the face is named anew, but leaves
    // their Xft fonts open: each is taken while it is current, and closed after.
    std::vector<XftFont*> fonts;
    std::set<Fl_Font> faceSet;
    for (const auto& [face, size] : opened) {
        fl_font(face, size);
        if (fl_xftfont) fonts.push_back(static_cast<XftFont*>(fl_xftfont));
        faceSet.insert(face);
    }
    for (Fl_Font face : faceSet) {
        const char* name = Fl::get_font(face);
        if (!name || !*name) continue;
        Fl::set_font(face, "");
        Fl::set_font(face, name);
    }
    for (XftFont* f : fonts) XftFontClose(fl_display, f);
    opened.clear();
}

}  // namespace pm::x11
