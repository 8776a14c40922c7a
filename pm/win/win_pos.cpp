// Positions: moving, sizing, showing, hiding and restacking windows (WinSetWindowPos), the
// host window of a top-level following its record, and coordinates between windows.
#include <algorithm>

#include "pm/win/win_desktop.h"
#include "pm/win/win_internal.h"

namespace pm {

namespace {

// Applies position, size, stacking and visibility changes to window records and carries them to
// the screen. WinShowWindow and WinSetMultWindowPos both go through WinSetWindowPos, which changes
// the record first, then updates the host window of a top-level or the parent's area around a
// child, and sends its messages last. For a top-level, updateHost creates the host window on
// demand and brings its size limits, place and visibility into line with the record. The query
// functions read the records back, or ask the driver about the desktop.
void updateHost(Window* w) {
    if (w->parent != HWND_DESKTOP) return;
    // A visible window with an empty area stays hidden on the host; the call that gives it a size
    // shows it.
    bool wantShown = (w->style & WS_VISIBLE) && w->cx > 0 && w->cy > 0;
    if (!w->host) {
        TopLevelInfo info;
        info.hwnd = w->hwnd;
        info.title = w->text;
        info.decorated = w->isFrame && (w->frameFlags & FCF_TITLEBAR);
        info.taskList = w->isFrame && (w->frameFlags & FCF_TASKLIST);
        info.dialog = w->isDialog;
        info.owned = w->owner != 0;
        info.desktopRole = w->desktopRole;
        if (Window* o = window(topLevelOf(w->owner))) info.owner = o->host;
        w->host = driver().createTopLevel(info);
    }
    if (!w->host) return;
    if (w->isFrame && (w->frameFlags & FCF_SIZEBORDER)) {
        // The window manager may size the frame as dragging its border does: within the
        // frame's own tracking limits, which its procedure (perhaps a subclass) gives.
        TRACKINFO ti{};
        HWND self = w->hwnd;
        BOOL ok = LONGFROMMR(WinSendMsg(self, WM_QUERYTRACKINFO, MPFROMLONG(static_cast<long>(TF_RIGHT | TF_BOTTOM)),
                                        MPFROMP(&ti))) != 0;
        // The frame's procedure has just run and may have destroyed the window, so the record is
        // looked up again by handle.
        w = window(self);
        if (!w || !w->host) return;
        if (ok) {
            // A maximum of 32767 or more is passed on as 0, while 800 stays 800.
            LONG maxCx = ti.ptlMaxTrackSize.x >= 32767 ? 0 : ti.ptlMaxTrackSize.x;
            LONG maxCy = ti.ptlMaxTrackSize.y >= 32767 ? 0 : ti.ptlMaxTrackSize.y;
            driver().setSizeLimits(w->host, ti.ptlMinTrackSize.x, ti.ptlMinTrackSize.y, maxCx, maxCy);
        }
    }
    if (w->cx > 0 && w->cy > 0) driver().placeTopLevel(w->host, w->x, w->y, w->cx, w->cy);
    // hostShown remembers what the driver was last told, so moving a window that is already shown
    // does not show it again.
    if (wantShown != w->hostShown) {
        driver().showTopLevel(w->host, wantShown);
        w->hostShown = wantShown;
    }
}

}  // namespace

}  // namespace pm

using namespace pm;

BOOL WinShowWindow(HWND hwnd, BOOL show) {
    // Without SWP_MOVE, SWP_SIZE or SWP_ZORDER the zeros are ignored, so only the visibility
    // changes.
    return WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, show ? SWP_SHOW : SWP_HIDE);
}

BOOL WinIsWindowVisible(HWND hwnd) {
    Window* w = window(hwnd);
    return w && reallyVisible(w) ? TRUE : FALSE;
}

BOOL WinSetWindowPos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl) {
    // Another program's window can only be restacked.
    if (isForeign(hwnd)) return (fl & SWP_ZORDER) && restackHost(hostIdOfHandle(hwnd), behind ? behind : HWND_TOP);
    Window* w = window(hwnd);
    if (!w) return FALSE;
    // The old rectangle and visibility are taken before the record changes; the repaint of the
    // parent, WM_SIZE and WM_SHOW depend on them.
    LONG oldX = w->x, oldY = w->y, oldCx = w->cx, oldCy = w->cy;
    bool wasVisible = reallyVisible(w);
    bool changed = false;
    if (fl & SWP_MOVE) {
        changed |= (x != w->x || y != w->y);
        w->x = x;
        w->y = y;
    }
    bool sized = false;
    if (fl & SWP_SIZE) {
        // Negative sizes become 0, and the clamped values are also the ones that WM_SIZE reports.
        cx = std::max<LONG>(cx, 0);
        cy = std::max<LONG>(cy, 0);
        sized = (cx != w->cx || cy != w->cy);
        changed |= sized;
        w->cx = cx;
        w->cy = cy;
        if (w->parent == HWND_DESKTOP) {
            w->chosenCx = cx;
            w->chosenCy = cy;
        }
    }
    bool zChanged = false;
    if (fl & SWP_ZORDER) {
        if (std::vector<HWND>* list = siblingList(w)) {
            // Comparing with a copy keeps zChanged false when the window already stood in the
            // requested place, which spares a repaint.
            std::vector<HWND> before = *list;
            insertInZOrder(*list, hwnd, behind ? behind : HWND_TOP);
            zChanged = before != *list;
        }
    }
    if (fl & SWP_SHOW) w->style |= WS_VISIBLE;
    // Applied after SWP_SHOW, so hiding wins when both flags are given.
    if (fl & SWP_HIDE) w->style &= ~WS_VISIBLE;
    bool nowVisible = reallyVisible(w);

    if (w->parent == HWND_DESKTOP) {
        if (sized) w->surface.resize(w->cx, w->cy);
        // A missing host window is created here even on a call that only restacks, because the
        // next step needs one.
        if (changed || (fl & (SWP_SHOW | SWP_HIDE)) || !w->host) updateHost(w);
        if ((fl & SWP_ZORDER) && w->host) restackTopLevel(w, behind ? behind : HWND_TOP);
    } else if (Window* p = window(w->parent)) {
        // Restacked too: what lies over the window now paints after it.
        if (wasVisible && (changed || !nowVisible || zChanged))
            invalidateArea(p, RECTL{oldX, oldY, oldX + oldCx, oldY + oldCy});
        if (changed || (fl & (SWP_SHOW | SWP_HIDE))) childWindowPlaced(hwnd);
        // Placing the child may have ended it. Its new position was already applied, so the call
        // still succeeds, but nothing more is painted or sent.
        if (!(w = window(hwnd))) return TRUE;
    }
    if (nowVisible && (changed || !wasVisible || (zChanged && w->parent != HWND_DESKTOP))) invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
    // A frame given a size lays itself out again even when the size is the same, so that a
    // changed border takes effect.
    if ((fl & SWP_SIZE) && !sized && w->isFrame) WinSendMsg(hwnd, WM_UPDATEFRAME, 0, 0);
    // From here on only local values are used, as the procedure may destroy the window while
    // handling the message.
    if (sized) WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(static_cast<USHORT>(oldCx), static_cast<USHORT>(oldCy)),
                          MPFROM2SHORT(static_cast<USHORT>(cx), static_cast<USHORT>(cy)));
    if (wasVisible != nowVisible) WinSendMsg(hwnd, WM_SHOW, MPFROMLONG(nowVisible), 0);
    return TRUE;
}

BOOL WinSetMultWindowPos(HAB, const SWP* swps, ULONG count) {
    if (count && !swps) return FALSE;
    BOOL ok = TRUE;
    for (ULONG i = 0; i < count; ++i) {
        const SWP& s = swps[i];
        // A failing entry does not stop the later ones or undo the earlier ones; it only turns the
        // result to FALSE.
        if (!WinSetWindowPos(s.hwnd, s.hwndInsertBehind, s.x, s.y, s.cx, s.cy, s.fl)) ok = FALSE;
    }
    return ok;
}

BOOL WinQueryWindowPos(HWND hwnd, SWP* swp) {
    if (!swp) return FALSE;
    if (hwnd == HWND_DESKTOP) {
        *swp = SWP{};
        driver().desktopSize(&swp->cx, &swp->cy);
        swp->hwnd = HWND_DESKTOP;
        swp->fl = SWP_SHOW;
        return TRUE;
    }
    if (isForeign(hwnd)) return foreignWindowPos(hwnd, swp) ? TRUE : FALSE;
    Window* w = window(hwnd);
    if (!w) return FALSE;
    *swp = SWP{};
    swp->x = w->x;
    swp->y = w->y;
    swp->cx = w->cx;
    swp->cy = w->cy;
    swp->hwnd = hwnd;
    // This reports the window's own WS_VISIBLE bit, whereas WinIsWindowVisible asks reallyVisible.
    swp->fl = (w->style & WS_VISIBLE) ? SWP_SHOW : SWP_HIDE;
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect) {
    if (!rect) return FALSE;
    if (hwnd == HWND_DESKTOP) {
        LONG cx = 0, cy = 0;
        driver().desktopSize(&cx, &cy);
        *rect = RECTL{0, 0, cx, cy};
        return TRUE;
    }
    Window* w = window(hwnd);
    if (!w) return FALSE;
    *rect = RECTL{0, 0, w->cx, w->cy};
    return TRUE;
}

BOOL WinMapWindowPoints(HWND from, HWND to, POINTL* points, LONG count) {
    if (count < 0 || (count && !points)) return FALSE;
    // Both handles are checked before the loop, so a failed call leaves the points untouched.
    if ((from != HWND_DESKTOP && !window(from)) || (to != HWND_DESKTOP && !window(to))) return FALSE;
    POINTL a = from == HWND_DESKTOP ? POINTL{} : desktopOrigin(from);
    POINTL b = to == HWND_DESKTOP ? POINTL{} : desktopOrigin(to);
    for (LONG i = 0; i < count; ++i) {
        // With origins at x 100 (from) and x 30 (to), a point at x 5 becomes 5 + 100 - 30 = 75.
        points[i].x += a.x - b.x;
        points[i].y += a.y - b.y;
    }
    return TRUE;
}
