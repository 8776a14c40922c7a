// Tooltips of the X11 driver: the toolkit's own tooltip, shown for an area of one of our
// top-level windows, and kept current while it is shown.
#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstring>

#include "pm/gpi/font.h"
#include "pm/drivers/x11/x11_internal.h"
#include "pm/drivers/x11/x11_top_level.h"
#include "pm/drivers/x11/x11_toolkit_font.h"

namespace pm::x11 {
namespace {

// The toolkit keeps a pointer to the text while the tip is up; two buffers let a new area's text
// be a new pointer (which the toolkit takes as a new tip) while a changed text of the same area
// is written in place and only redrawn.
constexpr size_t kTipSize = 4096;
char tipText[2][kTipSize];
int tipCurrent = 0;
Fl_Window* tipOwner = nullptr;
RECTL tipArea{};

void copyTip(const char* text) {
    std::strncpy(tipText[tipCurrent], text, kTipSize - 1);
    tipText[tipCurrent][kTipSize - 1] = '\0';
}

// The tip window shown follows its text's new size; it keeps its corner, held on the screen.
void refitShownTip() {
    Fl_Window* tip = nullptr;
    for (Fl_Window* f = Fl::first_window(); f && !tip; f = Fl::next_window(f))
        if (f->tooltip_window() && f->shown() && f->visible()) tip = f;
    if (!tip) return;
    fl_font(Fl_Tooltip::font(), Fl_Tooltip::size());
    noteToolkitFont(Fl_Tooltip::font(), Fl_Tooltip::size());
    int w = Fl_Tooltip::wrap_width(), h = 0;
    fl_measure(tipText[tipCurrent], w, h, FL_ALIGN_LEFT | FL_ALIGN_WRAP | FL_ALIGN_INSIDE);
    w += 2 * Fl_Tooltip::margin_width();
    h += 2 * Fl_Tooltip::margin_height();
    int x = std::max(0, std::min<int>(tip->x(), screenWidth() - w));
    int y = std::max(0, std::min<int>(tip->y(), screenHeight() - h));
    if (x != tip->x() || y != tip->y() || w != tip->w() || h != tip->h()) tip->resize(x, y, w, h);
    tip->redraw();
}

bool sameRect(const RECTL& a, const RECTL& b) {
    return a.xLeft == b.xLeft && a.xRight == b.xRight && a.yBottom == b.yBottom && a.yTop == b.yTop;
}

void toolTip(HostWindow host, const RECTL* area, const char* text) {
    Fl_Window* w = host ? asTopLevel(host)->toolkitWindow() : nullptr;
    if (!text || !area || !w) {
        if (tipOwner) Fl_Tooltip::enter_area(tipOwner, 0, 0, 0, 0, nullptr);
        tipOwner = nullptr;
        return;
    }
    if (w == tipOwner && sameRect(*area, tipArea)) {
        copyTip(text);
        refitShownTip();
        return;
    }
    tipCurrent ^= 1;
    copyTip(text);
    tipOwner = w;
    tipArea = *area;
    // The toolkit takes the area in the window's coordinates, y down.
    int x = area->xLeft - w->x();
    int y = static_cast<int>(screenHeight() - area->yTop) - w->y();
    Fl_Tooltip::enter_area(w, x, y, area->xRight - area->xLeft, area->yTop - area->yBottom, tipText[tipCurrent]);
}

}  // namespace

bool toolTipAwaited() { return tipOwner != nullptr; }

void fillToolTipSlots(Driver& drv) {
    Fl_Tooltip::enable(1);
    Fl_Tooltip::delay(0.5f);
    // The size of the dialogs' text at the display's resolution.
    Fl_Tooltip::size(static_cast<Fl_Fontsize>(std::max<LONG>(8, 12 * displayDpi() / 96)));
    drv.toolTip = toolTip;
}

}  // namespace pm::x11
