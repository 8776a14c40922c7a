// Xlib's spare event records. Every event read from a connection is kept in a record of the
// connection's queue; a handled event's record goes onto a list of spares and is never freed
// while the connection is open. A burst (hundreds of windows mapped at once, each event read
// in while a reply is awaited) leaves thousands of them, megabytes that then stay. This frees
// the spares; Xlib makes new records when it needs them.
// Declared in x11_internal.h, which is not included: Xlib's internal header defines types and
// macros (BOOL, min, max) that clash with the platform layer's and the standard library's.
#include <X11/Xlibint.h>

namespace pm::x11 {

void releaseSpareEvents(Display* dpy) {
    if (!dpy) return;
    LockDisplay(dpy);
    _XQEvent* spare = dpy->qfree;
    dpy->qfree = nullptr;
    UnlockDisplay(dpy);
    while (spare) {
        _XQEvent* next = spare->next;
        Xfree(spare);
        spare = next;
    }
}

}  // namespace pm::x11
