// Copying the core's surfaces into X windows. Each window keeps one graphics context. When the
// X server runs on this machine the pixels go through a shared memory segment (MIT-SHM): an
// upload is then a request of a few bytes instead of the whole rectangle over the socket. A
// server that cannot attach our segments (a remote one) gets the pixels over the socket.
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "pm/drivers/x11/x11_internal.h"

namespace pm::x11 {
namespace {

struct Upload {
    GC gc = nullptr;
    XImage* image = nullptr;  // a shared image the size of the surface, or null
    XShmSegmentInfo shm{};
};

std::unordered_map<::Window, Upload> uploads;
enum class Shm { unknown, usable, unusable } shmState = Shm::unknown;

bool attachFailed = false;
int noteAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

void dropImage(Upload& u) {
    if (!u.image) return;
    XShmDetach(fl_display, &u.shm);
    u.image->data = nullptr;
    XDestroyImage(u.image);
    // Marked for removal when it was made: the segment goes once the server has let go too.
    shmdt(u.shm.shmaddr);
    u.image = nullptr;
    u.shm = XShmSegmentInfo{};
}

// A shared image as large as the surface; false when shared memory cannot be used.
bool sharedImage(Upload& u, int width, int height) {
    if (shmState == Shm::unusable) return false;
    if (u.image && u.image->width == width && u.image->height == height) return true;
    dropImage(u);
    if (shmState == Shm::unknown) shmState = XShmQueryExtension(fl_display) ? Shm::usable : Shm::unusable;
    if (shmState == Shm::unusable) return false;
    XImage* img = XShmCreateImage(fl_display, fl_visual->visual, static_cast<unsigned>(fl_visual->depth), ZPixmap,
                                  nullptr, &u.shm, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!img) return false;
    int id = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(height), IPC_CREAT | 0600);
    if (id < 0) {
        XDestroyImage(img);
        return false;
    }
    void* addr = shmat(id, nullptr, 0);
    shmctl(id, IPC_RMID, nullptr);
    if (addr == reinterpret_cast<void*>(-1)) {
        XDestroyImage(img);
        return false;
    }
    u.shm.shmid = id;
    u.shm.shmaddr = img->data = static_cast<char*>(addr);
    u.shm.readOnly = True;
    // The one round trip of a segment: a server elsewhere refuses the attach with an error.
    attachFailed = false;
    auto old = XSetErrorHandler(noteAttachError);
    XShmAttach(fl_display, &u.shm);
    XSync(fl_display, False);
    XSetErrorHandler(old);
    u.image = img;
    if (attachFailed) {
        u.image->data = nullptr;
        XDestroyImage(u.image);
        shmdt(addr);
        u.image = nullptr;
        u.shm = XShmSegmentInfo{};
        shmState = Shm::unusable;
        return false;
    }
    return true;
}

}  // namespace

void releaseUploads(::Window xw) {
    auto it = uploads.find(xw);
    if (it == uploads.end()) return;
    dropImage(it->second);
    if (it->second.gc) XFreeGC(fl_display, it->second.gc);
    uploads.erase(it);
}

void uploadSurface(::Window xw, Fl_Window* host, const Surface& s, const RECTL& r) {
    if (s.width <= 0 || s.height <= 0) return;
    LONG l = std::max<LONG>(r.xLeft, 0), rr = std::min<LONG>(r.xRight, s.width);
    LONG b = std::max<LONG>(r.yBottom, 0), t = std::min<LONG>(r.yTop, s.height);
    if (l >= rr || b >= t) return;
    int top = static_cast<int>(s.height - t);
    unsigned cw = static_cast<unsigned>(rr - l), ch = static_cast<unsigned>(t - b);
    if (fl_visual->depth >= 24 && fl_visual->visual->red_mask == 0xFF0000 && fl_visual->visual->blue_mask == 0xFF) {
        // Our pixels are already 0x00RRGGBB words: they are handed over as they are.
        Upload& u = uploads[xw];
        if (!u.gc) u.gc = XCreateGC(fl_display, xw, 0, nullptr);
        if (sharedImage(u, s.width, s.height)) {
            // The segment mirrors the surface: only the changed rows are copied into it. No
            // completion is waited for: the server may read a row we overwrite at that moment,
            // but only ever with newer pixels of the surface, which the next upload sends anyway.
            for (unsigned y = 0; y < ch; ++y) {
                size_t row = static_cast<size_t>(top) + y;
                std::memcpy(u.image->data + row * static_cast<size_t>(u.image->bytes_per_line) + static_cast<size_t>(l) * 4,
                            s.pixels.data() + row * static_cast<size_t>(s.width) + static_cast<size_t>(l), cw * 4);
            }
            XShmPutImage(fl_display, xw, u.gc, u.image, l, top, l, top, cw, ch, False);
        } else {
            XImage* img = XCreateImage(fl_display, fl_visual->visual, static_cast<unsigned>(fl_visual->depth), ZPixmap,
                                       0, reinterpret_cast<char*>(const_cast<uint32_t*>(s.pixels.data())),
                                       static_cast<unsigned>(s.width), static_cast<unsigned>(s.height), 32, s.width * 4);
            if (!img) return;
            XPutImage(fl_display, xw, u.gc, img, l, top, l, top, cw, ch);
            img->data = nullptr;  // the pixels are ours
            XDestroyImage(img);
        }
    } else {
        host->make_current();
        // The toolkit converts to the window's visual. It asks for the rows of the rectangle
        // counted from the rectangle's corner, not from the surface's.
        struct Src {
            const Surface* s;
            int left, top;
        } src{&s, static_cast<int>(l), top};
        fl_draw_image(
            [](void* v, int x, int y, int w, uchar* buf) {
                const Src* from = static_cast<Src*>(v);
                const Surface* su = from->s;
                const uint32_t* row = su->pixels.data() + static_cast<size_t>(from->top + y) * static_cast<size_t>(su->width) +
                                      static_cast<size_t>(from->left + x);
                for (int i = 0; i < w; ++i) {
                    buf[3 * i] = static_cast<uchar>(row[i] >> 16);
                    buf[3 * i + 1] = static_cast<uchar>(row[i] >> 8);
                    buf[3 * i + 2] = static_cast<uchar>(row[i]);
                }
            },
            &src, l, top, static_cast<int>(cw), static_cast<int>(ch), 3);
    }
    // Sent with the next flush: the window thread's wait flushes before it sleeps.
}

}  // namespace pm::x11
