// The settings notebook worked with the keyboard alone, on the null driver: tables of keys with
// the focus, the page on top and the settings that follow each.
#include <gtest/gtest.h>

#include <cstring>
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
#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/menus.h"
#include "pm/win/win.h"
#include "res/resources.h"
#include "tests/notebook/monitor_sandbox.h"

namespace pm {
HWND notebookTopPageWindow(HWND notebook);
}

namespace {

namespace g = general_page;
namespace cn = connectivity_page;

constexpr USHORT kNotebook = 1000, kOk = 1024, kCancel = 1025, kApply = 1026;
// Where the focus is: the frame's own controls, or a page by its template.
constexpr USHORT kFrame = 0;

struct Key {
    USHORT vk;
    ULONG ch;
    USHORT mods;
};
Key alt(char c) { return {0, static_cast<ULONG>(c), KC_ALT}; }
Key vkey(USHORT vk, USHORT mods = 0) { return {vk, 0, mods}; }
Key chr(char c) { return {0, static_cast<ULONG>(c), 0}; }

struct Step {
    Key key;
    USHORT focusOn;  // kFrame or the template of the page the focus is on
    USHORT focusId;
    USHORT topPage;  // template of the page on top
    std::function<void()> check = nullptr;
};

struct NotebookKeys : MonitorSandbox {
    static HWND dialog() {
        HWND top = WinQueryWindow(HWND_DESKTOP, QW_TOP);
        char title[64] = {};
        WinQueryWindowText(top, sizeof title, title);
        return std::strcmp(title, "Tarvex Monitor Settings") == 0 && WinIsWindowVisible(top) ? top : 0;
    }
    static HWND topPage() { return pm::notebookTopPageWindow(WinWindowFromID(dialog(), kNotebook)); }
    static USHORT topPageTemplate() { return WinQueryWindowUShort(topPage(), QWS_ID); }
    static std::vector<std::string> listed() {
        std::vector<std::string> out;
        HWND list = WinWindowFromID(topPage(), cn::Sites);
        LONG n = static_cast<LONG>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, 0, 0)));
        for (LONG i = 0; i < n; ++i) {
            char buf[300] = {};
            WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(static_cast<USHORT>(i), sizeof buf), MPFROMP(buf));
            out.emplace_back(buf);
        }
        return out;
    }
    static bool enabledOnPage(USHORT id) { return WinIsWindowEnabled(WinWindowFromID(topPage(), id)) != 0; }

    // Opens the notebook at a page and presses the keys one by one while it is open; after each,
    // the focus and the page on top are compared with the step's. Steps after one that closed
    // the notebook are reported as not run.
    void run(USHORT command, USHORT firstFocusId, const std::vector<Step>& steps, bool closes = true) {
        pm::nullScript([firstFocusId] {
            ASSERT_TRUE(dialog());
            EXPECT_EQ(WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID), firstFocusId) << "first focus";
        });
        size_t pressed = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            // The key, then, once the modal loop has handled what it caused, the checks.
            pm::nullScript([&steps, &pressed, i] {
                HWND dlg = dialog();
                ASSERT_TRUE(dlg) << "step " << i << ": the notebook closed before it";
                ++pressed;
                pm::inputDialogKey(dlg, steps[i].key.vk, steps[i].key.ch, steps[i].key.mods);
                WinPostMsg(dlg, WM_NULL, 0, 0);
            });
            pm::nullScript([&steps, i] {
                const Step& s = steps[i];
                HWND dlg = dialog();
                ASSERT_TRUE(dlg) << "step " << i << " closed the notebook";
                HWND f = WinQueryFocus(HWND_DESKTOP);
                HWND parent = WinQueryWindow(f, QW_PARENT);
                USHORT on = parent == dlg ? kFrame : WinQueryWindowUShort(parent, QWS_ID);
                EXPECT_EQ(on, s.focusOn) << "step " << i;
                EXPECT_EQ(WinQueryWindowUShort(f, QWS_ID), s.focusId) << "step " << i;
                EXPECT_EQ(topPageTemplate(), s.topPage) << "step " << i;
                if (s.check) s.check();
            });
        }
        // A notebook that should have closed and did not is closed here, reported.
        pm::nullScript([closes] {
            if (HWND dlg = dialog()) {
                EXPECT_FALSE(closes) << "the last key did not close the notebook";
                WinPostMsg(dlg, WM_COMMAND, MPFROMSHORT(kCancel), 0);
            }
        });
        WinSendMsg(client, WM_COMMAND, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        EXPECT_EQ(pressed, steps.size()) << "the notebook closed before every key was pressed";
        EXPECT_FALSE(settingsNotebookOpen());
        // The last key closed the notebook: what it left is checked now.
        if (closes && !steps.empty() && steps.back().check) steps.back().check();
        pm::nullClearScript();
    }
};

constexpr USHORT GEN = IDD_GENERAL_PAGE, CPU = IDD_CPU_PAGE, MEM = IDD_MEMORY_PAGE, ABOUT = IDD_ABOUT_PAGE,
                 CONN = IDD_CONNECTIVITY_PAGE;

TEST_F(NotebookKeys, TabEntersThePageAndTheRadioGroupIsOneStop) {
    Settings.iCurrPalette = 3;  // "Dark Gray"
    auto checked = [](USHORT id) { return [id] { EXPECT_EQ(WinQueryButtonCheckstate(topPage(), id), 1); }; };
    run(IDM_GENERAL, kNotebook,
        {
            {vkey(VK_TAB), GEN, g::TextSize, GEN},  // from the tabs into the page, its top row
            {vkey(VK_TAB), GEN, g::CompactUnits, GEN},
            {vkey(VK_TAB), GEN, g::Float, GEN},
            {vkey(VK_TAB), GEN, g::Attach, GEN},
            {vkey(VK_TAB), GEN, g::Lock, GEN},
            {vkey(VK_TAB), GEN, g::LeftButtons, GEN},
            {vkey(VK_TAB), GEN, g::RightButtons, GEN},
            {vkey(VK_TAB), GEN, g::DrawBorder, GEN},
            {vkey(VK_TAB), GEN, g::FirstPalette + 3, GEN},  // the group, at its checked button
            {vkey(VK_DOWN), GEN, g::FirstPalette + 4, GEN, checked(g::FirstPalette + 4)},
            // One stop for the nine; the colours are grey but for the user palette.
            {vkey(VK_TAB), kFrame, kOk, GEN},
            {vkey(VK_TAB, KC_SHIFT), GEN, g::FirstPalette + 4, GEN},
            {vkey(VK_TAB, KC_SHIFT), GEN, g::DrawBorder, GEN},  // and back out of it in one
            {vkey(VK_TAB), GEN, g::FirstPalette + 4, GEN},
            {vkey(VK_DOWN), GEN, g::FirstPalette + 5, GEN},
            {vkey(VK_DOWN), GEN, g::FirstPalette + 6, GEN},
            {vkey(VK_DOWN), GEN, g::FirstPalette + 7, GEN},
            {vkey(VK_DOWN), GEN, g::UserPalette, GEN, checked(g::UserPalette)},
            {vkey(VK_TAB), GEN, g::ColorList, GEN},
            {vkey(VK_TAB), GEN, g::Blue, GEN},
            {vkey(VK_TAB), GEN, g::Green, GEN},
            {vkey(VK_TAB), GEN, g::Red, GEN},
            {vkey(VK_TAB), kFrame, kOk, GEN},
            {vkey(VK_TAB), kFrame, kCancel, GEN},
            {vkey(VK_TAB), kFrame, kApply, GEN},
            {vkey(VK_TAB), kFrame, kNotebook, GEN},
            {vkey(VK_NEWLINE), kFrame, 0, GEN, [] { EXPECT_EQ(Settings.iCurrPalette, 8); }},
        });
}

TEST_F(NotebookKeys, CtrlTabAndCtrlPageKeysTurnThePages) {
    run(IDM_GENERAL, kNotebook,
        {
            {vkey(VK_TAB), GEN, g::TextSize, GEN},
            {vkey(VK_TAB, KC_CTRL), kFrame, kNotebook, CPU},  // the page with the focus went
            {vkey(VK_TAB, KC_CTRL), kFrame, kNotebook, MEM},
            {vkey(VK_TAB, KC_CTRL | KC_SHIFT), kFrame, kNotebook, CPU},
            {vkey(VK_PAGEDOWN, KC_CTRL), kFrame, kNotebook, MEM},
            {vkey(VK_PAGEUP, KC_CTRL), kFrame, kNotebook, CPU},
            {vkey(VK_PAGEUP, KC_CTRL), kFrame, kNotebook, GEN},
            {vkey(VK_PAGEUP, KC_CTRL), kFrame, kNotebook, ABOUT},  // round from the first to the last
            {vkey(VK_PAGEDOWN, KC_CTRL), kFrame, kNotebook, GEN},
            {vkey(VK_RIGHT), kFrame, kNotebook, CPU},  // arrows on the tabs
            {vkey(VK_LEFT), kFrame, kNotebook, GEN},
            {vkey(VK_LEFT), kFrame, kNotebook, GEN},  // no page before the first
            {vkey(VK_TAB, KC_SHIFT), kFrame, kApply, GEN},
            {vkey(VK_PAGEDOWN, KC_CTRL), kFrame, kApply, CPU},  // a focus on the buttons stays
            {vkey(VK_ESC), kFrame, 0, CPU},
        });
}

TEST_F(NotebookKeys, ARepeatedMnemonicMovesAndAUniqueOnePresses) {
    Settings.iFloat = 1;
    Settings.iCurrPalette = 1;
    run(IDM_GENERAL, kNotebook,
        {
            // "~Gray", "~Green on Black": the focus goes round them, nothing is pressed.
            {alt('g'), GEN, g::FirstPalette + 0, GEN},
            {alt('g'), GEN, g::FirstPalette + 4, GEN},
            {alt('g'), GEN, g::FirstPalette + 0, GEN,
             [] { EXPECT_EQ(WinQueryButtonCheckstate(topPage(), g::FirstPalette + 1), 1) << "a shared letter pressed a button"; }},
            // "~Attach", "D~ark Gray", then the frame's "~Apply".
            {alt('a'), GEN, g::Attach, GEN},
            {alt('a'), GEN, g::FirstPalette + 3, GEN},
            {alt('a'), kFrame, kApply, GEN},
            {alt('a'), GEN, g::Attach, GEN},
            // "~Combined Black" before "~Cancel".
            {alt('c'), GEN, g::FirstPalette + 7, GEN},
            {alt('c'), kFrame, kCancel, GEN},
            // A letter of one button presses it: "~Float on top" unchecks.
            {alt('f'), GEN, g::Float, GEN, [] { EXPECT_EQ(WinQueryButtonCheckstate(topPage(), g::Float), 0); }},
            {alt('u'), GEN, g::UserPalette, GEN, [] { EXPECT_EQ(WinQueryButtonCheckstate(topPage(), g::UserPalette), 1); }},
            {alt('o'), kFrame, 0, GEN, [] {
                 EXPECT_EQ(Settings.iFloat, 0);
                 EXPECT_EQ(Settings.iCurrPalette, 8);  // the user palette
             }},
        });
}

TEST_F(NotebookKeys, EnterInTheSiteFieldAddsAndOkTakesWhatWasTyped) {
    Settings.iConnInterval = 60;
    auto typeKeys = [](const std::string& text) {
        std::vector<Step> out;
        for (char c : text) out.push_back({chr(c), CONN, cn::Site, CONN});
        return out;
    };
    std::vector<Step> steps = {
        {vkey(VK_TAB), CONN, cn::Interval, CONN},
        // In a spin field Enter is Ok's, with the number typed there: tested below.
        {vkey(VK_TAB), CONN, cn::Site, CONN},
    };
    for (auto& s : typeKeys("a.example")) steps.push_back(s);
    steps.push_back({vkey(VK_NEWLINE), CONN, cn::Site, CONN, [] {
                         EXPECT_EQ(listed(), (std::vector<std::string>{"a.example", "b.example"}));
                         EXPECT_FALSE(enabledOnPage(cn::Add));
                     }});
    // Enter with nothing new to add keeps the notebook open too.
    steps.push_back({vkey(VK_NEWLINE), CONN, cn::Site, CONN, [] { EXPECT_EQ(listed().size(), 2u); }});
    // Down the list to "b.example" and Del: the focus goes back to the field, where the deleted
    // site stands and can be added again.
    steps.push_back({vkey(VK_TAB), CONN, cn::Sites, CONN});
    steps.push_back({vkey(VK_DOWN), CONN, cn::Sites, CONN});
    steps.push_back({vkey(VK_DOWN), CONN, cn::Sites, CONN});
    steps.push_back({alt('d'), CONN, cn::Site, CONN, [] {
                         EXPECT_EQ(listed(), (std::vector<std::string>{"a.example"}));
                         EXPECT_TRUE(enabledOnPage(cn::Add));
                     }});
    // Edit the selected "a.example": Enter updates it in place.
    steps.push_back({vkey(VK_TAB), CONN, cn::Sites, CONN});
    steps.push_back({vkey(VK_UP), CONN, cn::Sites, CONN});
    steps.push_back({vkey(VK_TAB, KC_SHIFT), CONN, cn::Site, CONN});
    steps.push_back({vkey(VK_BACKSPACE), CONN, cn::Site, CONN});
    steps.push_back({chr('g'), CONN, cn::Site, CONN});
    steps.push_back({vkey(VK_NEWLINE), CONN, cn::Site, CONN, [] { EXPECT_EQ(listed(), (std::vector<std::string>{"a.examplg"})); }});
    // Edited again and never updated: Ok (here Alt+O from the field) takes the edit.
    steps.push_back({vkey(VK_BACKSPACE), CONN, cn::Site, CONN});
    steps.push_back({chr('c'), CONN, cn::Site, CONN});
    steps.push_back({alt('o'), kFrame, 0, CONN, [] { EXPECT_STREQ(Settings.SiteList, "a.examplc\n"); }});
    run(IDM_CONNECTIVITY, kNotebook, steps);
}

TEST_F(NotebookKeys, OkAddsASiteTypedAndNeverAdded) {
    run(IDM_CONNECTIVITY, kNotebook,
        {
            {vkey(VK_TAB), CONN, cn::Interval, CONN},
            {vkey(VK_TAB), CONN, cn::Site, CONN},
            {chr('z'), CONN, cn::Site, CONN},
            {alt('o'), kFrame, 0, CONN, [] { EXPECT_STREQ(Settings.SiteList, "b.example\nz\n"); }},
        });
}

// A site put into the field by selecting it, then deleted, is not brought back by Ok.
TEST_F(NotebookKeys, OkDoesNotBringBackADeletedSite) {
    run(IDM_CONNECTIVITY, kNotebook,
        {
            {vkey(VK_TAB), CONN, cn::Interval, CONN},
            {vkey(VK_TAB), CONN, cn::Site, CONN},
            {vkey(VK_TAB), CONN, cn::Sites, CONN},
            {vkey(VK_DOWN), CONN, cn::Sites, CONN},
            {alt('d'), CONN, cn::Site, CONN},
            {vkey(VK_NEWLINE, 0), CONN, cn::Site, CONN},  // Enter in the field: Add, as its button is enabled
            {alt('d'), CONN, cn::Site, CONN},  // Del is grey: nothing selected; the focus stays
            {vkey(VK_TAB), CONN, cn::Sites, CONN},
            {vkey(VK_DOWN), CONN, cn::Sites, CONN},
            {alt('d'), CONN, cn::Site, CONN},
            {alt('o'), kFrame, 0, CONN, [] { EXPECT_STREQ(Settings.SiteList, ""); }},
        });
}

TEST_F(NotebookKeys, EnterInASpinFieldAppliesTheTypedNumber) {
    Settings.iConnInterval = 60;
    run(IDM_CONNECTIVITY, kNotebook,
        {
            {vkey(VK_TAB), CONN, cn::Interval, CONN},
            {vkey(VK_BACKSPACE), CONN, cn::Interval, CONN},
            {vkey(VK_BACKSPACE), CONN, cn::Interval, CONN},
            {chr('7'), CONN, cn::Interval, CONN},
            {vkey(VK_NEWLINE), kFrame, 0, CONN, [] { EXPECT_EQ(Settings.iConnInterval, 7); }},
        });
}

}  // namespace
