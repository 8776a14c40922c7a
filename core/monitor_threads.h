// Starting a monitor thread with its pane's window handle.
#pragma once

#include "pm/types.h"
#include "pm/win/win.h"

// A monitor thread procedure: its one parameter is its pane's window handle (0 for none).
using MonitorProc = void (*)(HWND pane);

// Starts proc(pane) on a new thread with the given stack size through DosCreateThread, whose
// parameter is too narrow for a window handle. Returns once the thread has its handle. A name
// (at most 15 characters) is what top -H and ps -L show for the thread.
APIRET createMonitorThread(TID* tid, MonitorProc proc, HWND pane, ULONG stackBytes, const char* name = nullptr);

// The anchor block and message queue a monitor thread holds so that it may invalidate its pane
// and post messages: open() at the thread's start (false: the thread ends at once), close() at
// its end.
struct MonitorQueue {
    HAB hab = 0;
    HMQ hmq = 0;
    bool open() {
        hab = WinInitialize(0);
        if (!hab) return false;
        hmq = WinCreateMsgQueue(hab, 0);
        if (!hmq) {
            WinTerminate(hab);
            return false;
        }
        return true;
    }
    void close() {
        WinDestroyMsgQueue(hmq);
        WinTerminate(hab);
    }
};
