// The dialog manager on the null driver: loading templates, the modal loop, and the keyboard.
#include <gtest/gtest.h>

#include <thread>

#include "pm/driver.h"
#include "pm/gpi/font.h"
#include "pm/win/menus.h"
#include "pm/drivers/null/null_driver.h"
#include "tests/pm/dialog_fixture.h"

namespace {

using dlgtest::Note;

struct Dialogs : dlgtest::DialogTest {};

constexpr ULONG V = WS_VISIBLE | WS_TABSTOP;

PVOID initParams = nullptr;
MRESULT initRecorder(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_INITDLG) initParams = PVOIDFROMMP(mp2);
    return WinDefDlgProc(dlg, msg, mp1, mp2);
}

TEST_F(Dialogs, LoadingPlacesControlsInDialogUnitsOfTheDialogFont) {
    static const DLGITEM items[] = {
        {WC_BUTTON, "~Ok", V | BS_PUSHBUTTON | BS_DEFAULT, 1024, 50, 1, 40, 12, nullptr},
        {WC_STATIC, "Tarvex Monitor", WS_VISIBLE | SS_TEXT, 1000, 12, 69, 210, 19, "24.Helv"},
    };
    static DLGTEMPLATE t{dlgtest::kTestDialog, "Settings", 0, FCF_TITLEBAR | FCF_DLGBORDER, 0, 0, 250, 182, "8.Helv", items, 2};
    registerDialogTemplate(dlgtest::kTestDialog, &t);
    EXPECT_EQ(findDialogTemplate(dlgtest::kTestDialog), &t);
    int params = 0;
    for (LONG dpi : {96, 192}) {
        SCOPED_TRACE(dpi);
        pm::setDisplayDpi(dpi);
        dlg = WinLoadDlg(HWND_DESKTOP, 0, initRecorder, 0, dlgtest::kTestDialog, &params);
        ASSERT_TRUE(dlg);
        EXPECT_EQ(initParams, &params);
        EXPECT_FALSE(WinIsWindowVisible(dlg)) << "loaded hidden";
        EXPECT_TRUE(WinIsWindowVisible(item(1024)) || !WinIsWindowVisible(dlg));
        POINTL pts[] = {{250, 182}, {50, 1}, {40, 12}};
        WinMapDlgPoints(dlg, pts, 3, TRUE);
        SWP d, ok;
        WinQueryWindowPos(dlg, &d);
        WinQueryWindowPos(item(1024), &ok);
        EXPECT_EQ(d.cx, pts[0].x);
        EXPECT_EQ(d.cy, pts[0].y);
        EXPECT_EQ(ok.x, pts[1].x);
        EXPECT_EQ(ok.y, pts[1].y);
        EXPECT_NEAR(ok.cx, pts[2].x, 1);
        EXPECT_NEAR(ok.cy, pts[2].y, 1);
        // A dialog unit is a quarter of an average character across, an eighth of one up: a
        // line of the dialog font fits into the 12 units of a button with room to spare.
        EXPECT_GT(ok.cy, 12 * dpi / 96);
        // Centred on the screen.
        EXPECT_EQ(d.x, (1280 - d.cx) / 2);
        EXPECT_EQ(d.y, (800 - d.cy) / 2);
        EXPECT_EQ(text(1000), "Tarvex Monitor");
        char font[32] = {};
        WinQueryPresParam(item(1000), PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, 0);
        EXPECT_STREQ(font, "24.Helv");
        WinQueryPresParam(item(1024), PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, 0);
        EXPECT_STREQ(font, "8.Helv") << "the dialog's font";
        if (dpi == 96) {
            LONG cx96 = d.cx;
            WinDestroyWindow(dlg);
            dlg = 0;
            pm::setDisplayDpi(192);
            dlg = WinLoadDlg(HWND_DESKTOP, 0, initRecorder, 0, dlgtest::kTestDialog, &params);
            WinQueryWindowPos(dlg, &d);
            EXPECT_NEAR(d.cx, 2 * cx96, 2 * cx96 / 10) << "the whole dialog scales with its font";
        }
        WinDestroyWindow(dlg);
        dlg = 0;
    }
    pm::setDisplayDpi(96);
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, 0, initRecorder, 0, 4242, nullptr), 0u) << "no such template";
}

TEST_F(Dialogs, ADialogGrowsToHoldAControlThatReachesPastItsEdges) {
    // A group box one unit taller than its page and a text past its right edge.
    static const DLGITEM items[] = {
        {WC_STATIC, "Behavior", WS_VISIBLE | SS_GROUPBOX, 1101, 4, 94, 80, 37, nullptr},
        {WC_STATIC, "x", WS_VISIBLE | SS_TEXT, 1, 210, 10, 20, 9, nullptr},
    };
    static DLGTEMPLATE t{dlgtest::kTestDialog, nullptr, 0, 0, 0, 0, 220, 130, "8.Helv", items, 2};
    registerDialogTemplate(dlgtest::kTestDialog, &t);
    dlg = WinLoadDlg(HWND_DESKTOP, 0, WinDefDlgProc, 0, dlgtest::kTestDialog, nullptr);
    ASSERT_TRUE(dlg);
    SWP d, box, x;
    WinQueryWindowPos(dlg, &d);
    WinQueryWindowPos(item(1101), &box);
    WinQueryWindowPos(item(1), &x);
    EXPECT_EQ(d.cy, box.y + box.cy);
    EXPECT_EQ(d.cx, x.x + x.cx);
    POINTL size{220, 130};
    WinMapDlgPoints(dlg, &size, 1, TRUE);
    EXPECT_GT(d.cy, size.y);
    EXPECT_EQ(d.x, (1280 - d.cx) / 2) << "still in the middle of the screen";
}

// The owner of a running dialog: counts its timer ticks, its posted messages and its input.
int ownerTicks = 0, ownerPosts = 0, ownerInput = 0, ownerPaints = 0;
MRESULT ownerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_TIMER: ++ownerTicks; return 0;
    case WM_USER: ++ownerPosts; return 0;
    case WM_BUTTON1DOWN:
    case WM_BUTTON1UP:
    case WM_CHAR: ++ownerInput; return 0;
    case WM_PAINT: ++ownerPaints; return WinDefWindowProc(hwnd, msg, mp1, mp2);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

TEST_F(Dialogs, ModalLoopKeepsTheOwnerAliveButRefusesItsInput) {
    WinRegisterClass(hab, "DialogsOwner", ownerProc, 0, 4);
    HWND owner = WinCreateWindow(HWND_DESKTOP, "DialogsOwner", "owner", WS_VISIBLE, 10, 10, 100, 40, 0, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_TRUE(owner);
    static const DLGITEM items[] = {{WC_BUTTON, "~Ok", V | BS_PUSHBUTTON | BS_DEFAULT, DID_OK, 10, 10, 40, 12, nullptr}};
    ASSERT_TRUE(load(items, owner));
    dlgtest::dismissOnCommand() = true;
    pm::processPending();
    ownerTicks = ownerPosts = ownerInput = ownerPaints = 0;
    WinStartTimer(hab, owner, 7, 5);
    // A monitor thread posts to the owner while the dialog runs.
    std::thread([owner] { WinPostMsg(owner, WM_USER, 0, 0); }).join();
    // Input for the owner, a repaint of it, then a few ticks, then the user presses Enter.
    HWND d = dlg;
    pm::nullScript([owner] {
        pm::inputMouse(owner, pm::MouseEvent::Button1Down, 20, 20, false);
        pm::inputMouse(owner, pm::MouseEvent::Button1Up, 20, 20, false);
        pm::inputKey(owner, VK_SPACE, ' ', false);
        WinInvalidateRect(owner, nullptr, FALSE);
    });
    std::function<void()> waitTicks = [d, &waitTicks] {
        if (ownerTicks < 3) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pm::nullScript(waitTicks);
            return;
        }
        pm::inputKey(d, VK_NEWLINE, '\r', false);
    };
    pm::nullScript(waitTicks);
    // A tip of the owner's does not show while the dialog runs, nor one shown before stay.
    WinSetToolTip(owner, "owner's tip");
    pm::inputMouse(owner, pm::MouseEvent::Move, 30, 30, false);
    EXPECT_EQ(pm::nullToolTipShown(), "owner's tip");
    std::string tipDuringDialog = "unset";
    pm::nullScript([owner, &tipDuringDialog] {
        pm::inputMouse(owner, pm::MouseEvent::Move, 31, 30, false);
        tipDuringDialog = pm::nullToolTipShown();
    });
    EXPECT_TRUE(WinIsWindowVisible(owner));
    ULONG result = WinProcessDlg(dlg);
    EXPECT_EQ(tipDuringDialog, "");
    EXPECT_EQ(result, DID_OK);
    EXPECT_FALSE(WinIsWindowVisible(dlg)) << "a dismissed dialog is hidden";
    EXPECT_GE(ownerTicks, 3);
    EXPECT_EQ(ownerPosts, 1);
    EXPECT_GE(ownerPaints, 1);
    EXPECT_EQ(ownerInput, 0);
    // Afterwards the owner has its input back.
    pm::inputKey(owner, VK_SPACE, ' ', false);
    pm::processPending();
    EXPECT_EQ(ownerInput, 1);
    WinStopTimer(hab, owner, 7);
    WinDestroyWindow(owner);
}

TEST_F(Dialogs, AQuitRequestEndsTheDialogAndStaysForTheMainLoop) {
    static const DLGITEM items[] = {{WC_BUTTON, "~Ok", V | BS_PUSHBUTTON, DID_OK, 10, 10, 40, 12, nullptr}};
    ASSERT_TRUE(load(items));
    pm::nullScript([] { WinPostMsg(0, WM_QUIT, 0, 0); });
    EXPECT_EQ(WinProcessDlg(dlg), DID_CANCEL);
    QMSG m;
    ASSERT_TRUE(WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.msg, WM_QUIT);
}

TEST_F(Dialogs, DefaultProcedureDismissesOnCommandsAndClose) {
    static const DLGITEM items[] = {{WC_BUTTON, "~Ok", V | BS_PUSHBUTTON, 77, 10, 10, 40, 12, nullptr}};
    static DLGTEMPLATE t{dlgtest::kTestDialog, "Test", 0, 0, 0, 0, 100, 50, "8.Helv", items, 1};
    registerDialogTemplate(dlgtest::kTestDialog, &t);
    struct Case {
        ULONG msg;
        MPARAM mp1;
        ULONG result;
    } cases[] = {{WM_COMMAND, MPFROMSHORT(77), 77}, {WM_CLOSE, 0, DID_CANCEL}};
    for (const auto& c : cases) {
        HWND d = WinLoadDlg(HWND_DESKTOP, 0, WinDefDlgProc, 0, dlgtest::kTestDialog, nullptr);
        ASSERT_TRUE(d);
        pm::nullScript([d, c] { WinPostMsg(d, c.msg, c.mp1, 0); });
        EXPECT_EQ(WinProcessDlg(d), c.result);
        WinDestroyWindow(d);
    }
    // WinDlgBox loads, runs and destroys.
    pm::nullScript([] { pm::inputKey(WinQueryWindow(HWND_DESKTOP, QW_TOP), VK_ESC, 0x1B, false); });
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, 0, WinDefDlgProc, 0, dlgtest::kTestDialog, nullptr), DID_CANCEL);
}

TEST_F(Dialogs, KeyboardMovesTheFocusAndPressesButtons) {
    static const DLGITEM items[] = {
        {WC_STATIC, "~User", WS_VISIBLE | SS_TEXT, 1017, 0, 80, 30, 10, nullptr},
        {WC_ENTRYFIELD, "", V | WS_GROUP | ES_MARGIN, 1007, 40, 80, 60, 8, nullptr},
        {WC_BUTTON, "~Gray", V | WS_GROUP | BS_AUTORADIOBUTTON, 1020, 0, 60, 60, 10, nullptr},
        {WC_BUTTON, "~Inverse", WS_VISIBLE | BS_AUTORADIOBUTTON, 1021, 0, 50, 60, 10, nullptr},
        {WC_BUTTON, "~Light", WS_VISIBLE | BS_AUTORADIOBUTTON, 1022, 0, 40, 60, 10, nullptr},
        {WC_BUTTON, "3~D look", V | WS_GROUP | BS_AUTOCHECKBOX, 1014, 0, 30, 60, 10, nullptr},
        {WC_BUTTON, "Hidden", WS_TABSTOP | BS_AUTOCHECKBOX, 1099, 0, 20, 60, 10, nullptr},
        {WC_BUTTON, "~Ok", V | WS_GROUP | BS_PUSHBUTTON | BS_DEFAULT, 1024, 0, 1, 40, 12, nullptr},
        {WC_BUTTON, "~Cancel", V | BS_PUSHBUTTON, 1025, 50, 1, 40, 12, nullptr},
    };
    ASSERT_TRUE(load(items));
    WinShowWindow(item(1099), FALSE);
    WinEnableControl(dlg, 1025, FALSE);
    auto focus = [&] { return WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID); };
    EXPECT_EQ(focus(), 1007);
    struct Step {
        USHORT vk;
        ULONG ch;
        USHORT flags;
        USHORT focusAfter;
        std::vector<Note> notes;
    } steps[] = {
        // Tab skips what is no tab stop, hidden or disabled, and wraps around.
        {VK_TAB, 0, 0, 1020, {}},
        {VK_TAB, 0, 0, 1014, {}},
        {VK_TAB, 0, 0, 1024, {}},
        {VK_TAB, 0, 0, 1007, {}},
        {VK_BACKTAB, 0, 0, 1024, {}},
        {VK_TAB, 0, KC_SHIFT, 1014, {}},
        {VK_TAB, 0, KC_SHIFT, 1020, {}},
        // Arrows move within the group and check the radio button they land on.
        {VK_DOWN, 0, 0, 1021, {{WM_CONTROL, 1021, BN_CLICKED}}},
        {VK_DOWN, 0, 0, 1022, {{WM_CONTROL, 1022, BN_CLICKED}}},
        {VK_DOWN, 0, 0, 1020, {{WM_CONTROL, 1020, BN_CLICKED}}},
        {VK_UP, 0, 0, 1022, {{WM_CONTROL, 1022, BN_CLICKED}}},
        // Space presses the button with the focus.
        {VK_TAB, 0, 0, 1014, {}},
        {VK_SPACE, ' ', 0, 1014, {{WM_CONTROL, 1014, BN_CLICKED}}},
        // Mnemonics: with Alt, or the letter alone where the focus does not type.
        {0, 'i', KC_ALT, 1021, {{WM_CONTROL, 1021, BN_CLICKED}}},
        {0, 'd', 0, 1014, {{WM_CONTROL, 1014, BN_CLICKED}}},
        {0, 'u', KC_ALT, 1007, {}},  // a label's mnemonic goes to the control after it
        {0, 'g', 0, 1007, {{WM_CONTROL, 1007, EN_CHANGE}}},  // typed into the entry field, not a mnemonic
        {0, 'c', KC_ALT, 1007, {}},  // a disabled button is not pressed
        // Enter gives the default button's command wherever the focus is; Esc DID_CANCEL.
        {VK_NEWLINE, '\r', 0, 1007, {{WM_COMMAND, 1024, CMDSRC_PUSHBUTTON}}},
        {VK_ESC, 0x1B, 0, 1007, {{WM_COMMAND, DID_CANCEL, CMDSRC_OTHER}}},
    };
    for (const auto& s : steps) {
        key(s.vk, s.ch, s.flags);
        pm::processPending();
        EXPECT_EQ(focus(), s.focusAfter) << "key " << s.vk << "/" << s.ch;
        EXPECT_EQ(takeNotes(), s.notes) << "key " << s.vk << "/" << s.ch;
    }
    EXPECT_EQ(text(1007), "g");
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 1021), 1);
    EXPECT_EQ(WinQueryButtonCheckstate(dlg, 1022), 0);
    // Without a default button Enter gives DID_OK.
    WinSendDlgItemMsg(dlg, 1024, BM_SETDEFAULT, MPFROMSHORT(FALSE), 0);
    key(VK_NEWLINE, '\r');
    pm::processPending();
    EXPECT_EQ(takeNotes(), (std::vector<Note>{{WM_COMMAND, DID_OK, CMDSRC_OTHER}}));
}

}  // namespace
