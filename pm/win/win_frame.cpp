// Frame windows: the frame procedure, laying out the client in the frame, and the sizing border
// (its pointer shapes, its painting, and the tracking it starts).
#include <algorithm>

#include "pm/gpi/gpi.h"
#include "pm/win/win_internal.h"

using namespace pm;

namespace {

// The client is looked up afresh at each use, so it may come and go during the frame's life; 0
// means there is none, and every caller has its own answer for that.
HWND frameClient(HWND frame) { return WinWindowFromID(frame, FID_CLIENT); }

// The frame is asked by message rather than by a direct call, so a procedure set in front of
// frameDefProc can add controls to the layout. One spare entry keeps the array non-empty at a
// count of 0, and the clamp stops a larger reply from having entries read past its end.
void layoutFrame(HWND frame) {
    LONG n = static_cast<LONG>(LONGFROMMR(WinSendMsg(frame, WM_QUERYFRAMECTLCOUNT, 0, 0)));
    std::vector<SWP> swps(static_cast<size_t>(std::max<LONG>(n, 0)) + 1);
    LONG count = static_cast<LONG>(LONGFROMMR(WinSendMsg(frame, WM_FORMATFRAME, MPFROMP(swps.data()), 0)));
    count = std::clamp<LONG>(count, 0, static_cast<LONG>(swps.size()));
    WinSetMultWindowPos(0, swps.data(), static_cast<ULONG>(count));
}

// Which edges of a frame the point (frame coordinates) grabs for sizing; 0 outside the border.
ULONG sizingEdges(const Window* f, LONG x, LONG y) {
    if (!(f->frameFlags & FCF_SIZEBORDER)) return 0;
    // A border of 0 still leaves a strip one pixel wide to grab.
    LONG bx = std::max<LONG>(f->borderX, 1), by = std::max<LONG>(f->borderY, 1);
    bool inBorder = x < bx || y < by || x >= f->cx - bx || y >= f->cy - by;
    if (!inBorder) return 0;
    // Corners extend a little along each edge so that they can be hit.
    LONG corner = std::min<LONG>(12, std::min(f->cx, f->cy) / 3);
    ULONG fl = 0;
    // In a 300 x 200 frame with a border of 4, corner is min(12, 66) = 12. The point (2, 195) has
    // x below 12 and y at or above 188, giving TF_LEFT and TF_TOP; (2, 100) is near no horizontal
    // edge and gives TF_LEFT alone.
    if (x < std::max(bx, corner)) fl |= TF_LEFT;
    if (x >= f->cx - std::max(bx, corner)) fl |= TF_RIGHT;
    if (y < std::max(by, corner)) fl |= TF_BOTTOM;
    if (y >= f->cy - std::max(by, corner)) fl |= TF_TOP;
    // Only an edge actually inside the border counts when not near a corner.
    bool nearX = (fl & (TF_LEFT | TF_RIGHT)) != 0, nearY = (fl & (TF_TOP | TF_BOTTOM)) != 0;
    if (!(nearX && nearY)) {
        fl = 0;
        if (x < bx) fl |= TF_LEFT;
        if (x >= f->cx - bx) fl |= TF_RIGHT;
        if (y < by) fl |= TF_BOTTOM;
        if (y >= f->cy - by) fl |= TF_TOP;
    }
    return fl;
}

// Expects at least one edge. With two, left with top and right with bottom share one diagonal, so
// equal answers to "left?" and "top?" pick SPTR_SIZENWSE and unequal ones SPTR_SIZENESW.
LONG pointerForEdges(ULONG fl) {
    bool h = fl & (TF_LEFT | TF_RIGHT), v = fl & (TF_TOP | TF_BOTTOM);
    if (h && v) return ((fl & TF_LEFT) != 0) == ((fl & TF_TOP) != 0) ? SPTR_SIZENWSE : SPTR_SIZENESW;
    return h ? SPTR_SIZEWE : SPTR_SIZENS;
}

void paintFrameBorder(HWND hwnd, Window* w) {
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    RECTL all{0, 0, w->cx, w->cy};
    WinFillRect(hps, &all, CLR_PALEGRAY);
    // y grows upward, so cy - 1 is the top row. The four lines run on from one another around the
    // frame, and only the colour changes at the top right corner.
    if (w->borderX > 0 && w->cx > 1 && w->cy > 1) {
        // A raised edge: light on the left and top, dark on the right and bottom.
        POINTL p{0, 0};
        GpiSetColor(hps, CLR_WHITE);
        GpiMove(hps, &p);
        p = {0, w->cy - 1};
        GpiLine(hps, &p);
        p = {w->cx - 1, w->cy - 1};
        GpiLine(hps, &p);
        GpiSetColor(hps, CLR_DARKGRAY);
        p = {w->cx - 1, 0};
        GpiLine(hps, &p);
        p = {0, 0};
        GpiLine(hps, &p);
    }
    WinEndPaint(hps);
}

}  // namespace

MRESULT pm::frameDefProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    switch (msg) {
    // Has to agree with what WM_FORMATFRAME fills in, since layoutFrame sizes its array from this
    // count.
    case WM_QUERYFRAMECTLCOUNT: return MRFROMLONG(frameClient(hwnd) ? 1 : 0);
    case WM_FORMATFRAME: {
        auto* swps = static_cast<SWP*>(PVOIDFROMMP(mp1));
        HWND client = frameClient(hwnd);
        if (!client) return 0;
        // A 300 x 200 frame with borders of 4 gives 4, 4, 296, 196, hence a client of 292 x 192.
        RECTL inner{w->borderX, w->borderY, w->cx - w->borderX, w->cy - w->borderY};
        if (auto* out = static_cast<RECTL*>(PVOIDFROMMP(mp2))) *out = inner;
        if (!swps) return MRFROMLONG(1);
        swps[0] = SWP{};
        swps[0].fl = SWP_SIZE | SWP_MOVE | SWP_SHOW;
        swps[0].x = inner.xLeft;
        swps[0].y = inner.yBottom;
        // A frame narrower than its two borders would give a negative size: 6 wide with borders of
        // 4 is -2, which becomes 0.
        swps[0].cx = std::max<LONG>(inner.xRight - inner.xLeft, 0);
        swps[0].cy = std::max<LONG>(inner.yTop - inner.yBottom, 0);
        swps[0].hwndInsertBehind = HWND_TOP;
        swps[0].hwnd = client;
        return MRFROMLONG(1);
    }
    case WM_UPDATEFRAME:
        layoutFrame(hwnd);
        return MRFROMLONG(TRUE);
    case WM_SIZE:
        layoutFrame(hwnd);
        return 0;
    // Only stores the widths; the client keeps its old place until the next WM_UPDATEFRAME or
    // WM_SIZE.
    case WM_SETBORDERSIZE:
        w->borderX = static_cast<LONG>(LONGFROMMP(mp1));
        w->borderY = static_cast<LONG>(LONGFROMMP(mp2));
        return MRFROMLONG(TRUE);
    case WM_QUERYTRACKINFO: {
        auto* ti = static_cast<TRACKINFO*>(PVOIDFROMMP(mp2));
        if (!ti) return MRFROMLONG(FALSE);
        SWP desk;
        WinQueryWindowPos(HWND_DESKTOP, &desk);
        POINTL o = desktopOrigin(hwnd);
        if (w->parent != HWND_DESKTOP) o = POINTL{w->x, w->y};
        *ti = TRACKINFO{};
        ti->cxBorder = std::max<LONG>(w->borderX, 1);
        ti->cyBorder = std::max<LONG>(w->borderY, 1);
        ti->cxGrid = ti->cyGrid = 1;
        ti->cxKeyboard = ti->cyKeyboard = 8;
        ti->rclTrack = RECTL{o.x, o.y, o.x + w->cx, o.y + w->cy};
        ti->rclBoundary = RECTL{0, 0, desk.cx, desk.cy};
        // Leaves 16 pixels inside the borders: with borders of 4 the smallest frame is 24 each
        // way.
        ti->ptlMinTrackSize = POINTL{2 * w->borderX + 16, 2 * w->borderY + 16};
        ti->ptlMaxTrackSize = POINTL{32767, 32767};
        ti->fs = static_cast<ULONG>(LONGFROMMP(mp1));
        return MRFROMLONG(TRUE);
    }
    case WM_TRACKFRAME: {
        TRACKINFO ti;
        ULONG fs = static_cast<ULONG>(LONGFROMMP(mp1));
        // Sent to the window itself so that a procedure in front can adjust the limits, or call
        // the tracking off by answering 0.
        if (!WinSendMsg(hwnd, WM_QUERYTRACKINFO, MPFROMLONG(static_cast<long>(fs)), MPFROMP(&ti))) return FALSE;
        // Set again after the reply, so the edges asked for win over whatever the reply holds.
        ti.fs = fs;
        // When tracking reports failure the frame keeps its position and size.
        if (!WinTrackRect(HWND_DESKTOP, 0, &ti)) return MRFROMLONG(FALSE);
        POINTL p{ti.rclTrack.xLeft, ti.rclTrack.yBottom};
        if (w->parent != HWND_DESKTOP) WinMapWindowPoints(HWND_DESKTOP, w->parent, &p, 1);
        WinSetWindowPos(hwnd, 0, p.x, p.y, ti.rclTrack.xRight - ti.rclTrack.xLeft, ti.rclTrack.yTop - ti.rclTrack.yBottom,
                        SWP_MOVE | SWP_SIZE);
        return MRFROMLONG(TRUE);
    }
    case WM_MOUSEMOVE: {
        // The casts keep the sign: a point one pixel left of the frame stays -1 and counts as the
        // left edge, where an unsigned 65535 would count as the right.
        ULONG edges = sizingEdges(w, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1)));
        // Off the border the default procedure sets the arrow, which also clears a sizing pointer
        // left from before.
        if (!edges) return WinDefWindowProc(hwnd, msg, mp1, mp2);
        WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, pointerForEdges(edges), FALSE));
        return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1DOWN: {
        ULONG edges = sizingEdges(w, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1)));
        if (edges) WinSendMsg(hwnd, WM_TRACKFRAME, MPFROMLONG(static_cast<long>(edges)), 0);
        return MRFROMLONG(TRUE);
    }
    case WM_PAINT:
        paintFrameBorder(hwnd, w);
        return 0;
    case WM_CLOSE:
        // The client decides about closing, and its answer is returned. Only a frame without a
        // client posts WM_QUIT here.
        if (HWND c = frameClient(hwnd)) return WinSendMsg(c, WM_CLOSE, mp1, mp2);
        WinPostMsg(hwnd, WM_QUIT, 0, 0);
        return 0;
    case WM_COMMAND:
    case WM_CONTROL:
    case WM_CONTEXTMENU:
    case WM_HELP:
        // What the frame's controls and owned windows report goes to the client.
        if (HWND c = frameClient(hwnd)) return WinSendMsg(c, msg, mp1, mp2);
        return 0;
    default:
        // Application messages reach the client with its result handed back, so a client must not
        // send one it doesn't handle on to its frame: it would come straight back.
        if (msg >= WM_USER)
            if (HWND c = frameClient(hwnd)) return WinSendMsg(c, msg, mp1, mp2);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}
