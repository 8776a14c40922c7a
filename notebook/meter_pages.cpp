// The CPU, Memory and TCP/IP pages: sampling intervals, what the local meters draw, the uptime
// source and the monitored interface. A drawing mode is one three-state check box whose text
// names its state; every click moves it on and the page relabels it.
#include <string>

#include "core/ids.h"
#include "core/settings.h"
#include "notebook/notebook.h"
#include "notebook/page_support.h"
#include "notebook/pages.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/win/win.h"
#include "samplers/interface_stats.h"
#include "samplers/remote_source.h"
#include "samplers/sample_history.h"

namespace {

constexpr const char* kGraphTexts[3] = {"None", "Bar", "Graph"};
constexpr const char* kTotalsTexts[3] = {"None", "In/Out", "In/Out/Totals"};

LONG modeState(HWND page, USHORT id) {
    const LONG state = static_cast<LONG>(WinQueryButtonCheckstate(page, id));
    return state >= 0 && state <= 2 ? state : 0;
}

void labelMode(HWND page, USHORT id, const char* const (&texts)[3]) {
    WinSetDlgItemText(page, id, texts[modeState(page, id)]);
}

void setMode(HWND page, USHORT id, LONG state, const char* const (&texts)[3]) {
    WinCheckButton(page, id, static_cast<USHORT>(state >= 0 && state <= 2 ? state : 0));
    labelMode(page, id, texts);
}

bool isClick(USHORT code) { return code == BN_CLICKED || code == BN_DBLCLICKED; }

// ---- CPU ---------------------------------------------------------------------------------------
namespace c = cpu_page;

void cpuInit(HWND page) {
    setMode(page, c::Graph, Settings.iCPUGraph, kGraphTexts);
    checkFrom(page, c::Text, Settings.iCPUText);
    checkFrom(page, c::AllProcessors, Settings.iCPUAll);
    setSpin(page, meter_page::Interval, 1, 10, Settings.iCPUInterval);
}

void cpuApply(HWND page) {
    Settings.iCPUInterval = querySpinValue(page, meter_page::Interval);
    const LONG graph = modeState(page, c::Graph);
    const LONG all = checkedState(page, c::AllProcessors);
    // The history's two series mean something else after either change: start it afresh.
    if (graph != Settings.iCPUGraph || all != Settings.iCPUAll) resetSampleHistory(cpuHistory);
    Settings.iCPUGraph = graph;
    Settings.iCPUAll = all;
    Settings.iCPUText = checkedState(page, c::Text);
}

// ---- Memory ------------------------------------------------------------------------------------
namespace m = memory_page;

void memoryInit(HWND page) {
    setSpin(page, meter_page::Interval, 1, 100, Settings.iRAMInterval);
    checkFrom(page, m::Uptime, Settings.iRAMUptime);
    checkFrom(page, m::Clock, Settings.iRAMClock);
    checkFrom(page, m::Ram, Settings.iRAMText);
    WinCheckButton(page, Settings.iRAMMethod ? m::HiRes : m::Standard, 1);
}

void memoryApply(HWND page) {
    Settings.iRAMInterval = querySpinValue(page, meter_page::Interval);
    Settings.iRAMUptime = checkedState(page, m::Uptime);
    Settings.iRAMClock = checkedState(page, m::Clock);
    Settings.iRAMText = checkedState(page, m::Ram);
    Settings.iRAMMethod = checkedState(page, m::HiRes);
}

// ---- TCP/IP ------------------------------------------------------------------------------------
namespace t = traffic_page;

void listInterface(void* context, LONG slot, const char* description, BOOL select) {
    const HWND combo = static_cast<HWND>(reinterpret_cast<uintptr_t>(context));
    const MRESULT at = WinSendMsg(combo, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(description));
    const SHORT index = static_cast<SHORT>(SHORT1FROMMR(at));
    if (index < 0) return;
    WinSendMsg(combo, LM_SETITEMHANDLE, MPFROMSHORT(static_cast<USHORT>(index)), MPFROMLONG(slot));
    if (select) WinSendMsg(combo, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(index)), MPFROMLONG(TRUE));
}

// The item selected in the interface list when the page opened, or at the last Apply.
SHORT shownInterfaceItem = LIT_NONE;

SHORT selectedInterface(HWND page) {
    return static_cast<SHORT>(SHORT1FROMMR(
        WinSendDlgItemMsg(page, t::Interfaces, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), 0)));
}

void trafficRelabel(HWND page) {
    labelMode(page, t::Graph, kGraphTexts);
    labelMode(page, t::Totals, kTotalsTexts);
    WinEnableControl(page, t::Adaptive, modeState(page, t::Graph) == 1);
}

// Whether the list holds another machine's devices, which have no slot of this computer's.
bool remoteListing = false;

struct RemoteListing {
    HWND combo;
    std::string shown;  // the device the meter shows
};

void listRemoteDevice(void* context, const char* name) {
    const auto& l = *static_cast<RemoteListing*>(context);
    listInterface(reinterpret_cast<void*>(static_cast<uintptr_t>(l.combo)), -1, name, l.shown == name);
}

void trafficInit(HWND page) {
    setSpin(page, meter_page::Interval, 1, 100, Settings.iIPInterval);
    setMode(page, t::Graph, Settings.iIPGraphEnabled, kGraphTexts);
    setMode(page, t::Totals, Settings.iIPTotals, kTotalsTexts);
    checkFrom(page, t::Adaptive, Settings.iIPAdaptive);
    WinEnableControl(page, t::Adaptive, Settings.iIPGraphEnabled == 1);
    const HWND combo = WinWindowFromID(page, t::Interfaces);
    remoteListing = remoteSourceActive();
    if (remoteListing) {
        // The devices of the machine the meters show.
        RemoteListing listing{combo, {}};
        RemoteTraffic shown;
        if (remoteTraffic(Settings.cIPInterface.str().c_str(), shown) == NO_ERROR) listing.shown = shown.name;
        listRemoteDevices(listRemoteDevice, &listing);
        shownInterfaceItem = selectedInterface(page);
        return;
    }
    interfaceStats.fillInterfaceList(listInterface, reinterpret_cast<void*>(static_cast<uintptr_t>(combo)));
    shownInterfaceItem = selectedInterface(page);
}

void trafficApply(HWND page) {
    const SHORT item = selectedInterface(page);
    // Only a choice of the user's changes the interface shown and the name stored for it.
    if (item != LIT_NONE && item != shownInterfaceItem) {
        shownInterfaceItem = item;
        char name[StringSetting::kSize] = {};
        WinSendDlgItemMsg(page, t::Interfaces, LM_QUERYITEMTEXT,
                          MPFROM2SHORT(static_cast<USHORT>(item), static_cast<USHORT>(sizeof name - 1)), MPFROMP(name));
        if (remoteListing) {
            // Another machine's device, kept by its name alone; this computer's slot stays.
            if (Settings.cIPInterface.str() != name) {
                resetSampleHistory(trafficHistory);
                Settings.cIPInterface = name;
            }
        } else {
            // The slot is kept for the interface chosen; one listed without a slot gets one now.
            LONG slot = static_cast<LONG>(
                LONGFROMMR(WinSendDlgItemMsg(page, t::Interfaces, LM_QUERYITEMHANDLE, MPFROMSHORT(static_cast<USHORT>(item)), 0)));
            const LONG kept = showInterface(name);
            if (slot < 0) slot = kept;
            if (slot >= 0) {
                if (slot != Settings.iIPCurrent) resetSampleHistory(trafficHistory);
                // The name goes with the slot, so a restart shows this interface whatever slot
                // it then has.
                Settings.cIPInterface = name;
                Settings.iIPCurrent = slot;
            }
        }
    }
    Settings.iIPInterval = querySpinValue(page, meter_page::Interval);
    Settings.iIPGraphEnabled = modeState(page, t::Graph);
    Settings.iIPTotals = modeState(page, t::Totals);
    Settings.iIPAdaptive = checkedState(page, t::Adaptive);
}

}  // namespace

MRESULT cpuPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        cpuInit(page);
        return 0;
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == c::Graph && isClick(SHORT2FROMMP(mp1))) labelMode(page, c::Graph, kGraphTexts);
        return 0;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == IDC_APPLY) cpuApply(page);
        return 0;
    default:
        return pageDefault(page, msg, mp1, mp2);
    }
}

MRESULT memoryPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        memoryInit(page);
        return 0;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == IDC_APPLY) memoryApply(page);
        return 0;
    default:
        return pageDefault(page, msg, mp1, mp2);
    }
}

MRESULT trafficPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        trafficInit(page);
        return 0;
    case WM_CONTROL: {
        const USHORT id = SHORT1FROMMP(mp1);
        if ((id == t::Graph || id == t::Totals) && isClick(SHORT2FROMMP(mp1))) trafficRelabel(page);
        return 0;
    }
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == IDC_APPLY) trafficApply(page);
        return 0;
    default:
        return pageDefault(page, msg, mp1, mp2);
    }
}
