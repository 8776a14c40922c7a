// Window records: creating and destroying windows (standard frame windows with their client
// too), subclassing, the window words, the window text and the class name.
#include <algorithm>
#include <cstring>
#include <memory>

#include "pm/win/win_desktop.h"
#include "pm/win/win_internal.h"

using namespace pm;

// Builds a window record from its class, exchanges it for a handle and links it into its parent's
// z-order before WM_CREATE is sent, so the window procedure can already use the tree. Destruction
// tells a window first, then destroys its children, and only then removes its timers, list entry,
// host and record. A message can run code that destroys windows, so destroyTree and
// WinSetWindowText fetch the record again by handle after sending one. The other functions read or
// change single fields of the record.
HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
                     HWND owner, HWND insertBehind, ULONG id, PVOID ctlData, PVOID presParams) {
    if (!currentQueue()) return 0;
    if (parent != HWND_DESKTOP && !window(parent)) return 0;
    WindowClass cls;
    if (!findWindowClass(className, &cls)) return 0;
    auto rec = std::make_unique<Window>();
    rec->className = cls.name;
    rec->classStyle = cls.style;
    rec->proc = cls.proc;
    // The class's extra bytes are rounded up to units of four, with one word for each: 5 bytes
    // give two words, and 0 still gives one. The pointer functions keep a whole pointer in one
    // such word.
    rec->words.assign(std::max<ULONG>(1, (cls.cbWindowData + 3) / 4), 0);
    rec->id = static_cast<USHORT>(id);
    rec->parent = parent;
    rec->owner = owner == HWND_DESKTOP ? 0 : owner;
    // The window starts hidden and is shown at the end, once WM_CREATE has accepted it.
    rec->style = style & ~WS_VISIBLE;
    rec->text = text ? text : "";
    rec->x = x;
    rec->y = y;
    rec->cx = std::max<LONG>(cx, 0);
    rec->cy = std::max<LONG>(cy, 0);
    rec->queue = currentQueue();
    if (parent == HWND_DESKTOP) rec->surface.resize(rec->cx, rec->cy);
    HWND h = allocWindow(std::move(rec));
    if (!h) return 0;
    Window* w = window(h);
    if (std::vector<HWND>* list = siblingList(w)) insertInZOrder(*list, h, insertBehind ? insertBehind : HWND_TOP);
    // A nonzero answer refuses the window. It is already linked and has a handle, so it goes
    // through the normal destruction and also receives WM_DESTROY.
    if (WinSendMsg(h, WM_CREATE, MPFROMP(ctlData), MPFROMP(presParams))) {
        WinDestroyWindow(h);
        return 0;
    }
    if (style & WS_VISIBLE) WinShowWindow(h, TRUE);
    return h;
}

HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, PCSZ clientClass, PCSZ title,
                        ULONG clientStyle, HMODULE, ULONG id, HWND* client) {
    ULONG fcf = createFlags ? *createFlags : 0;
    // The frame stays hidden and empty while its flags, borders and client are set up; the
    // caller's WS_VISIBLE is honoured last.
    HWND frame = WinCreateWindow(parent, WC_FRAME, title, frameStyle & ~WS_VISIBLE, 0, 0, 0, 0, 0, HWND_TOP, id,
                                 nullptr, nullptr);
    if (!frame) return 0;
    Window* f = window(frame);
    // These fields are set after WinCreateWindow returns, so the frame's WM_CREATE handling runs
    // before they have their values.
    f->isFrame = true;
    f->frameFlags = fcf;
    // A size border wins over the others; without it a dialog border is 3 wide and a plain one 1,
    // and 3 applies when both flags are given.
    if (fcf & FCF_SIZEBORDER) {
        f->borderX = WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
        f->borderY = WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    } else if (fcf & (FCF_BORDER | FCF_DLGBORDER)) {
        f->borderX = f->borderY = (fcf & FCF_DLGBORDER) ? 3 : 1;
    }
    HWND c = 0;
    if (clientClass && *clientClass) {
        // The client goes to the bottom of the frame's children. If it can't be created, the frame
        // is still returned and *client becomes 0.
        c = WinCreateWindow(frame, clientClass, nullptr, clientStyle | WS_VISIBLE, 0, 0, 0, 0, frame, HWND_BOTTOM,
                            FID_CLIENT, nullptr, nullptr);
    }
    if (client) *client = c;
    if (frameStyle & WS_VISIBLE) WinShowWindow(frame, TRUE);
    return frame;
}

namespace {
void destroyTree(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w || w->destroying) return;
    // Set before any message goes out, so a WM_DESTROY handler that destroys the same window again
    // is turned away.
    w->destroying = true;
    toolTipWindowGone(hwnd);
    WinSendMsg(hwnd, WM_DESTROY, 0, 0);
    w = window(hwnd);
    if (!w) return;
    // A copy, because each child takes itself out of w->children as it goes.
    std::vector<HWND> kids = w->children;
    for (HWND c : kids) destroyTree(c);
    w = window(hwnd);
    if (!w) return;
    if (w->queue) {
        // The timer list belongs to the queue, not the window, so its lock is held while this
        // window's entries are removed; otherwise they would outlive the handle.
        std::lock_guard<std::mutex> g(w->queue->lock);
        auto& t = w->queue->timers;
        t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& tm) { return tm.hwnd == hwnd; }), t.end());
    }
    // Has to come before freeWindow, since siblingList reads the parent from the record.
    if (std::vector<HWND>* list = siblingList(w)) list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
    if (w->host) {
        driver().destroyTopLevel(w->host);
        noteMemoryToGiveBack();
    }
    freeWindow(hwnd);
}
}  // namespace

BOOL WinDestroyWindow(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w || w->destroying) return FALSE;
    // Parent, area and visibility are saved now because destroyTree frees the record. The area is
    // in the parent's coordinates, ready for invalidating the parent afterwards.
    HWND parent = w->parent;
    RECTL area{w->x, w->y, w->x + w->cx, w->y + w->cy};
    bool wasVisible = reallyVisible(w);
    destroyTree(hwnd);
    if (wasVisible && parent != HWND_DESKTOP)
        if (Window* p = window(parent)) invalidateArea(p, area);
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd) { return window(hwnd) || isForeign(hwnd) ? TRUE : FALSE; }

PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc) {
    Window* w = window(hwnd);
    if (!w || !proc) return nullptr;
    // A window without a procedure reports WinDefWindowProc, so the new procedure has one to pass
    // messages on to and null is left to mean failure.
    PFNWP old = w->proc ? w->proc : WinDefWindowProc;
    w->proc = proc;
    return old;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
    Window* w = window(hwnd);
    if (!w) return 0;
    if (index == QWL_STYLE) return w->style;
    // The index is a byte offset: 0 to 3 reach words[0], and 4 to 7 reach words[1].
    if (index < 0 || static_cast<size_t>(index / 4) >= w->words.size()) return 0;
    return static_cast<ULONG>(w->words[index / 4]);
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    if (index == QWL_STYLE) {
        // Only the field changes: nothing is repainted, and changing WS_VISIBLE this way doesn't
        // go through WinShowWindow.
        w->style = value;
        return TRUE;
    }
    if (index < 0 || static_cast<size_t>(index / 4) >= w->words.size()) return FALSE;
    w->words[index / 4] = value;
    return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
    Window* w = window(hwnd);
    if (!w || index < 0 || static_cast<size_t>(index / 4) >= w->words.size()) return nullptr;
    return reinterpret_cast<PVOID>(w->words[index / 4]);
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
    Window* w = window(hwnd);
    if (!w || index < 0 || static_cast<size_t>(index / 4) >= w->words.size()) return FALSE;
    w->words[index / 4] = reinterpret_cast<uintptr_t>(p);
    return TRUE;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
    Window* w = window(hwnd);
    if (!w) return 0;
    if (index == QWS_ID) return w->id;
    // Other indexes give the low 16 bits of the word at that offset.
    return static_cast<USHORT>(WinQueryWindowULong(hwnd, index));
}

LONG WinQueryWindowText(HWND hwnd, LONG cch, PSZ buf) {
    Window* w = window(hwnd);
    if (!w || !buf || cch <= 0) return 0;
    // One byte is kept for the terminator: "Hello" with cch 4 gives "Hel" and returns 3.
    LONG n = std::min<LONG>(static_cast<LONG>(w->text.size()), cch - 1);
    std::memcpy(buf, w->text.data(), static_cast<size_t>(n));
    buf[n] = 0;
    return n;
}

LONG WinQueryWindowTextLength(HWND hwnd) {
    Window* w = window(hwnd);
    return w ? static_cast<LONG>(w->text.size()) : 0;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ text) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // The window procedure is asked first. A nonzero answer means it has dealt with the text, and
    // then the record, the host's title and the repaint are left alone here.
    if (WinSendMsg(hwnd, WM_SETWINDOWPARAMS, MPFROMP(text ? text : ""), 0)) return TRUE;
    if (!(w = window(hwnd))) return FALSE;
    w->text = text ? text : "";
    if (w->host) driver().setTitle(w->host, w->text.c_str());
    invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
    return TRUE;
}

LONG WinQueryClassName(HWND hwnd, LONG cch, PSZ buf) {
    Window* w = window(hwnd);
    if (!w || !buf || cch <= 0) return 0;
    LONG n = std::min<LONG>(static_cast<LONG>(w->className.size()), cch - 1);
    std::memcpy(buf, w->className.data(), static_cast<size_t>(n));
    buf[n] = 0;
    return n;
}

