#include "ui/client_window.h"

#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/ids.h"
#include "core/run_program.h"
#include "core/settings.h"
#include "net/mail_monitor.h"
#include "pm/dlg/controls.h"
#include "pm/win/menus.h"
#include "pm/win/switch_list.h"
#include "pm/win/win.h"
#include "res/resources.h"
#include "ui/meter_painting.h"
#include "ui/pane_tooltips.h"
#include "ui/window_tree.h"

bool followFrameShape(HWND mainFrame) {
    SWP swp;
    if (!WinQueryWindowPos(mainFrame, &swp)) return false;
    ULONG wanted = swp.cx < swp.cy ? SPS_STACKED : SPS_SIDEBYSIDE;
    if (splitGetOrientation(mainFrame) == wanted) return false;
    splitSetOrientation(findWindow(mainFrame, ID_SPLIT_CPU_TRAFFIC), wanted);
    splitSetOrientation(findWindow(mainFrame, ID_SPLIT_MEMORY_MAIL), wanted);
    splitSetOrientation(mainFrame, wanted);
    WinSendMsg(mainFrame, WM_UPDATEFRAME, 0, 0);
    return true;
}

HWND findWarpCenter(HWND* bar) {
    ULONG n = WinQuerySwitchList(hab, nullptr, 0);
    size_t size = switchListSize(n);
    auto* block = static_cast<SWBLOCK*>(std::malloc(size));
    if (!block) return HWND_TOP;
    n = WinQuerySwitchList(hab, block, static_cast<ULONG>(size));
    HWND result = HWND_TOP;
    for (ULONG i = 0; i < n; ++i) {
        const SWCNTRL& e = block->aswentry[i].swctl;
        if (e.uchVisibility != SWL_VISIBLE) continue;
        if (std::strcmp(e.szSwtitle, "WarpCenter") != 0 && std::strcmp(e.szSwtitle, "SmartCenter") != 0) continue;
        if (bar) *bar = e.hwnd;
        HWND above = WinQueryWindow(e.hwnd, QW_PREV);
        result = above ? above : HWND_TOP;
        break;
    }
    std::free(block);
    return result;
}

namespace {

// Ticks a docked frame stays a dock window while the bar is missing: a panel that restarts
// comes back with a new window within that, and the frame is not mapped anew twice for it.
constexpr int kBarAbsentTicks = 8;
int barAbsentTicks = 0;

bool barToDockTo() {
    HWND bar = 0;
    findWarpCenter(&bar);
    SWP b;
    return bar && WinQueryWindowPos(bar, &b) && b.cy <= dockConstants(b.cy).largestBar;
}

}  // namespace

bool setFrameDesktopRole(HWND mainFrame, bool tick) {
    ULONG role = WinQueryDesktopRole(mainFrame);
    bool docked = false;
    bool waiting = false;
    if (Settings.iAttach) {
        if (barToDockTo()) {
            docked = true;
            barAbsentTicks = 0;
        } else {
            if (tick && barAbsentTicks < kBarAbsentTicks) ++barAbsentTicks;
            docked = (role & DR_DOCK) && barAbsentTicks < kBarAbsentTicks;
            waiting = docked;  // for the bar to come back, tick by tick
        }
    }
    ULONG wanted = (Settings.iFloat ? DR_ABOVE : 0) | (docked ? DR_DOCK : 0) |
                   (Settings.iFloat || docked ? DR_ALLDESKTOPS : 0);
    if (wanted == role) return waiting;
    WinSetDesktopRole(mainFrame, wanted);
    return true;
}

bool keepOnTop(HWND mainFrame, bool tick) {
    bool busy = setFrameDesktopRole(mainFrame, tick);
    if (!Settings.iFloat && !Settings.iAttach) return busy;
    HWND target = Settings.iAttach ? findWarpCenter(nullptr) : HWND_TOP;
    if (Settings.iFloat || (Settings.iAttach && target != HWND_TOP))
        WinSetWindowPos(mainFrame, target, 0, 0, 0, 0, SWP_ZORDER);
    return busy;
}

DockConstants dockConstants(LONG barHeight) {
    if (barHeight == 22) return DockConstants{41, 23, 177, 49};
    return DockConstants{50, 27, 209, 49};
}

SWP dockedPosition(LONG barX, LONG barY, LONG barHeight, LONG btLeft, LONG btRight) {
    DockConstants k = dockConstants(barHeight);
    LONG w = k.buttonWidth;
    SWP swp;
    swp.x = barX + k.inset + w * (4 - btLeft) + (btLeft < 4 ? 1 : 0);
    swp.cx = k.baseWidth + w * btLeft + w * btRight + (btLeft >= 4 ? 1 : 0);
    swp.y = barY;
    swp.cy = barHeight;
    return swp;
}

namespace {

bool samePlace(const SWP& a, const SWP& b) { return a.x == b.x && a.y == b.y && a.cx == b.cx && a.cy == b.cy; }

// The docking request of the present bar and wanted place: how the window manager answered it.
struct DockRequest {
    bool open = false;
    SWP bar{}, wanted{};
    bool answered = false;
    SWP answer{};
} lastDock;

}  // namespace

bool dockOntoBar(HWND mainFrame) {
    if (!Settings.iAttach) return false;
    HWND bar = 0;
    findWarpCenter(&bar);
    if (!bar) return false;
    SWP b, f;
    if (!WinQueryWindowPos(bar, &b) || !WinQueryWindowPos(mainFrame, &f)) return false;
    SWP n = dockedPosition(b.x, b.y, b.cy, Settings.iBtLeft, Settings.iBtRight);
    if (samePlace(n, f)) {
        lastDock.open = false;
        return false;
    }
    if (b.cy > dockConstants(b.cy).largestBar) return false;
    // A window manager that refused the place gives the same answer again: once it has answered
    // a request twice alike, it is asked again only when the bar, the wanted place or the
    // frame's place changes. (The first answer may be a late one to an earlier placement.)
    if (lastDock.open && samePlace(lastDock.bar, b) && samePlace(lastDock.wanted, n)) {
        if (lastDock.answered && samePlace(lastDock.answer, f)) return false;
        lastDock.answered = true;
        lastDock.answer = f;
    } else {
        lastDock = DockRequest{true, b, n, false, SWP{}};
    }
    WinSetWindowPos(mainFrame, 0, n.x, n.y, n.cx, n.cy, SWP_MOVE | SWP_SIZE);
    return true;
}

namespace {

// The window timer runs while the frame has something to follow: from the start, and from each
// change on the desktop (another window raised over the frame, the bar moved, the frame resized)
// until its duties have found nothing to do for two seconds. A desktop at rest then wakes the
// window thread only for the meters' repaints.
constexpr int kRestAfterQuietTicks = 8;
int quietTicks = 0;
bool ticking = false;
// The settings notebook is open (run from a command): the toolkit's own wait, which runs its
// controls, does not watch the desktop, so the ticks do.
// Commands run from within it, which it refuses, nest.
int settingsOpen = 0;

bool timerStarted = false;  // by startWindowTimer: the window follows the desktop

void keepTicking(HWND client) {
    quietTicks = 0;
    if (ticking || !timerStarted) return;
    ticking = true;
    WinStartTimer(hab, client, ID_TIMER, TIMER_PERIOD_MS);
}

// The timer's duties, in their order; true when one of them did something or waits for more.
// Ticks count the time a docked frame waits for its bar; changes on the desktop do not.
bool followDesktop(bool tick) {
    bool busy = followFrameShape(MainFrame);
    busy = keepOnTop(MainFrame, tick) || busy;
    busy = dockOntoBar(MainFrame) || busy;
    return busy;
}

void onTick(HWND client) {
    ticking = true;
    bool busy = followDesktop(true) || settingsOpen > 0;
    if (busy) {
        quietTicks = 0;
    } else if (++quietTicks >= kRestAfterQuietTicks) {
        WinStopTimer(hab, client, ID_TIMER);
        ticking = false;
    }
}

}  // namespace

void startWindowTimer(HWND client) {
    timerStarted = true;
    WinWatchDesktop(client, TRUE);
    keepTicking(client);
}

namespace {

void popupMenu(HWND hwnd, bool fromKeyboard) {
    HWND bar = 0;
    if (Settings.iAttach) {
        findWarpCenter(&bar);
        if (bar) WinSetWindowPos(bar, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    }
    POINTL pt;
    WinQueryPointerPos(HWND_DESKTOP, &pt);
    // Asked from the keyboard with the pointer elsewhere: at the frame's lower left corner.
    SWP f;
    if (fromKeyboard && WinQueryWindowPos(MainFrame, &f) &&
        !(pt.x >= f.x && pt.x < f.x + f.cx && pt.y >= f.y && pt.y < f.y + f.cy))
        pt = POINTL{f.x, f.y};
    HWND menu = WinLoadMenu(MainFrame, 0, IDM_POPUP);
    if (!menu) return;
    WinPopupMenu(HWND_DESKTOP, MainFrame, menu, pt.x, pt.y, 0,
                 PU_HCONSTRAIN | PU_VCONSTRAIN | PU_MOUSEBUTTON1 | PU_MOUSEBUTTON2 | PU_KEYBOARD);
    // Our popup returns once the menu is gone (its command is already queued), so the menu
    // window is released here rather than kept for every right click of a long day.
    WinDestroyWindow(menu);
    (void)hwnd;
}

}  // namespace

void (*settingsCommand)(USHORT command) = nullptr;

MRESULT mainClientProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case IDM_READMAIL: runProgramMessage(MPFROMP(&Settings.cMailProg), MPFROMP(&Settings.cMailProgParm)); break;
        case IDM_CLOSE: WinPostMsg(hwnd, WM_QUIT, 0, 0); break;
        case IDM_GENERAL:
        case IDM_CPU:
        case IDM_MEMORY:
        case IDM_TRAFFIC:
        case IDM_MAIL:
        case IDM_CONNECTIVITY:
        case IDM_SOURCE:
        case IDM_ABOUT:
            if (settingsCommand) {
                // The notebook runs until it is closed; floating and docking may have changed.
                ++settingsOpen;
                settingsCommand(SHORT1FROMMP(mp1));
                --settingsOpen;
                keepTicking(hwnd);
            }
            break;
        default: break;
        }
        return 0;
    case WM_CONTROL: {
        USHORT id = SHORT1FROMMP(mp1);
        if (SHORT2FROMMP(mp1) == BN_PAINT && id >= ID_MAIL_PANE && id <= ID_CPU_PANE) {
            paintMeterPane(id, static_cast<const USERBUTTON*>(PVOIDFROMMP(mp2)));
            refreshPaneToolTips();
        }
        return 0;
    }
    case WM_CONTEXTMENU: popupMenu(hwnd, SHORT2FROMMP(mp2) != 0); return 0;
    case WM_TIMER:
        if (SHORT1FROMMP(mp1) == ID_TIMER) onTick(hwnd);
        break;
    case WM_DESKTOPCHANGED:
        followDesktop(false);
        keepTicking(hwnd);
        return 0;
    case UM_RUNPROGRAM: runProgramMessage(mp1, mp2); break;
    default: break;
    }
    return callReplacedProc(hwnd, msg, mp1, mp2);
}

MRESULT paneProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_BUTTON1DOWN:
        if (Settings.iLock) return MRFROMLONG(TRUE);
        WinSendMsg(WinQueryWindow(hwnd, QW_OWNER), WM_TRACKFRAME, MPFROMSHORT(TF_MOVE), 0);
        return MRFROMLONG(TRUE);
    case WM_BUTTON1DBLCLK:
        if (WinQueryWindowUShort(hwnd, QWS_ID) != ID_MAIL_PANE) break;
        // The check runs off the window thread with the same reactions, so the window never
        // waits for the mail server.
        requestMailCheck(hwnd);
        return 0;
    case WM_BUTTON2DOWN:
        WinSendMsg(WinQueryWindow(hwnd, QW_PARENT), WM_CONTEXTMENU, mp1, mp2);
        return MRFROMLONG(TRUE);
    default: break;
    }
    return callReplacedProc(hwnd, msg, mp1, mp2);
}
