// Timers: WM_TIMER ticks of a window at a period, kept in the window's queue, and the
// millisecond clock of messages.
#include <algorithm>
#include <chrono>

#include "pm/win/win_internal.h"

namespace pm {

namespace {
// Keeps each window's timers in its queue, guarded by the queue's lock, and measures time with a
// steady clock, so changing the system time disturbs nothing. WinStartTimer and WinStopTimer edit
// the list, while takeTimer turns at most one due timer per call into a WM_TIMER message.
std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();
}  // namespace

bool takeTimer(Queue* q, QMSG* out, std::chrono::steady_clock::time_point now,
               std::chrono::steady_clock::time_point* nextDue) {
    std::lock_guard<std::mutex> g(q->lock);
    Timer* due = nullptr;
    for (auto& t : q->timers) {
        // The most overdue timer wins; on equal times, the one earlier in the list does.
        if (t.next <= now && (!due || t.next < due->next)) due = &t;
        // The value is only ever lowered, so the caller must set a starting time first.
        if (nextDue && t.next < *nextDue) *nextDue = t.next;
    }
    if (!due) return false;
    // Late ticks are not replayed in a burst: the next one is a full period from now.
    due->next = now + std::chrono::milliseconds(due->period);
    out->hwnd = due->hwnd;
    out->msg = WM_TIMER;
    out->mp1 = MPFROMSHORT(static_cast<USHORT>(due->id));
    out->mp2 = 0;
    return true;
}

}  // namespace pm

using namespace pm;

ULONG WinStartTimer(HAB, HWND hwnd, ULONG id, ULONG timeoutMs) {
    Window* w = window(hwnd);
    if (!w || !w->queue) return 0;
    Queue* q = w->queue;
    {
        std::lock_guard<std::mutex> g(q->lock);
        auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (auto& t : q->timers)
            if (t.hwnd == hwnd && t.id == id) {
                // Restarting an existing id replaces its period instead of adding a second timer.
                // A timeout of 0 gets a period of 1 ms.
                t.period = std::max<ULONG>(timeoutMs, 1);
                t.next = next;
                return id;
            }
        q->timers.push_back(Timer{hwnd, id, std::max<ULONG>(timeoutMs, 1), next});
    }
    // The driver's wait may have been entered before this timer existed, so it is woken.
    if (q->usesDriver) driver().wake();
    return id;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG id) {
    Window* w = window(hwnd);
    if (!w || !w->queue) return FALSE;
    std::lock_guard<std::mutex> g(w->queue->lock);
    auto& t = w->queue->timers;
    auto before = t.size();
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& tm) { return tm.hwnd == hwnd && tm.id == id; }),
            t.end());
    return t.size() != before;
}

ULONG WinGetCurrentTime(HAB) {
    return static_cast<ULONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime).count());
}
