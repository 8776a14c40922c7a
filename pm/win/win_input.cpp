// The driver's entry points into the window core: mouse and keys routed to the window under the
// pointer (or holding it) and to tracking, drops, closes, moves and exposes of top-level
// windows, and the dispatch of pending work for tests without an event loop.
#include <string>

#include "pm/win/win_internal.h"

namespace pm {

namespace {

int gButtonsDown = 0;  // bit 0 button 1, bit 1 button 2, bit 2 button 3
HWND gCapture = 0;     // the window that holds the pointer while a button is down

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

bool buttonsHeld() { return gButtonsDown != 0; }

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
    if (trackingActive()) {
        if (trackMouse(ev, POINTL{desktopX, desktopY})) gCapture = 0;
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
    if (trackingActive()) return;
    gButtonsDown = 0;
    gCapture = 0;
}

void inputKey(HWND topLevel, USHORT vk, ULONG ch, bool up, bool shift) {
    if (trackingActive()) {
        trackKey(vk, up);
        return;
    }
    if (!window(topLevel)) return;
    USHORT flags = static_cast<USHORT>((vk ? KC_VIRTUALKEY : 0) | (ch ? KC_CHAR : 0) | (up ? KC_KEYUP : 0) |
                                       (shift ? KC_SHIFT : 0));
    WinPostMsg(topLevel, WM_CHAR, MPFROM2SHORT(flags, 1), MPFROM2SHORT(static_cast<USHORT>(ch), vk));
}

bool inputDialogKey(HWND topLevel, USHORT vk, ULONG ch, USHORT modifiers) {
    Window* top = window(topLevel);
    if (!top || !top->isDialog || trackingActive()) return false;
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
    if (trackingActive()) cancelTracking();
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
