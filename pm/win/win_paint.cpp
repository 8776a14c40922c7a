// Painting: invalid areas (also those other threads ask for, carried out on the window thread),
// WM_PAINT in order, presentation spaces on a window's part of its top-level surface, and the
// changed parts of the surfaces flushed to the screen.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "pm/gpi/font.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win_internal.h"

namespace pm {

namespace {
// Windows that another thread asked to be invalidated, not yet taken in by the window thread.
std::atomic<int> pendingInvalidations{0};

// The first window (parents before children, top-levels in z-order) that needs painting.
HWND findInvalid(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w || !(w->style & WS_VISIBLE)) return 0;
    if (w->invalid) return hwnd;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (HWND f = findInvalid(*it)) return f;
    return 0;
}
}  // namespace

void dropPendingInvalidation(Window& w) {
    if (w.pendingInvalidate.exchange(false)) --pendingInvalidations;
}

void invalidateArea(Window* w, RECTL r) {
    r = rectIntersect(r, RECTL{0, 0, w->cx, w->cy});
    if (rectEmpty(r)) return;
    w->invalidRect = w->invalid ? rectUnion(w->invalidRect, r) : r;
    w->invalid = true;
    // The parent's painting covers its children, so they paint again on top of it.
    for (HWND c : w->children) {
        Window* cw = window(c);
        if (!cw || !(cw->style & WS_VISIBLE)) continue;
        invalidateArea(cw, RECTL{r.xLeft - cw->x, r.yBottom - cw->y, r.xRight - cw->x, r.yTop - cw->y});
    }
}

void markDirty(Window* top, RECTL r) {
    r = rectIntersect(r, RECTL{0, 0, top->cx, top->cy});
    if (rectEmpty(r)) return;
    if (!top->dirty) top->dirtyRects.clear();
    top->dirty = true;
    // A rectangle that meets one already kept grows into it (and may then meet another).
    auto meets = [](const RECTL& a, const RECTL& b) {
        return a.xLeft <= b.xRight && b.xLeft <= a.xRight && a.yBottom <= b.yTop && b.yBottom <= a.yTop;
    };
    for (size_t i = 0; i < top->dirtyRects.size();) {
        if (meets(top->dirtyRects[i], r)) {
            r = rectUnion(r, top->dirtyRects[i]);
            top->dirtyRects.erase(top->dirtyRects.begin() + static_cast<long>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    top->dirtyRects.push_back(r);
    // Past a few, one rectangle around them all costs less than many small copies.
    constexpr size_t kMaxDirtyRects = 4;
    if (top->dirtyRects.size() > kMaxDirtyRects) {
        RECTL all = top->dirtyRects[0];
        for (const RECTL& d : top->dirtyRects) all = rectUnion(all, d);
        top->dirtyRects.assign(1, all);
    }
}

// Turns invalidations requested by other threads into real ones, on the window thread.
void takePendingInvalidations(Queue* q) {
    if (pendingInvalidations.load() == 0) return;
    std::vector<HWND> all = windowsWithPendingInvalidation(q);
    for (HWND h : all) {
        Window* w = window(h);
        if (!w || !w->pendingInvalidate.exchange(false)) continue;
        --pendingInvalidations;
        invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
    }
}

HWND nextToPaint(Queue* q) {
    for (HWND top : desktopChildren()) {
        Window* w = window(top);
        if (!w || w->queue != q) continue;
        if (HWND f = findInvalid(top)) return f;
    }
    return 0;
}

void flushTopLevels(Queue* q) {
    for (HWND top : desktopChildren()) {
        Window* w = window(top);
        if (!w || w->queue != q || !w->dirty) continue;
        w->dirty = false;
        if (w->host && w->hostShown)
            for (const RECTL& r : w->dirtyRects) driver().flush(w->host, w->surface, r);
        w->dirtyRects.clear();
    }
}

}  // namespace pm

using namespace pm;

namespace {
// Whether the queue runs a timer of a quarter second or less. Its next tick then carries out
// what other threads invalidated meanwhile: the window thread wakes once for the tick and the
// paints together, and the panes that threads invalidate at unaligned moments go to the screen
// in one flush, instead of one wakeup and one upload each.
constexpr ULONG kCoalescePeriodMs = 250;
bool tickDueSoon(Queue* q) {
    std::lock_guard<std::mutex> g(q->lock);
    return std::any_of(q->timers.begin(), q->timers.end(), [](const Timer& t) { return t.period <= kCoalescePeriodMs; });
}
}  // namespace

BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL) {
    Queue* owner = nullptr;
    bool mine = false;
    bool alive = withWindowLocked(hwnd, [&](Window& w) {
        owner = w.queue;
        mine = owner && owner == currentQueue();
        // Another thread: the window thread does the work at its next look at the queue.
        if (!mine && !w.pendingInvalidate.exchange(true)) ++pendingInvalidations;
    });
    if (!alive) return FALSE;
    if (!mine) {
        if (owner && !tickDueSoon(owner)) {
            if (owner->usesDriver) driver().wake();
            owner->cv.notify_one();
        }
        return TRUE;
    }
    Window* w = window(hwnd);
    invalidateArea(w, rect ? *rect : RECTL{0, 0, w->cx, w->cy});
    return TRUE;
}

ULONG WinInvalidateWindows(const HWND* windows, ULONG count) {
    ULONG alive = 0;
    std::vector<Queue*> toWake;
    for (ULONG i = 0; windows && i < count; ++i) {
        Queue* owner = nullptr;
        bool mine = false;
        if (!withWindowLocked(windows[i], [&](Window& w) {
                owner = w.queue;
                mine = owner && owner == currentQueue();
                if (!mine && !w.pendingInvalidate.exchange(true)) ++pendingInvalidations;
            }))
            continue;
        ++alive;
        if (mine) {
            Window* w = window(windows[i]);
            invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
        } else if (owner && std::find(toWake.begin(), toWake.end(), owner) == toWake.end()) {
            toWake.push_back(owner);
        }
    }
    // Only once every window is marked: a thread woken by the first would otherwise paint it
    // alone, and come back for the others.
    for (Queue* q : toWake) {
        if (tickDueSoon(q)) continue;
        if (q->usesDriver) driver().wake();
        q->cv.notify_one();
    }
    return alive;
}

BOOL WinValidateRect(HWND hwnd, const RECTL*, BOOL) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    w->invalid = false;
    return TRUE;
}

BOOL WinUpdateWindow(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    while (HWND p = findInvalid(hwnd)) {
        QMSG m;
        m.hwnd = p;
        m.msg = WM_PAINT;
        WinDispatchMsg(0, &m);
    }
    if (currentQueue()) flushTopLevels(currentQueue());
    return TRUE;
}

namespace {
struct PaintRecord {
    HWND top;
    RECTL clip;  // surface coordinates
};
std::unordered_map<HPS, PaintRecord>& paintRecords() {
    static std::unordered_map<HPS, PaintRecord> r;
    return r;
}

// The part of a window that can be drawn on, in its top-level's surface coordinates.
bool windowSurfaceArea(HWND hwnd, HWND* top, POINTL* origin, RECTL* area) {
    Window* w = window(hwnd);
    if (!w) return false;
    *top = topLevelOf(hwnd);
    Window* t = window(*top);
    if (!t) return false;
    POINTL o{0, 0};
    RECTL clip{0, 0, w->cx, w->cy};
    for (Window* c = w; c && c != t; c = window(c->parent)) {
        clip.xLeft += c->x;
        clip.xRight += c->x;
        clip.yBottom += c->y;
        clip.yTop += c->y;
        o.x += c->x;
        o.y += c->y;
        Window* p = window(c->parent);
        if (p) clip = rectIntersect(clip, RECTL{0, 0, p->cx, p->cy});
    }
    *origin = o;
    *area = rectIntersect(clip, RECTL{0, 0, t->cx, t->cy});
    return true;
}

HPS windowPS(HWND hwnd, const RECTL* limit, RECTL* used) {
    HWND top;
    POINTL origin;
    RECTL area;
    if (!windowSurfaceArea(hwnd, &top, &origin, &area)) return 0;
    if (limit)
        area = rectIntersect(area, RECTL{limit->xLeft + origin.x, limit->yBottom + origin.y, limit->xRight + origin.x,
                                         limit->yTop + origin.y});
    Window* t = window(top);
    if (t->surface.width != t->cx || t->surface.height != t->cy) t->surface.resize(t->cx, t->cy);
    HPS hps = createSurfacePS(&t->surface, origin, area);
    // The window's font presentation parameter (its own or inherited) is the PS's font.
    char font[256];
    ULONG n = WinQueryPresParam(hwnd, PP_FONTNAMESIZE, 0, nullptr, sizeof font - 1, font, 0);
    if (n) {
        font[n] = 0;
        setPSFontFromPresParam(hps, font);
    }
    paintRecords()[hps] = PaintRecord{top, area};
    if (used) *used = RECTL{area.xLeft - origin.x, area.yBottom - origin.y, area.xRight - origin.x, area.yTop - origin.y};
    return hps;
}

BOOL releaseWindowPS(HPS hps) {
    auto it = paintRecords().find(hps);
    if (it == paintRecords().end()) return FALSE;
    if (Window* t = window(it->second.top)) markDirty(t, it->second.clip);
    paintRecords().erase(it);
    destroySurfacePS(hps);
    return TRUE;
}
}  // namespace

HPS WinBeginPaint(HWND hwnd, HPS, RECTL* update) {
    Window* w = window(hwnd);
    if (!w) return 0;
    RECTL inv = w->invalid ? w->invalidRect : RECTL{0, 0, w->cx, w->cy};
    w->invalid = false;
    RECTL used;
    HPS hps = windowPS(hwnd, &inv, &used);
    if (update) *update = used;
    return hps;
}

BOOL WinEndPaint(HPS hps) { return releaseWindowPS(hps); }

HPS WinGetPS(HWND hwnd) { return windowPS(hwnd, nullptr, nullptr); }

BOOL WinReleasePS(HPS hps) { return releaseWindowPS(hps); }
