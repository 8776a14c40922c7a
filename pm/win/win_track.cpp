// Tracking: WinTrackRect moves or sizes a rectangle with the pointer (or the arrow keys) while a
// button is held, showing its outline through the driver; input reaches it from win_input.cpp.
#include <algorithm>

#include "pm/win/win_internal.h"

using namespace pm;

namespace {

struct TrackState {
    bool active = false;
    bool done = false;
    bool accepted = false;
    TRACKINFO* ti = nullptr;
    RECTL start;
    POINTL anchor;
    POINTL offset;  // keyboard movement added to the pointer's
};
TrackState gTrack;

void applyTrack(POINTL pt) {
    TRACKINFO& ti = *gTrack.ti;
    LONG dx = pt.x - gTrack.anchor.x + gTrack.offset.x;
    LONG dy = pt.y - gTrack.anchor.y + gTrack.offset.y;
    RECTL r = gTrack.start;
    const RECTL& b = ti.rclBoundary;
    if ((ti.fs & TF_MOVE) == TF_MOVE) {
        r.xLeft += dx;
        r.xRight += dx;
        r.yBottom += dy;
        r.yTop += dy;
        if (ti.fs & TF_ALLINBOUNDARY) {
            LONG w = r.xRight - r.xLeft, h = r.yTop - r.yBottom;
            if (r.xRight > b.xRight) r.xLeft = b.xRight - w;
            if (r.xLeft < b.xLeft) r.xLeft = b.xLeft;
            if (r.yTop > b.yTop) r.yBottom = b.yTop - h;
            if (r.yBottom < b.yBottom) r.yBottom = b.yBottom;
            r.xRight = r.xLeft + w;
            r.yTop = r.yBottom + h;
        }
    } else {
        LONG minW = ti.ptlMinTrackSize.x, minH = ti.ptlMinTrackSize.y;
        LONG maxW = std::max(ti.ptlMaxTrackSize.x, minW), maxH = std::max(ti.ptlMaxTrackSize.y, minH);
        if (ti.fs & TF_LEFT) {
            r.xLeft = std::clamp(r.xLeft + dx, r.xRight - maxW, r.xRight - minW);
            if (ti.fs & TF_ALLINBOUNDARY) r.xLeft = std::max(r.xLeft, b.xLeft);
        }
        if (ti.fs & TF_RIGHT) {
            r.xRight = std::clamp(r.xRight + dx, r.xLeft + minW, r.xLeft + maxW);
            if (ti.fs & TF_ALLINBOUNDARY) r.xRight = std::min(r.xRight, b.xRight);
        }
        if (ti.fs & TF_BOTTOM) {
            r.yBottom = std::clamp(r.yBottom + dy, r.yTop - maxH, r.yTop - minH);
            if (ti.fs & TF_ALLINBOUNDARY) r.yBottom = std::max(r.yBottom, b.yBottom);
        }
        if (ti.fs & TF_TOP) {
            r.yTop = std::clamp(r.yTop + dy, r.yBottom + minH, r.yBottom + maxH);
            if (ti.fs & TF_ALLINBOUNDARY) r.yTop = std::min(r.yTop, b.yTop);
        }
    }
    ti.rclTrack = r;
    driver().trackFeedback(&ti.rclTrack);
}

}  // namespace

namespace pm {

bool trackingActive() { return gTrack.active; }

bool trackMouse(MouseEvent ev, POINTL pt) {
    // Once the button is up the tracking is over, though its loop has not yet seen it: what
    // comes in meanwhile no longer moves the outline. (Taking the outline away is itself
    // reported as the pointer moving into the window beneath; applied, it would show the
    // outline again, and leave it on the screen after the tracking.)
    if (gTrack.done) return false;
    if (ev == MouseEvent::Move) applyTrack(pt);
    if (ev == MouseEvent::Button1Up || ev == MouseEvent::Button2Up) {
        applyTrack(pt);
        gTrack.accepted = true;
        gTrack.done = true;
        return true;
    }
    return false;
}

void trackKey(USHORT vk, bool up) {
    if (up || gTrack.done) return;
    TRACKINFO& ti = *gTrack.ti;
    switch (vk) {
    case VK_ESC:
        gTrack.accepted = false;
        gTrack.done = true;
        return;
    case VK_ENTER:
    case VK_NEWLINE:
        gTrack.accepted = true;
        gTrack.done = true;
        return;
    case VK_LEFT: gTrack.offset.x -= ti.cxKeyboard; break;
    case VK_RIGHT: gTrack.offset.x += ti.cxKeyboard; break;
    case VK_UP: gTrack.offset.y += ti.cyKeyboard; break;
    case VK_DOWN: gTrack.offset.y -= ti.cyKeyboard; break;
    default: return;
    }
    applyTrack(lastMousePos());
}

void cancelTracking() {
    gTrack.accepted = false;
    gTrack.done = true;
}

}  // namespace pm

BOOL WinTrackRect(HWND hwnd, HPS, TRACKINFO* ti) {
    if (!ti || gTrack.active || !currentQueue()) return FALSE;
    if (hwnd != HWND_DESKTOP) {
        // A rectangle given in a window's coordinates is tracked on the desktop and mapped back.
        if (!window(hwnd)) return FALSE;
        POINTL o = desktopOrigin(hwnd);
        for (RECTL* r : {&ti->rclTrack, &ti->rclBoundary}) {
            r->xLeft += o.x;
            r->xRight += o.x;
            r->yBottom += o.y;
            r->yTop += o.y;
        }
        BOOL ok = WinTrackRect(HWND_DESKTOP, 0, ti);
        for (RECTL* r : {&ti->rclTrack, &ti->rclBoundary}) {
            r->xLeft -= o.x;
            r->xRight -= o.x;
            r->yBottom -= o.y;
            r->yTop -= o.y;
        }
        return ok;
    }
    RECTL original = ti->rclTrack;
    // Tracking follows a held button; when it was released before we got here, nothing moves.
    if (!buttonsHeld()) return FALSE;
    gTrack = TrackState{};
    gTrack.active = true;
    gTrack.ti = ti;
    gTrack.start = ti->rclTrack;
    gTrack.anchor = lastMousePos();
    driver().trackFeedback(&ti->rclTrack);
    while (!gTrack.done) {
        driver().wait(-1);
        // A request to end the program (a signal at logout, say) does not wait for the button.
        if (quitPending()) gTrack.done = true;
    }
    driver().trackFeedback(nullptr);
    bool ok = gTrack.accepted;
    gTrack = TrackState{};
    if (!ok) ti->rclTrack = original;
    return ok ? TRUE : FALSE;
}
