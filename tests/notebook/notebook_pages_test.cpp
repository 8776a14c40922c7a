// The six settings pages inside the notebook, as a user meets them: opened from the popup menu,
// edited page by page, closed with "~Ok", and found again after a restart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/ids.h"
#include "core/profile_settings.h"
#include "core/settings.h"
#include "notebook/notebook.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/dos/dos.h"
#include "pm/dos/sysroot.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/prf/prf.h"
#include "pm/surface.h"
#include "pm/win/menus.h"
#include "pm/win/win.h"
#include "res/resources.h"
#include "samplers/remote_source.h"
#include "tests/notebook/monitor_sandbox.h"
#include "tests/notebook/page_fixture.h"
#include "ui/client_window.h"
#include "ui/palette.h"
#include "ui/splitter_bar.h"
#include "ui/window_tree.h"

namespace fs = std::filesystem;

namespace {

// These tests drive the open notebook from the outside: each queues steps with pm::nullScript and
// then sends the client window the menu command. That send does not return until the notebook has
// closed, so the steps run in between, and the checks after it see what the closing left. The
// settings are global and outlast a test, so the fixture resets them both before the window tree
// is built and after it is gone.
struct NotebookPages : MonitorSandbox {
    void prepareSettings() override {
        resetPageSettings();
        Settings.iEncripted = 1;  // as every start-up leaves it
        selectPalette(1);
    }
    void TearDown() override {
        // The base goes first, so the windows and the site list are gone before the settings under
        // them go back to their defaults.
        MonitorSandbox::TearDown();
        resetPageSettings();
        selectPalette(1);
    }

    // The page windows of the open notebook, in page order.
    static std::vector<HWND> pages() {
        // The notebook is taken to be the top window of the desktop, so this works only from a
        // step that runs while it is open.
        HWND top = WinQueryWindow(HWND_DESKTOP, QW_TOP);
        HWND book = WinWindowFromID(top, 1000);
        std::vector<HWND> out;
        // The walk begins at the first page, asks for the one after each id, and ends at id 0.
        // Pages that are not on top are found too, so a step can edit them without turning to
        // them.
        for (ULONG id = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, 0, MPFROM2SHORT(BKA_FIRST, 0))); id;
             id = LONGFROMMR(WinSendMsg(book, BKM_QUERYPAGEID, MPFROMLONG(static_cast<long>(id)), MPFROM2SHORT(BKA_NEXT, 0))))
            out.push_back(HWNDFROMMP(WinSendMsg(book, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(static_cast<long>(id)), 0)));
        return out;
    }
    // A click goes through the button's own handling, so a check box toggles from its present
    // state: the result depends on the defaults set before.
    static void click(HWND page, USHORT id) { WinSendDlgItemMsg(page, id, BM_CLICK, 0, 0); }
    static void pressFrame(USHORT id) { WinSendDlgItemMsg(WinQueryWindow(HWND_DESKTOP, QW_TOP), id, BM_CLICK, 0, 0); }

    // Reads the profile file itself and not the settings in memory, so a scrambled value comes
    // back as it is stored. The buffer starts zeroed and a key that is not found leaves it so,
    // which gives an empty string.
    std::string storedBytes(const char* key) const {
        HINI h = PrfOpenProfile(hab, ini.c_str());
        char buf[300] = {};
        // One byte is held back, so the buffer ends in a NUL even when the value fills it.
        ULONG cb = sizeof buf - 1;
        PrfQueryProfileData(h, kProfileApp, key, buf, &cb);
        PrfCloseProfile(h);
        return std::string(buf, strnlen(buf, cb));
    }
};

TEST_F(NotebookPages, EveryPageEditsTheRunningMonitorAndTheEditsSurviveARestart) {
    pm::nullScript([] {
        const std::vector<HWND> p = pages();
        // The assertion leaves only this step; it keeps the indexes below within the list.
        ASSERT_EQ(p.size(), 8u);
        click(p[0], general_page::FirstPalette + 7);  // "~Combined Black"
        click(p[0], general_page::Lock);
        click(p[1], cpu_page::AllProcessors);
        click(p[1], cpu_page::Graph);  // "Graph" to "None"
        // Fields on different pages are filled before anything is applied, so a single "~Ok" has
        // to gather the edits of all of them.
        WinSetDlgItemText(p[2], meter_page::Interval, "42");
        click(p[2], memory_page::Uptime);
        click(p[3], traffic_page::Totals);  // "In/Out" to "In/Out/Totals"
        click(p[4], mail_page::Enabled);
        WinSetDlgItemText(p[4], mail_page::Password, "hunter2");
        WinSetDlgItemText(p[4], mail_page::Port, "995");
        WinSetDlgItemText(p[5], connectivity_page::Site, "a.example");
        click(p[5], connectivity_page::Add);
        click(p[5], connectivity_page::Beep);
        // A port on the loopback where nothing listens: the fetch fails at once, and nowhere else.
        click(p[6], source_page::Remote);
        // The blanks around the address and the missing scheme and path are deliberate: the stored
        // value must come out trimmed and completed.
        WinSetDlgItemText(p[6], source_page::Url, "  127.0.0.1:9 ");
        WinSetDlgItemText(p[6], source_page::User, "watcher");
        WinSetDlgItemText(p[6], source_page::Password, "s3cret");
    });
    // Ok is a step of its own, after the edits. Without it the notebook would stay open and the
    // send below would not return.
    pm::nullScript([] { pressFrame(1024); });  // "~Ok"
    WinSendMsg(client, WM_COMMAND, MPFROMSHORT(311), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    // Nothing pending means both steps ran; otherwise the checks below would say nothing about the
    // edits.
    ASSERT_EQ(pm::nullScriptPending(), 0u);

    // In force at once.
    EXPECT_EQ(Settings.iCurrPalette, 7);
    // The index alone could change without the colours following, so the palette in use is
    // compared with the table's entry as well.
    EXPECT_EQ(currentPalette.text, PaletteTable[7].text);
    EXPECT_EQ(Settings.iLock, 1);
    EXPECT_EQ(Settings.iCPUAll, 0);
    EXPECT_EQ(Settings.iCPUGraph, 0);
    EXPECT_EQ(Settings.iRAMInterval, 42);
    EXPECT_EQ(Settings.iRAMUptime, 1);
    EXPECT_EQ(Settings.iIPTotals, 2);
    EXPECT_EQ(Settings.iMailEnabled, 1);
    EXPECT_EQ(Settings.cMailPass.str(), "hunter2");
    EXPECT_EQ(Settings.cMailPort.str(), "995");
    EXPECT_EQ(Settings.iConnBeep, 1);
    // The sandbox began with "b.example"; the site added later stands before it, so the list is
    // kept in order and not appended to.
    EXPECT_STREQ(Settings.SiteList, "a.example\nb.example\n");
    EXPECT_EQ(Settings.cSourceUrl.str(), "http://127.0.0.1:9/metrics");  // completed
    EXPECT_EQ(Settings.cSourceUser.str(), "watcher");
    EXPECT_TRUE(remoteSourceActive());
    // Ok set the remote source going, so it is stopped before its settings are reset below.
    stopRemoteSource();

    // The passwords are stored scrambled, never as typed.
    for (auto [key, typed] : {std::pair{"cMailPass", "hunter2"}, std::pair{"cSourcePass", "s3cret"}}) {
        std::string pass = storedBytes(key);
        EXPECT_NE(pass, typed);
        // Works in place on the string's own bytes and leaves its length alone, so the result can
        // be compared with what was typed.
        swapNibbles(pass.data());
        EXPECT_EQ(pass, typed);
    }

    // A restart: the defaults, then the profile.
    resetPageSettings();
    // The list in memory is dropped first, so the sites found after loading can only have come
    // from the profile.
    installSiteList(nullptr);
    loadSettings();
    EXPECT_EQ(Settings.iCurrPalette, 7);
    EXPECT_EQ(Settings.iLock, 1);
    EXPECT_EQ(Settings.iCPUAll, 0);
    EXPECT_EQ(Settings.iCPUGraph, 0);
    EXPECT_EQ(Settings.iRAMInterval, 42);
    EXPECT_EQ(Settings.iRAMUptime, 1);
    EXPECT_EQ(Settings.iIPTotals, 2);
    EXPECT_EQ(Settings.iMailEnabled, 1);
    EXPECT_EQ(Settings.cMailPass.str(), "hunter2");
    EXPECT_EQ(Settings.cMailPort.str(), "995");
    EXPECT_EQ(Settings.iConnBeep, 1);
    EXPECT_EQ(Settings.cSourceUrl.str(), "http://127.0.0.1:9/metrics");
    // Loading also undoes the scrambling: in memory the password is plain again.
    EXPECT_EQ(Settings.cSourcePass.str(), "s3cret");
    EXPECT_EQ(Settings.cSourceUser.str(), "watcher");
    Settings.cSourceUrl = "";
    EXPECT_STREQ(Settings.SiteList, "a.example\nb.example\n");
}

}  // namespace

namespace {

TEST_F(NotebookPages, TheColourSampleShowsInTheOpenNotebook) {
    // A colour unlike the expected one, so the test fails if the step ends before it reads the
    // pixel.
    ULONG seen = 0x123456;
    pm::nullScript([&] {
        HWND page = pages()[0];
        WinSendDlgItemMsg(page, general_page::ColorList, LM_SELECTITEM, MPFROMSHORT(4), MPFROMLONG(TRUE));  // Graph 2
        // The selection only marks the sample for repainting; the pending messages are handled
        // here so that the surface holds the new colour.
        pm::processPending();
        HWND sample = WinWindowFromID(page, general_page::Sample);
        HWND top = WinQueryWindow(HWND_DESKTOP, QW_TOP);
        SWP swp;
        WinQueryWindowPos(sample, &swp);
        // The middle of the sample in its own coordinates, clear of any border: a sample of 40 by
        // 20 gives (20, 10).
        POINTL mid{swp.cx / 2, swp.cy / 2};
        // The pixels belong to the surface of the top-level window, so the point is converted to
        // that window's coordinates before it is read.
        WinMapWindowPoints(sample, top, &mid, 1);
        const pm::Surface* s = pm::topLevelSurface(top);
        ASSERT_NE(s, nullptr);
        // Only the low 24 bits are colour; whatever the top byte holds is left out of the
        // comparison.
        seen = s->at(mid.x, mid.y) & 0xFFFFFF;
    });
    pm::nullScript([] { pressFrame(1025); });
    WinSendMsg(client, WM_COMMAND, MPFROMSHORT(311), MPFROM2SHORT(CMDSRC_MENU, FALSE));
    // Full red and blue without green, the colour of the list entry selected above.
    EXPECT_EQ(seen, 0xFF00FFu);
}

}  // namespace
