// Anchor blocks and message queues: one queue per thread, the first of which is the window
// thread's and waits in the driver's event loop, and posting into a queue.
#include <algorithm>

#include "pm/win/win_internal.h"

namespace pm {

namespace {

thread_local Queue* tlsQueue = nullptr;
thread_local HAB tlsHab = 0;
std::atomic<HAB> nextHab{0x100};
std::atomic<bool> driverQueueTaken{false};
std::atomic<Queue*> driverQueue{nullptr};

}  // namespace

Queue* currentQueue() { return tlsQueue; }

Queue* windowThreadQueue() { return driverQueue.load(); }

bool quitPending() {
    Queue* q = tlsQueue;
    if (!q) return false;
    std::lock_guard<std::mutex> g(q->lock);
    return std::any_of(q->messages.begin(), q->messages.end(), [](const QMSG& m) { return m.msg == WM_QUIT; });
}

void postTo(Queue* q, const QMSG& m) {
    {
        std::lock_guard<std::mutex> g(q->lock);
        q->messages.push_back(m);
    }
    q->cv.notify_one();
    if (q->usesDriver) driver().wake();
}

}  // namespace pm

using namespace pm;

// ---- anchor blocks and queues ------------------------------------------------------------------

HAB WinInitialize(ULONG) {
    if (!tlsHab) tlsHab = nextHab++;
    static std::once_flag once;
    std::call_once(once, [] { registerControlClasses(); });
    return tlsHab;
}

BOOL WinTerminate(HAB hab) {
    if (!hab || hab != tlsHab) return FALSE;
    tlsHab = 0;
    return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG) {
    if (!hab || hab != tlsHab) return 0;
    if (tlsQueue) return reinterpret_cast<HMQ>(tlsQueue);
    auto* q = new Queue;
    q->thread = std::this_thread::get_id();
    // The first queue becomes the window thread's: it waits in the host's event loop.
    bool expected = false;
    if (driverQueueTaken.compare_exchange_strong(expected, true)) {
        q->usesDriver = true;
        driverQueue = q;
    }
    tlsQueue = q;
    return reinterpret_cast<HMQ>(q);
}

// Queues whose threads let go of them. Windows may still name one (a post from another thread
// races the end of the process), so their records stay for the life of the process: kept here,
// in a list that is never torn down, as monitor threads may still run while the process ends.
namespace {
std::vector<Queue*>& retiredQueues() {
    static auto* retired = new std::vector<Queue*>;
    return *retired;
}
}  // namespace

BOOL WinDestroyMsgQueue(HMQ hmq) {
    Queue* q = reinterpret_cast<Queue*>(hmq);
    if (!q || q != tlsQueue) return FALSE;
    {
        std::lock_guard<std::mutex> g(windowTableLock());
        retiredQueues().push_back(q);
    }
    // Only this thread lets go of the queue; its record stays (see retiredQueues).
    if (q->usesDriver) {
        driverQueue = nullptr;
        driverQueueTaken = false;
    }
    {
        std::lock_guard<std::mutex> g(q->lock);
        q->messages.clear();
        q->timers.clear();
    }
    tlsQueue = nullptr;
    return TRUE;
}
