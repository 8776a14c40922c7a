// Dialog fonts ("size.face") as toolkit fonts: the face fontconfig resolved for our own text
// measuring, registered with the toolkit once, at the pixel size the dialog units were made from.
#include <FL/Fl.H>

#include <deque>
#include <map>

#include "pm/drivers/x11/x11_toolkit_font.h"
#include "pm/dlg/controls_internal.h"

namespace pm::x11 {

ToolkitFont toolkitFont(const std::string& nameSize) {
    static std::map<std::string, Fl_Font> faces;
    static std::deque<std::string> names;  // the toolkit keeps the pointers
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
    return out;
}

}  // namespace pm::x11
