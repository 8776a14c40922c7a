// Copying the core's surfaces into X windows.
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <X11/Xutil.h>

#include <algorithm>

#include "pm/x11_internal.h"

namespace pm::x11 {

// Copies a rectangle of a surface to an X window, after clipping it to the surface; if nothing is
// left, nothing is sent. When the visual has red and blue where the surface has them, the pixel
// memory goes to XPutImage without conversion; otherwise fl_draw_image asks for the pixels as
// three bytes each.
void uploadSurface(::Window xw, Fl_Window* host, const Surface& s, const RECTL& r) {
    if (s.width <= 0 || s.height <= 0) return;
    LONG l = std::max<LONG>(r.xLeft, 0), rr = std::min<LONG>(r.xRight, s.width);
    LONG b = std::max<LONG>(r.yBottom, 0), t = std::min<LONG>(r.yTop, s.height);
    if (l >= rr || b >= t) return;
    if (fl_visual->depth >= 24 && fl_visual->visual->red_mask == 0xFF0000 && fl_visual->visual->blue_mask == 0xFF) {
        // Our pixels are already 0x00RRGGBB words: hand them over as they are.
        XImage* img = XCreateImage(fl_display, fl_visual->visual, static_cast<unsigned>(fl_visual->depth), ZPixmap, 0,
                                   reinterpret_cast<char*>(const_cast<uint32_t*>(s.pixels.data())),
                                   static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), 32, s.width * 4);
        if (!img) return;
        GC gc = XCreateGC(fl_display, xw, 0, nullptr);
        // Rectangles count y from the bottom, pixel rows from the top: with height 100 and a
        // rectangle from 20 to 50, copying starts at row 50 and takes 30 rows.
        int top = static_cast<int>(s.height - t);
        XPutImage(fl_display, xw, gc, img, l, top, l, top, static_cast<unsigned>(rr - l), static_cast<unsigned>(t - b));
        XFreeGC(fl_display, gc);
        // XDestroyImage frees the data pointer along with the image, so it must be cleared first.
        img->data = nullptr;  // the pixels are ours
        XDestroyImage(img);
    } else {
        host->make_current();
        struct Src {
            const Surface* s;
        } src{&s};
        fl_draw_image(
            [](void* v, int x, int y, int w, uchar* buf) {
                const Surface* su = static_cast<Src*>(v)->s;
                const uint32_t* row = su->pixels.data() + static_cast<size_t>(y) * su->width + x;
                for (int i = 0; i < w; ++i) {
                    // The word 0x00112233 becomes the bytes 11, 22, 33 in hex.
                    buf[3 * i] = static_cast<uchar>(row[i] >> 16);
                    buf[3 * i + 1] = static_cast<uchar>(row[i] >> 8);
                    buf[3 * i + 2] = static_cast<uchar>(row[i]);
                }
            },
            &src, l, static_cast<int>(s.height - t), rr - l, t - b, 3);
    }
    XFlush(fl_display);
}

}  // namespace pm::x11
