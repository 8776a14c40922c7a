#include "app/startup.h"

#include "app/frame_placement.h"
#include "core/globals.h"
#include "core/ids.h"
#include "core/monitor_threads.h"
#include "core/profile_settings.h"
#include "core/settings.h"
#include "net/connectivity_monitor.h"
#include "net/mail_monitor.h"
#include "notebook/notebook.h"
#include "pm/dos/dos.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "res/resources.h"
#include "samplers/interface_stats.h"
#include "samplers/monitors.h"
#include "samplers/remote_source.h"
#include "ui/client_window.h"
#include "ui/frame_title.h"
#include "ui/palette.h"
#include "ui/pane_text_size.h"
#include "ui/splitter_bar.h"
#include "ui/window_tree.h"

#include <vector>

namespace {

// The display's font resolution, pels per inch.
LONG displayFontResolution() {
    LONG dpi = 96;
    if (HDC dc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, 0)) {
        DevQueryCaps(dc, CAPS_VERTICAL_FONT_RES, 1, &dpi);
        DevCloseDC(dc);
    }
    return dpi > 0 ? dpi : 96;
}

// A first start on a screen denser or coarser than 96 dpi, or with pane texts bigger or smaller
// than 8 points: the pane text follows the display's resolution and its point size, so the
// default size does too (a size from the profile is the user's and stays).
void scaleDefaultSize(LONG desktopTop) {
    // The mail pane's share of its half: at a fifth it is narrower than a count of 10k.
    if (!settingWasStored("iSplit2")) Settings.iSplit2 = 70;
    LONG dpi = displayFontResolution();
    LONG points = fontPoints(Settings.cFont1.str().c_str());
    if (dpi * points == 96 * 8) return;
    if (!settingWasStored("iSizeX")) Settings.iSizeX = Settings.iSizeX * dpi * points / (96 * 8);
    if (!settingWasStored("iSizeY")) {
        Settings.iSizeY = Settings.iSizeY * dpi * points / (96 * 8);
        if (!settingWasStored("iStartY")) Settings.iStartY = desktopTop - Settings.iSizeY;
    }
}

void restoreLayout() {
    splitSetPercent(findWindow(MainFrame, ID_SPLIT_CPU_TRAFFIC), Settings.iSplit1);
    splitSetPercent(findWindow(MainFrame, ID_SPLIT_MEMORY_MAIL), Settings.iSplit2);
    splitSetPercent(MainFrame, Settings.iSplit3);
    splitShowChild(MainFrame, ID_MAIL_PANE, Settings.iMailEnabled);
}

// The saved place and size, made usable on the screens there are now, before the frame shows.
void fitSavedPlace() {
    TRACKINFO ti{};
    WinSendMsg(MainFrame, WM_QUERYTRACKINFO, MPFROMLONG(static_cast<long>(TF_MOVE)), MPFROMP(&ti));
    std::vector<RECTL> screens(WinQueryScreenRects(nullptr, 0));
    screens.resize(WinQueryScreenRects(screens.data(), static_cast<ULONG>(screens.size())));
    FramePlace f = fitFrameOnScreens(FramePlace{Settings.iStartX, Settings.iStartY, Settings.iSizeX, Settings.iSizeY},
                                     screens, ti.ptlMinTrackSize.x, ti.ptlMinTrackSize.y);
    Settings.iStartX = f.x;
    Settings.iStartY = f.y;
    Settings.iSizeX = f.cx;
    Settings.iSizeY = f.cy;
}

void placeFrame() {
    fitSavedPlace();
    // Floating or docking goes out with the frame's first showing, before the window manager
    // takes it on.
    setFrameDesktopRole(MainFrame);
    const ULONG fl = SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE;
    WinSetWindowPos(MainFrame, 0, Settings.iStartX, Settings.iStartY, Settings.iSizeX, Settings.iSizeY, fl);
    WinSendMsg(MainFrame, WM_SETBORDERSIZE, MPFROMSHORT(3), MPFROMSHORT(3));
    WinSetWindowPos(MainFrame, 0, Settings.iStartX, Settings.iStartY, Settings.iSizeX, Settings.iSizeY, fl);
}

void readBackGeometry() {
    SWP swp;
    if (WinQueryWindowPos(MainFrame, &swp)) {
        Settings.iStartX = swp.x;
        Settings.iStartY = swp.y;
        Settings.iSizeX = swp.cx;
        Settings.iSizeY = swp.cy;
        // A size the window manager imposed on its own (a floating minimum) is not the user's.
        LONG cx = 0, cy = 0;
        if (WinQueryChosenSize(MainFrame, &cx, &cy)) {
            Settings.iSizeX = cx;
            Settings.iSizeY = cy;
        }
    }
    Settings.iSplit1 = splitGetPercent(findWindow(MainFrame, ID_SPLIT_CPU_TRAFFIC));
    Settings.iSplit2 = splitGetPercent(findWindow(MainFrame, ID_SPLIT_MEMORY_MAIL));
    Settings.iSplit3 = splitGetPercent(MainFrame);
}

}  // namespace

namespace {
// Set before the samplers' thread starts; read by it only.
SamplerPanes samplerPanes;

void samplersThread(ULONG) {
    DosSetThreadName("samplers");
    samplersMonitor(samplerPanes);
}
}  // namespace

APIRET startMonitorThreads(HWND uptimePane, HWND memoryPane, HWND cpuPane, HWND mailPane, HWND trafficPane,
                           HWND connectivityPane) {
    static TID tids[3];
    const ULONG stack = 32768;
    // The four local samplers share one thread and one timetable: at the default intervals
    // they wake it twice a second, and their panes are repainted together.
    samplerPanes = SamplerPanes{uptimePane, memoryPane, cpuPane, trafficPane};
    DosCreateThread(&tids[0], samplersThread, 0, CREATE_READY, stack);
    createMonitorThread(&tids[1], mailMonitor, mailPane, stack, "mail");
    return createMonitorThread(&tids[2], connectivityMonitor, connectivityPane, stack, "ping");
}

int monitorMain() {
    hab = WinInitialize(0);
    if (!hab) return -1;
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    if (!hmq) {
        WinTerminate(hab);
        return -2;
    }
    ULONG count = 0;
    Settings.processorCount = DosQuerySysInfo(QSV_NUMPROCESSORS, QSV_NUMPROCESSORS, &count, 4) == NO_ERROR
                                  ? static_cast<int32_t>(count)
                                  : 1;
    registerSplitterBar(hab);
    registerResources();
    settingsCommand = openSettingsNotebookFor;
    DosCreateMutexSem(nullptr, &siteListMutex, DC_SEM_SHARED, FALSE);
    SWP desktop;
    WinQueryWindowPos(HWND_DESKTOP, &desktop);

    MainFrame = createWindowTree(&mainFrameDef, HWND_DESKTOP, 0);
    if (MainFrame) {
        Settings.iStartY = desktop.y + desktop.cy - 26;
        loadSettings();
        scaleDefaultSize(desktop.y + desktop.cy);
        Settings.iIPCurrent = chooseShownInterface(Settings.cIPInterface.str().c_str(),
                                                   settingWasStored("iIPCurrent"), Settings.iIPCurrent);
        selectPalette(Settings.iCurrPalette);
        restoreLayout();
        startWindowTimer(WinWindowFromID(MainFrame, FID_CLIENT));
        hwndCpuPane = findWindow(MainFrame, ID_CPU_PANE);
        hwndTrafficPane = findWindow(MainFrame, ID_TRAFFIC_PANE);
        hwndMemoryPane = findWindow(MainFrame, ID_MEMORY_PANE);
        hwndMailPane = findWindow(MainFrame, ID_MAIL_PANE);
        setPaneFont(hwndCpuPane, Settings.cFont1.str().c_str());
        setPaneFont(hwndTrafficPane, Settings.cFont2.str().c_str());
        setPaneFont(hwndMemoryPane, Settings.cFont3.str().c_str());
        setPaneFont(hwndMailPane, Settings.cFont4.str().c_str());
        showSourceInTitle();
        placeFrame();
        // Another machine's figures: the fetching starts before the samplers that read them.
        startRemoteSource();
        startMonitorThreads(hwndMemoryPane, hwndMemoryPane, hwndCpuPane, hwndMailPane, hwndTrafficPane, 0);

        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, 0, 0, 0)) WinDispatchMsg(hab, &qmsg);

        queryPaneFont(hwndCpuPane, Settings.cFont1);
        queryPaneFont(hwndTrafficPane, Settings.cFont2);
        queryPaneFont(hwndMemoryPane, Settings.cFont3);
        queryPaneFont(hwndMailPane, Settings.cFont4);
        readBackGeometry();
        WinDestroyWindow(MainFrame);
        MainFrame = 0;
        rememberShownInterfaceBeforeSave();
        saveSettings();
    }
    // A monitor thread may hold the site list for the moment of a copy: the close is refused
    // then, and tried again shortly. One that keeps it longer finds it open until the end.
    for (int i = 0; i < 50 && DosCloseMutexSem(siteListMutex) == ERROR_SEM_BUSY; ++i) DosSleep(1);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
