/*
 * Hands a window handle to a new thread through one shared record. The starter fills the record,
 * creates the thread and waits; the trampoline copies the record, clears pending, wakes the
 * starter and runs the monitor procedure.
 */
#include "core/monitor_threads.h"

#include <condition_variable>
#include <mutex>

#include "pm/dos/dos.h"

namespace {
// The handle is handed over through this record: one start at a time, and the starter waits
// until the new thread has taken its copy.
struct MonitorStart {
    std::mutex createLock;
    std::mutex lock;
    std::condition_variable taken;
    MonitorProc proc = nullptr;
    HWND pane = 0;
    const char* name = nullptr;
    bool pending = false;
};

MonitorStart& monitorStart() {
    static MonitorStart s;
    return s;
}

void monitorTrampoline(ULONG) {
    MonitorStart& s = monitorStart();
    MonitorProc proc;
    HWND pane;
    const char* name;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        proc = s.proc;
        pane = s.pane;
        name = s.name;
        s.pending = false;
    }
    if (name) DosSetThreadName(name);
    s.taken.notify_all();
    proc(pane);
}
}  // namespace

APIRET createMonitorThread(TID* tid, MonitorProc proc, HWND pane, ULONG stackBytes, const char* name) {
    if (!proc) return ERROR_INVALID_PARAMETER;
    MonitorStart& s = monitorStart();
    // Held until return, so a second start cannot overwrite the record before the new thread has
    // copied it.
    std::lock_guard<std::mutex> one(s.createLock);
    std::unique_lock<std::mutex> guard(s.lock);
    s.proc = proc;
    s.pane = pane;
    s.name = name;
    s.pending = true;
    guard.unlock();
    APIRET rc = DosCreateThread(tid, monitorTrampoline, 0, CREATE_READY, stackBytes);
    guard.lock();
    // A failed creation leaves no thread to clear pending. Otherwise the predicate ends the wait
    // at once if the copy was already taken.
    if (rc != NO_ERROR)
        s.pending = false;
    else
        s.taken.wait(guard, [&] { return !s.pending; });
    return rc;
}
