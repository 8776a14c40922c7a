#include "app/monitor_threads.h"

#include "pm/dos.h"

std::atomic<int16_t> monitorsRunning{1};

namespace {
// Start records handed to the new thread by number. A record is claimed by its starter and
// released by the started thread once it has copied it.
struct MonitorStart {
    std::atomic<bool> busy{false};
    MonitorProc proc = nullptr;
    HWND pane = 0;
};
constexpr ULONG kStartSlots = 16;
MonitorStart startSlots[kStartSlots];

void monitorTrampoline(ULONG slot) {
    MonitorStart& s = startSlots[slot];
    MonitorProc proc = s.proc;
    HWND pane = s.pane;
    s.busy.store(false, std::memory_order_release);
    proc(pane);
}
}  // namespace

APIRET createMonitorThread(TID* tid, MonitorProc proc, HWND pane, ULONG stackBytes) {
    if (!proc) return ERROR_INVALID_PARAMETER;
    for (ULONG i = 0; i < kStartSlots; ++i) {
        bool expected = false;
        if (!startSlots[i].busy.compare_exchange_strong(expected, true, std::memory_order_acquire)) continue;
        startSlots[i].proc = proc;
        startSlots[i].pane = pane;
        APIRET rc = DosCreateThread(tid, monitorTrampoline, i, CREATE_READY, stackBytes);
        if (rc != NO_ERROR) startSlots[i].busy.store(false, std::memory_order_release);
        return rc;
    }
    return ERROR_NOT_ENOUGH_MEMORY;
}
