// A recorder of the messages windows receive, for tests that compare them with a table of the
// expected sequence. Each entry reads "window MESSAGE sent|posted details", the window named by
// the test (by handle, or by id for windows not yet returned to it, as at WM_CREATE).
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/win.h"

namespace msglog {

inline std::vector<std::string>& entries() {
    static std::vector<std::string> e;
    return e;
}
inline std::map<HWND, std::string>& handleNames() {
    static std::map<HWND, std::string> n;
    return n;
}
inline std::map<USHORT, std::string>& idNames() {
    static std::map<USHORT, std::string> n;
    return n;
}
// The procedures that recorded windows replaced (subclassed ones); others go on to the default.
inline std::map<HWND, PFNWP>& replaced() {
    static std::map<HWND, PFNWP> r;
    return r;
}
// Messages left out of the log (say WM_MOUSEMOVE, in a test about something else).
inline std::vector<ULONG>& ignored() {
    static std::vector<ULONG> i;
    return i;
}

inline std::string nameOf(HWND h) {
    if (h == 0) return "-";
    if (auto it = handleNames().find(h); it != handleNames().end()) return it->second;
    if (WinIsWindow(0, h)) {
        USHORT id = WinQueryWindowUShort(h, QWS_ID);
        if (auto it = idNames().find(id); it != idNames().end()) return it->second;
        return "id" + std::to_string(id);
    }
    return "dead";
}

inline const char* messageName(ULONG msg) {
    switch (msg) {
    case WM_CREATE: return "WM_CREATE";
    case WM_DESTROY: return "WM_DESTROY";
    case WM_SHOW: return "WM_SHOW";
    case WM_MOVE: return "WM_MOVE";
    case WM_SIZE: return "WM_SIZE";
    case WM_ADJUSTWINDOWPOS: return "WM_ADJUSTWINDOWPOS";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_PAINT: return "WM_PAINT";
    case WM_TIMER: return "WM_TIMER";
    case WM_CLOSE: return "WM_CLOSE";
    case WM_MOUSEMOVE: return "WM_MOUSEMOVE";
    case WM_BUTTON1DOWN: return "WM_BUTTON1DOWN";
    case WM_BUTTON1UP: return "WM_BUTTON1UP";
    case WM_FORMATFRAME: return "WM_FORMATFRAME";
    case WM_UPDATEFRAME: return "WM_UPDATEFRAME";
    case WM_QUERYFRAMECTLCOUNT: return "WM_QUERYFRAMECTLCOUNT";
    case WM_SETBORDERSIZE: return "WM_SETBORDERSIZE";
    case WM_TRACKFRAME: return "WM_TRACKFRAME";
    case WM_QUERYTRACKINFO: return "WM_QUERYTRACKINFO";
    case WM_SETWINDOWPARAMS: return "WM_SETWINDOWPARAMS";
    case WM_PRESPARAMCHANGED: return "WM_PRESPARAMCHANGED";
    default: return nullptr;
    }
}

// What of a message's parameters matters to its receiver.
inline std::string details(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    char b[96];
    auto lo = [](MPARAM mp) { return static_cast<int>(static_cast<SHORT>(SHORT1FROMMP(mp))); };
    auto hi = [](MPARAM mp) { return static_cast<int>(static_cast<SHORT>(SHORT2FROMMP(mp))); };
    switch (msg) {
    case WM_SIZE:
        std::snprintf(b, sizeof b, " %dx%d->%dx%d", lo(mp1), hi(mp1), lo(mp2), hi(mp2));
        return b;
    case WM_SHOW:
    case WM_ACTIVATE: return LONGFROMMP(mp1) ? " TRUE" : " FALSE";
    case WM_SETFOCUS: return std::string(LONGFROMMP(mp2) ? " TRUE" : " FALSE") + " other=" + nameOf(HWNDFROMMP(mp1));
    case WM_CREATE:
    case WM_DESTROY: {
        // Whether the window is in the tree when it hears of its start, and its parent still
        // there when it hears of its end.
        HWND p = WinQueryWindow(h, QW_PARENT);
        return " parent=" + (p == HWND_DESKTOP ? std::string("desktop") : nameOf(p));
    }
    case WM_MOUSEMOVE:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
        std::snprintf(b, sizeof b, " %d,%d", lo(mp1), hi(mp1));
        return b;
    case WM_SETBORDERSIZE:
        std::snprintf(b, sizeof b, " %ld,%ld", static_cast<long>(LONGFROMMP(mp1)), static_cast<long>(LONGFROMMP(mp2)));
        return b;
    case WM_TRACKFRAME:
        std::snprintf(b, sizeof b, " fs=0x%lx", static_cast<unsigned long>(LONGFROMMP(mp1)));
        return b;
    case WM_QUERYTRACKINFO:
        std::snprintf(b, sizeof b, " fs=0x%lx", static_cast<unsigned long>(LONGFROMMP(mp1)));
        return b;
    case WM_FORMATFRAME: return std::string(mp1 ? " records" : "") + (mp2 ? " rect" : "");
    default: return "";
    }
}

inline void record(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    for (ULONG i : ignored())
        if (i == msg) return;
    std::string line = nameOf(h) + " ";
    if (const char* n = messageName(msg)) {
        line += n;
    } else {
        char b[16];
        std::snprintf(b, sizeof b, "0x%04lx", static_cast<unsigned long>(msg));
        line += b;
    }
    line += WinInSendMsg(0) ? " sent" : " posted";
    line += details(h, msg, mp1, mp2);
    entries().push_back(line);
}

// The window procedure of recorded windows: logs, then goes on to what it replaced.
inline MRESULT recordingProc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    record(h, msg, mp1, mp2);
    auto it = replaced().find(h);
    PFNWP next = it == replaced().end() ? WinDefWindowProc : it->second;
    return next(h, msg, mp1, mp2);
}

// Records a window created with another class from now on (as a program subclasses a frame).
inline void watch(HWND h, const std::string& name) {
    handleNames()[h] = name;
    replaced()[h] = WinSubclassWindow(h, recordingProc);
}

// The class of windows recorded from their creation on.
inline constexpr const char* kRecordedClass = "MessageRecorder";
inline bool registerRecordedClass(HAB hab) { return WinRegisterClass(hab, kRecordedClass, recordingProc, 0, 4); }

// What was recorded since the last call; the messages still queued are dispatched first.
inline std::vector<std::string> take() {
    pm::processPending();
    return std::exchange(entries(), {});
}

inline void reset() {
    pm::nullClearScript();
    pm::processPending();
    entries().clear();
    ignored().clear();
    handleNames().clear();
    idNames().clear();
    replaced().clear();
}

}  // namespace msglog
