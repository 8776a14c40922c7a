// Messages: sending and posting, and the message loop's retrieval: posted messages first, then
// due timers, then paints, then the flush of finished surfaces; between them the thread waits in
// the driver's event loop (the window thread) or on its queue.
#include <algorithm>
#include <utility>

#include "pm/win/win_internal.h"

namespace pm {

namespace {

thread_local bool tlsInSend = false;  // the procedure running now was called by WinSendMsg

MRESULT callProc(Window* w, ULONG msg, MPARAM mp1, MPARAM mp2, bool sent) {
    PFNWP proc = w->proc;
    HWND h = w->hwnd;
    bool outer = std::exchange(tlsInSend, sent);
    MRESULT r = proc ? proc(h, msg, mp1, mp2) : WinDefWindowProc(h, msg, mp1, mp2);
    tlsInSend = outer;
    return r;
}

}  // namespace

}  // namespace pm

using namespace pm;

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    return callProc(w, msg, mp1, mp2, true);
}

BOOL WinInSendMsg(HAB) { return tlsInSend ? TRUE : FALSE; }

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Queue* q = nullptr;
    if (hwnd == 0) {
        q = currentQueue();
    } else if (!withWindowLocked(hwnd, [&](Window& w) { q = w.queue; })) {
        return FALSE;
    }
    if (!q) return FALSE;
    QMSG m;
    m.hwnd = hwnd;
    m.msg = msg;
    m.mp1 = mp1;
    m.mp2 = mp2;
    m.time = WinGetCurrentTime(0);
    if (q == currentQueue()) m.ptl = lastMousePos();  // the pointer is only known on the window thread
    postTo(q, m);
    return TRUE;
}

namespace {

// One step of message retrieval: fills qmsg and returns true, or returns false with the time to
// wait (seconds, negative for no limit).
bool tryGetMsg(Queue* q, QMSG* qmsg, double* waitSeconds) {
    {
        std::lock_guard<std::mutex> g(q->lock);
        if (!q->messages.empty()) {
            *qmsg = q->messages.front();
            q->messages.pop_front();
            return true;
        }
    }
    auto now = std::chrono::steady_clock::now();
    auto nextDue = std::chrono::steady_clock::time_point::max();
    if (takeTimer(q, qmsg, now, &nextDue)) return true;
    takePendingInvalidations(q);
    if (HWND p = nextToPaint(q)) {
        *qmsg = QMSG{};
        qmsg->hwnd = p;
        qmsg->msg = WM_PAINT;
        return true;
    }
    flushTopLevels(q);
    if (nextDue == std::chrono::steady_clock::time_point::max())
        *waitSeconds = -1;
    else
        *waitSeconds = std::max(0.0, std::chrono::duration<double>(nextDue - now).count());
    return false;
}

void waitOn(Queue* q, double seconds) {
    if (q->usesDriver) {
        driver().wait(giveMemoryBackWhenDue(seconds));
        return;
    }
    std::unique_lock<std::mutex> g(q->lock);
    if (!q->messages.empty()) return;
    if (seconds < 0)
        q->cv.wait(g);
    else
        q->cv.wait_for(g, std::chrono::duration<double>(seconds));
}

}  // namespace

BOOL WinGetMsg(HAB, QMSG* qmsg, HWND, ULONG, ULONG) {
    Queue* q = currentQueue();
    if (!q || !qmsg) return FALSE;
    for (;;) {
        double wait = -1;
        if (tryGetMsg(q, qmsg, &wait)) {
            // A quit that overtook the host's events (a busy loop, a signal) must not lose what
            // the host already reported: a move just before it is taken in before the program
            // reads its geometry back.
            if (qmsg->msg == WM_QUIT && q->usesDriver) driver().wait(0);
            return qmsg->msg != WM_QUIT;
        }
        waitOn(q, wait);
    }
}

namespace pm {
double dispatchDuringHostModal(bool* quit) {
    *quit = false;
    Queue* q = currentQueue();
    if (!q) return -1;
    // Bounded, so a flood of posts cannot keep the host's loop from its own events.
    for (int n = 0; n < 256; ++n) {
        if (quitPending()) {
            *quit = true;
            return 0;
        }
        QMSG m;
        double wait = -1;
        if (!tryGetMsg(q, &m, &wait)) return wait;
        if (m.msg == WM_QUIT) {  // posted since the look above: it goes back for the loop
            {
                std::lock_guard<std::mutex> g(q->lock);
                q->messages.push_front(m);
            }
            *quit = true;
            return 0;
        }
        WinDispatchMsg(0, &m);
    }
    return 0;
}
}  // namespace pm

BOOL WinPeekMsg(HAB, QMSG* qmsg, HWND, ULONG, ULONG, ULONG remove) {
    Queue* q = currentQueue();
    if (!q || !qmsg) return FALSE;
    if (remove != PM_REMOVE) {
        std::lock_guard<std::mutex> g(q->lock);
        if (q->messages.empty()) return FALSE;
        *qmsg = q->messages.front();
        return TRUE;
    }
    double wait = 0;
    return tryGetMsg(q, qmsg, &wait) ? TRUE : FALSE;
}

MRESULT WinDispatchMsg(HAB, const QMSG* qmsg) {
    if (!qmsg) return 0;
    Window* w = window(qmsg->hwnd);
    if (!w) return 0;
    MRESULT r = callProc(w, qmsg->msg, qmsg->mp1, qmsg->mp2, false);
    if (qmsg->msg == WM_PAINT) {
        // A procedure that did not paint still validates, or the paint would come back forever.
        if (Window* again = window(qmsg->hwnd)) again->invalid = false;
    }
    return r;
}
