// Default window procedure, frame windows (layout, sizing border, tracking) and input routing.
#include <algorithm>
#include <string>
#include <vector>

#include "pm/dos/dos.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win_internal.h"

namespace pm {
void pointerOver(HWND top);
void setLastMousePos(POINTL p);
}  // namespace pm

using namespace pm;

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    switch (msg) {
    case WM_PAINT: {
        HPS hps = WinBeginPaint(hwnd, 0, nullptr);
        WinEndPaint(hps);
        return 0;
    }
    case WM_MOUSEMOVE:
        WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
        return MRFROMLONG(TRUE);
    case WM_BUTTON2DOWN:
        // The context-menu button asks the window for its menu.
        WinSendMsg(hwnd, WM_CONTEXTMENU, mp1, MPFROMLONG(FALSE));
        return MRFROMLONG(TRUE);
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, 0, 0);
        return 0;
    case WM_CHAR: {
        // Shift+F10 and the Menu key ask the window for its menu, as the right button does.
        USHORT flags = SHORT1FROMMP(mp1), vk = SHORT2FROMMP(mp2);
        if ((flags & KC_VIRTUALKEY) && !(flags & KC_KEYUP) &&
            ((vk == VK_F10 && (flags & KC_SHIFT)) || vk == VK_CONTEXTMENU)) {
            WinSendMsg(hwnd, WM_CONTEXTMENU, 0, MPFROM2SHORT(0, TRUE));
            return MRFROMLONG(TRUE);
        }
        return 0;
    }
    case WM_CONTEXTMENU:
    case WM_COMMAND:
    case WM_CONTROL:
        return 0;
    default: (void)mp2; return 0;
    }
}

// ---- frames ------------------------------------------------------------------------------------

namespace {

HWND frameClient(HWND frame) { return WinWindowFromID(frame, FID_CLIENT); }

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
    LONG bx = std::max<LONG>(f->borderX, 1), by = std::max<LONG>(f->borderY, 1);
    bool inBorder = x < bx || y < by || x >= f->cx - bx || y >= f->cy - by;
    if (!inBorder) return 0;
    // Corners extend a little along each edge so that they can be hit.
    LONG corner = std::min<LONG>(12, std::min(f->cx, f->cy) / 3);
    ULONG fl = 0;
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
    case WM_QUERYFRAMECTLCOUNT: return MRFROMLONG(frameClient(hwnd) ? 1 : 0);
    case WM_FORMATFRAME: {
        auto* swps = static_cast<SWP*>(PVOIDFROMMP(mp1));
        HWND client = frameClient(hwnd);
        if (!client) return 0;
        RECTL inner{w->borderX, w->borderY, w->cx - w->borderX, w->cy - w->borderY};
        if (auto* out = static_cast<RECTL*>(PVOIDFROMMP(mp2))) *out = inner;
        if (!swps) return MRFROMLONG(1);
        swps[0] = SWP{};
        swps[0].fl = SWP_SIZE | SWP_MOVE | SWP_SHOW;
        swps[0].x = inner.xLeft;
        swps[0].y = inner.yBottom;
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
        ti->ptlMinTrackSize = POINTL{2 * w->borderX + 16, 2 * w->borderY + 16};
        ti->ptlMaxTrackSize = POINTL{32767, 32767};
        ti->fs = static_cast<ULONG>(LONGFROMMP(mp1));
        return MRFROMLONG(TRUE);
    }
    case WM_TRACKFRAME: {
        TRACKINFO ti;
        ULONG fs = static_cast<ULONG>(LONGFROMMP(mp1));
        if (!WinSendMsg(hwnd, WM_QUERYTRACKINFO, MPFROMLONG(static_cast<long>(fs)), MPFROMP(&ti))) return FALSE;
        ti.fs = fs;
        if (!WinTrackRect(HWND_DESKTOP, 0, &ti)) return MRFROMLONG(FALSE);
        POINTL p{ti.rclTrack.xLeft, ti.rclTrack.yBottom};
        if (w->parent != HWND_DESKTOP) WinMapWindowPoints(HWND_DESKTOP, w->parent, &p, 1);
        WinSetWindowPos(hwnd, 0, p.x, p.y, ti.rclTrack.xRight - ti.rclTrack.xLeft, ti.rclTrack.yTop - ti.rclTrack.yBottom,
                        SWP_MOVE | SWP_SIZE);
        return MRFROMLONG(TRUE);
    }
    case WM_MOUSEMOVE: {
        ULONG edges = sizingEdges(w, static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1)));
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
        if (msg >= WM_USER)
            if (HWND c = frameClient(hwnd)) return WinSendMsg(c, msg, mp1, mp2);
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// ---- tracking ----------------------------------------------------------------------------------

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
int gButtonsDown = 0;  // bit 0 button 1, bit 1 button 2, bit 2 button 3
HWND gCapture = 0;     // the window that holds the pointer while a button is down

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
    if (gButtonsDown == 0) return FALSE;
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

namespace pm {

// ---- input from the driver ---------------------------------------------------------------------

namespace {

// The deepest visible window under a point given in the window's own coordinates.
HWND hitTest(HWND hwnd, LONG x, LONG y, POINTL* local) {
    Window* w = window(hwnd);
    if (!w) return 0;
    for (HWND c : w->children) {
        Window* cw = window(c);
        if (!cw || !(cw->style & WS_VISIBLE) || cw->cx <= 0 || cw->cy <= 0) continue;
        if (x >= cw->x && x < cw->x + cw->cx && y >= cw->y && y < cw->y + cw->cy)
            return hitTest(c, x - cw->x, y - cw->y, local);
    }
    *local = POINTL{x, y};
    return hwnd;
}

ULONG messageFor(MouseEvent ev, bool dbl) {
    switch (ev) {
    case MouseEvent::Move: return WM_MOUSEMOVE;
    case MouseEvent::Button1Down: return dbl ? WM_BUTTON1DBLCLK : WM_BUTTON1DOWN;
    case MouseEvent::Button1Up: return WM_BUTTON1UP;
    case MouseEvent::Button2Down: return dbl ? WM_BUTTON2DBLCLK : WM_BUTTON2DOWN;
    case MouseEvent::Button2Up: return WM_BUTTON2UP;
    case MouseEvent::Button3Down: return dbl ? WM_BUTTON3DBLCLK : WM_BUTTON3DOWN;
    case MouseEvent::Button3Up: return WM_BUTTON3UP;
    }
    return WM_NULL;
}

}  // namespace

void inputMouse(HWND topLevel, MouseEvent ev, LONG desktopX, LONG desktopY, bool doubleClick) {
    setLastMousePos(POINTL{desktopX, desktopY});
    switch (ev) {
    case MouseEvent::Button1Down: gButtonsDown |= 1; break;
    case MouseEvent::Button2Down: gButtonsDown |= 2; break;
    case MouseEvent::Button3Down: gButtonsDown |= 4; break;
    case MouseEvent::Button1Up: gButtonsDown &= ~1; break;
    case MouseEvent::Button2Up: gButtonsDown &= ~2; break;
    case MouseEvent::Button3Up: gButtonsDown &= ~4; break;
    case MouseEvent::Move: break;
    }
    if (gTrack.active) {
        // Once the button is up the tracking is over, though its loop has not yet seen it: what
        // comes in meanwhile no longer moves the outline. (Taking the outline away is itself
        // reported as the pointer moving into the window beneath; applied, it would show the
        // outline again, and leave it on the screen after the tracking.)
        if (gTrack.done) return;
        if (ev == MouseEvent::Move) applyTrack(POINTL{desktopX, desktopY});
        if (ev == MouseEvent::Button1Up || ev == MouseEvent::Button2Up) {
            applyTrack(POINTL{desktopX, desktopY});
            gCapture = 0;
            gTrack.accepted = true;
            gTrack.done = true;
        }
        return;
    }
    Window* top = window(topLevel);
    if (!top) return;
    pointerOver(topLevel);
    HWND target;
    POINTL local;
    if (gCapture && window(gCapture)) {
        target = gCapture;
        POINTL o = desktopOrigin(gCapture);
        local = POINTL{desktopX - o.x, desktopY - o.y};
    } else {
        target = hitTest(topLevel, desktopX - top->x, desktopY - top->y, &local);
    }
    // A button press holds the pointer for the window until the button is released.
    if (ev == MouseEvent::Button1Down || ev == MouseEvent::Button2Down || ev == MouseEvent::Button3Down)
        gCapture = target;
    else if (ev == MouseEvent::Button1Up || ev == MouseEvent::Button2Up || ev == MouseEvent::Button3Up)
        gCapture = 0;
    toolTipPointerAt(topLevel, target, gButtonsDown != 0 || ev != MouseEvent::Move);
    WinPostMsg(target, messageFor(ev, doubleClick),
               MPFROM2SHORT(static_cast<USHORT>(static_cast<SHORT>(local.x)), static_cast<USHORT>(static_cast<SHORT>(local.y))),
               0);
}

void releaseMouse() {
    if (gTrack.active) return;
    gButtonsDown = 0;
    gCapture = 0;
}

void inputKey(HWND topLevel, USHORT vk, ULONG ch, bool up, bool shift) {
    if (gTrack.active) {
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
        return;
    }
    if (!window(topLevel)) return;
    USHORT flags = static_cast<USHORT>((vk ? KC_VIRTUALKEY : 0) | (ch ? KC_CHAR : 0) | (up ? KC_KEYUP : 0) |
                                       (shift ? KC_SHIFT : 0));
    WinPostMsg(topLevel, WM_CHAR, MPFROM2SHORT(flags, 1), MPFROM2SHORT(static_cast<USHORT>(ch), vk));
}

bool inputDialogKey(HWND topLevel, USHORT vk, ULONG ch, USHORT modifiers) {
    Window* top = window(topLevel);
    if (!top || !top->isDialog || gTrack.active) return false;
    USHORT flags = static_cast<USHORT>((vk ? KC_VIRTUALKEY : 0) | (ch ? KC_CHAR : 0) | (modifiers & (KC_SHIFT | KC_CTRL | KC_ALT)));
    return WinSendMsg(topLevel, WM_CHAR, MPFROM2SHORT(flags, 1), MPFROM2SHORT(static_cast<USHORT>(ch), vk)) != 0;
}

void inputDrop(HWND topLevel, LONG desktopX, LONG desktopY, const char* text) {
    Window* top = window(topLevel);
    if (!top || !text) return;
    // "size.face": digits, a dot, then a face name; trailing line ends of the drag source go.
    std::string font(text);
    while (!font.empty() && (font.back() == '\n' || font.back() == '\r' || font.back() == ' ')) font.pop_back();
    size_t dot = font.find('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 >= font.size() || font.size() > 127) return;
    for (size_t i = 0; i < dot; ++i)
        if (font[i] < '0' || font[i] > '9') return;
    POINTL local;
    HWND target = hitTest(topLevel, desktopX - top->x, desktopY - top->y, &local);
    WinSetPresParam(target, PP_FONTNAMESIZE, static_cast<ULONG>(font.size() + 1), font.data());
}

void inputClose(HWND topLevel) {
    if (gTrack.active) {
        gTrack.accepted = false;
        gTrack.done = true;
    }
    WinPostMsg(topLevel, WM_CLOSE, 0, 0);
}

void inputMoved(HWND topLevel, LONG x, LONG y, LONG cx, LONG cy, bool imposed) {
    Window* w = window(topLevel);
    if (!w) return;
    if (w->x == x && w->y == y && w->cx == cx && w->cy == cy) return;
    LONG chosenCx = w->chosenCx, chosenCy = w->chosenCy;
    WinSetWindowPos(topLevel, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
    // The window has the size, but the one chosen stays what it was.
    if (imposed)
        if ((w = window(topLevel))) {
            w->chosenCx = chosenCx;
            w->chosenCy = chosenCy;
        }
}

void inputExpose(HWND topLevel) {
    Window* w = window(topLevel);
    if (!w) return;
    markDirty(w, RECTL{0, 0, w->cx, w->cy});
}

void processPending() {
    Queue* q = currentQueue();
    if (!q) return;
    QMSG m;
    // Timers are left alone: only what is queued, what must paint and what must be flushed.
    for (int guard = 0; guard < 100000; ++guard) {
        bool got = false;
        {
            std::lock_guard<std::mutex> g(q->lock);
            if (!q->messages.empty()) {
                m = q->messages.front();
                // A quit request stays queued for the message loop.
                if (m.msg == WM_QUIT) return;
                q->messages.pop_front();
                got = true;
            }
        }
        if (got) {
            WinDispatchMsg(0, &m);
            continue;
        }
        HWND any = 0;
        for (HWND top : desktopChildren())
            if (Window* t = window(top); t && t->queue == q) WinUpdateWindow(any = top);
        break;
    }
}

const Surface* topLevelSurface(HWND hwnd) {
    Window* w = window(hwnd);
    return w && w->parent == HWND_DESKTOP ? &w->surface : nullptr;
}

}  // namespace pm

APIRET DosBeep(ULONG frequencyHz, ULONG durationMs) {
    driver().beep(frequencyHz, durationMs);
    return NO_ERROR;
}
