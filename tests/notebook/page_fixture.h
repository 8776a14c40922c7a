// A settings page loaded on the null driver, driven through messages as the dialog manager and
// its controls would drive it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/ids.h"
#include "core/settings.h"
#include "notebook/notebook.h"
#include "notebook/pages.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/driver.h"
#include "pm/win/win.h"
#include "res/resources.h"

// The settings the pages edit, back at their defaults.
inline void resetPageSettings() {
    Settings.iCurrPalette = 1;
    Settings.iMailProtocol = 0;
    Settings.iPal0 = 0x000000;
    Settings.iPal1 = 0xCCCCCC;
    Settings.iPal2 = 0x808080;
    Settings.iPal3 = 0x00FFFF;
    Settings.iPal4 = 0xFF00FF;
    Settings.iPal5 = 0x808080;
    Settings.iFloat = 1;
    Settings.iLock = 0;
    Settings.iAttach = 1;
    Settings.iDrawBorder = 0;
    Settings.iBtLeft = 3;
    Settings.iBtRight = 1;
    Settings.iMailEnabled = 0;
    Settings.iMailLoop = 0;
    Settings.iMailBeep = 0;
    Settings.iMailRun = 0;
    Settings.iMailInterval = 30;
    Settings.cMailProgParm = "";
    Settings.cMailProg = "";
    Settings.cMailRun = "";
    Settings.cMailServ = "pop.example.com";
    Settings.cMailUser = "userid";
    Settings.cMailPass = "password";
    Settings.cMailPort = "110";
    Settings.iCPUInterval = 1;
    Settings.iCPUGraph = 2;
    Settings.iCPUText = 1;
    Settings.iCPUAll = 1;
    Settings.iIPInterval = 1;
    Settings.iIPGraphEnabled = 2;
    Settings.iIPTotals = 1;
    Settings.iIPCurrent = 0;
    Settings.cIPInterface = "";
    Settings.iIPAdaptive = 0;
    Settings.iRAMInterval = 1;
    Settings.iRAMUptime = 0;
    Settings.iRAMText = 1;
    Settings.iRAMClock = 0;
    Settings.iRAMMethod = 1;
    Settings.iConnRunProg = 0;
    Settings.iConnBeep = 0;
    Settings.iConnInterval = 60;
    Settings.cConnRunProg = "";
    Settings.cConnProgParm = "";
    Settings.cSourceUrl = "";
    Settings.cSourceUser = "";
    Settings.cSourcePass = "";
}

// Every helper works on the one window in page, so open() has to run before the others. The acting
// helpers drain the pending messages before they return, so a check on the next line sees what the
// posted messages did as well as the sent ones.
struct PageTest : ::testing::Test {
    HWND page = 0;

    void SetUp() override {
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        // The templates must be registered before open(), which loads a page by its template id.
        registerPageDialogs();
        resetPageSettings();
    }
    void TearDown() override {
        // The order matters: the page goes first, then the messages still queued are handled, and
        // the settings are reset last, so that nothing a page procedure writes on its way out
        // reaches the next test through the global Settings.
        if (page) WinDestroyWindow(page);
        page = 0;
        pm::processPending();
        resetPageSettings();
    }

    HWND open(PFNWP proc, ULONG templateId) {
        // Call this once in a test: page holds a single handle, and TearDown() destroys only that
        // one. A failed load is recorded below without ending the test, and 0 is returned.
        page = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, proc, 0, templateId, nullptr);
        pm::processPending();
        EXPECT_NE(page, 0u);
        return page;
    }

    HWND control(USHORT id) const { return WinWindowFromID(page, id); }
    MRESULT send(USHORT id, ULONG msg, MPARAM mp1 = 0, MPARAM mp2 = 0) const {
        return WinSendDlgItemMsg(page, id, msg, mp1, mp2);
    }

    // What the user does.
    void click(USHORT id) {
        send(id, BM_CLICK, 0, 0);
        pm::processPending();
    }
    void type(USHORT id, const std::string& text) {
        // Sets the text as a program would, through the window call; typeByUser() goes through the
        // control's input path instead.
        WinSetDlgItemText(page, id, text.c_str());
        pm::processPending();
    }
    // The text as the user's widget hands it over, typed or pasted.
    void typeByUser(USHORT id, const std::string& text) {
        pm::inputControlText(control(id), text.c_str());
        pm::processPending();
    }
    void select(USHORT list, SHORT index, bool on = true) {
        // The cast keeps the bits of a negative index, so LIT_NONE (-1) travels as 0xFFFF. With on
        // false the item is deselected.
        send(list, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(index)), MPFROMLONG(on ? TRUE : FALSE));
        pm::processPending();
    }
    void setSpin(USHORT id, LONG value) {
        send(id, SPBM_SETCURRENTVALUE, MPFROMLONG(value), 0);
        pm::processPending();
    }
    // A number typed into a numeric spin button.
    void typeNumber(USHORT id, LONG value) { type(id, std::to_string(value)); }
    // A command of the page's own (a push button), or the notebook's Apply.
    MRESULT command(USHORT id) {
        // Sent straight to the page, so no button with this id has to exist on it. The second
        // parameter carries what a push button reports: source 1, and FALSE for a command not
        // given with the mouse.
        MRESULT r = WinSendMsg(page, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(1, FALSE));
        pm::processPending();
        return r;
    }
    void apply() { command(IDC_APPLY); }

    // What the user sees.
    LONG checkState(USHORT id) const { return static_cast<LONG>(WinQueryButtonCheckstate(page, id)); }
    bool enabled(USHORT id) const { return WinIsWindowEnabled(control(id)) != 0; }
    std::string text(USHORT id) const {
        // A text longer than 1023 characters comes back cut.
        char buf[1024] = {};
        WinQueryDlgItemText(page, id, sizeof buf, buf);
        return buf;
    }
    LONG spinValue(USHORT id) const {
        // Stays -1 when the control does not answer, so a failed query does not pass for a value
        // of 0.
        LONG v = -1;
        // A length of 0 asks for the number itself, stored in v, rather than its text.
        // SPBQ_DONOTUPDATE keeps the query from changing the field it looks at.
        send(id, SPBM_QUERYVALUE, MPFROMP(&v), MPFROM2SHORT(0, SPBQ_DONOTUPDATE));
        return v;
    }
    SHORT selection(USHORT list) const {
        // With nothing selected the list answers LIT_NONE, 0xFFFF in the short, which the cast
        // turns back into -1.
        return static_cast<SHORT>(SHORT1FROMMR(send(list, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)))));
    }
    std::vector<std::string> items(USHORT list) const {
        std::vector<std::string> out;
        const LONG n = static_cast<LONG>(SHORT1FROMMR(send(list, LM_QUERYITEMCOUNT)));
        for (LONG i = 0; i < n; ++i) {
            // Cleared for each item, so a query that fills in nothing yields an empty string and
            // not the text of the item before.
            char buf[600] = {};
            send(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof buf), MPFROMP(buf));
            out.emplace_back(buf);
        }
        return out;
    }
    ULONG itemHandle(USHORT list, SHORT index) const {
        return LONGFROMMR(send(list, LM_QUERYITEMHANDLE, MPFROMSHORT(static_cast<USHORT>(index))));
    }
};
