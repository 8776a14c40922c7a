// What the X11 driver's widgets draw out of line: tab labels, the texts and round boxes of
// check boxes and radio buttons, and user buttons, which show the part of their dialog's
// surface that their owner painted.
#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "pm/drivers/x11/x11_dialog_window.h"
#include "pm/drivers/x11/x11_widgets.h"

namespace pm::x11 {

namespace {

void drawTabLabel(const Fl_Label* l, int X, int Y, int W, int H, Fl_Align align) {
    fl_font(l->font, l->size);
    fl_color(l->color);
    fl_draw(l->value, X, Y, W, H, align);
}
void measureTabLabel(const Fl_Label* l, int& W, int& H) {
    fl_font(l->font, l->size);
    W = 0;
    H = 0;
    fl_measure(l->value, W, H);
    // Beside the toolkit's 10 pels, as much more as an em of more than 11 pels asks.
    W += std::max(0, 14 * l->size / 11 - 14);
}

// 3 pels more at the 21 pels of a 192-dpi display, none at 96 dpi.
int boxTextGap(int size) { return std::max(0, (size - 11) / 3); }
void drawBoxLabel(const Fl_Label* l, int X, int Y, int W, int H, Fl_Align align) {
    const int gap = boxTextGap(l->size);
    fl_font(l->font, l->size);
    fl_color(l->color);
    fl_draw(l->value, X + gap, Y, std::max(W - gap, 0), H, align);
}
void measureBoxLabel(const Fl_Label* l, int& W, int& H) {
    fl_font(l->font, l->size);
    W = 0;
    H = 0;
    fl_measure(l->value, W, H);
    W += boxTextGap(l->size);
}

}  // namespace

void registerTabLabel() { Fl::set_labeltype(kTabLabel, drawTabLabel, measureTabLabel); }

// The toolkit's plain round box is four shaded arcs laid over each other, which come out as
// uneven blobs at the size of a 96-dpi radio button; its GTK-style round box is a filled circle
// and one outline, even at any size.
void registerRoundBox() { Fl::set_boxtype(FL_ROUND_DOWN_BOX, FL_GTK_ROUND_DOWN_BOX); }

void registerBoxLabel() { Fl::set_labeltype(kBoxLabel, drawBoxLabel, measureBoxLabel); }

void UserBox::draw() {
    const Surface* s = top_->surface_;
    if (!s || s->width <= 0 || s->height <= 0) return;
    int X = std::max(x(), 0), Y = std::max(y(), 0);
    int W = std::min(x() + w(), static_cast<int>(s->width)) - X, H = std::min(y() + h(), static_cast<int>(s->height)) - Y;
    if (W <= 0 || H <= 0) return;
    // Surface row 0 is the window's top row, as the toolkit counts. The toolkit asks for rows
    // of the image, counted from its own corner.
    struct Part {
        const Surface* s;
        int x, y;
    } part{s, X, Y};
    fl_draw_image(
        [](void* v, int px, int py, int pw, uchar* buf) {
            const Part* p = static_cast<const Part*>(v);
            const Surface* su = p->s;
            const uint32_t* row = su->pixels.data() + static_cast<size_t>(p->y + py) * su->width + p->x + px;
            for (int i = 0; i < pw; ++i) {
                buf[3 * i] = static_cast<uchar>(row[i] >> 16);
                buf[3 * i + 1] = static_cast<uchar>(row[i] >> 8);
                buf[3 * i + 2] = static_cast<uchar>(row[i]);
            }
        },
        &part, X, Y, W, H, 3);
}

}  // namespace pm::x11
