/*
 * Moves a simulated pointer over a top-level window with two children side by side and asks the
 * null driver after each step which tip is shown; an empty string means none. The steps build on
 * each other: the pointer's place, the button state and the texts set earlier carry over, so a
 * step moved or removed changes what the later ones find.
 */
#include <gtest/gtest.h>

#include <string>

#include "pm/driver.h"
#include "pm/win/menus.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/win.h"

// A window's tip shows while the pointer rests on it, follows its text, and goes with a button
// press, the pointer leaving, a menu, or the window itself.
TEST(ToolTips, ShownForTheWindowUnderThePointerAndFollowTheirText) {
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(WinRegisterClass(hab, "TipProbe", WinDefWindowProc, 0, 0));
    HWND top = WinCreateWindow(HWND_DESKTOP, "TipProbe", "", WS_VISIBLE, 100, 50, 200, 30, 0, HWND_TOP, 1, nullptr,
                               nullptr);
    HWND left = WinCreateWindow(top, "TipProbe", "", WS_VISIBLE, 0, 0, 100, 30, top, HWND_TOP, 2, nullptr, nullptr);
    HWND right = WinCreateWindow(top, "TipProbe", "", WS_VISIBLE, 100, 0, 100, 30, top, HWND_TOP, 3, nullptr, nullptr);
    ASSERT_TRUE(top && left && right);
    pm::processPending();
    WinSetToolTip(left, "left: 5%");
    WinSetToolTip(right, "");

    RECTL area{};
    // Pointer positions and the tip's area are in desktop coordinates. The left child starts at
    // 0,0 in a parent at 100,50 and measures 100 by 30, so its area runs from 100 to 200 across
    // and from 50 to 80 upwards.
    pm::inputMouse(top, pm::MouseEvent::Move, 120, 60, false);
    EXPECT_EQ(pm::nullToolTipShown(&area), "left: 5%");
    EXPECT_EQ(area.xLeft, 100);
    EXPECT_EQ(area.yBottom, 50);
    EXPECT_EQ(area.xRight, 200);
    EXPECT_EQ(area.yTop, 80);
    WinSetToolTip(left, "left: 7%");
    EXPECT_EQ(pm::nullToolTipShown(), "left: 7%") << "a tip shown follows its text";
    WinSetToolTip(right, "right");
    EXPECT_EQ(pm::nullToolTipShown(), "left: 7%") << "another window's text changes nothing shown";

    // The right child covers 200 to 300 across, so 250 lies in it and the text set earlier
    // appears.
    pm::inputMouse(top, pm::MouseEvent::Move, 250, 60, false);
    EXPECT_EQ(pm::nullToolTipShown(&area), "right");
    EXPECT_EQ(area.xLeft, 200);
    WinSetToolTip(right, nullptr);
    EXPECT_EQ(pm::nullToolTipShown(), "") << "a tip emptied while shown goes";

    pm::inputMouse(top, pm::MouseEvent::Move, 120, 60, false);
    EXPECT_EQ(pm::nullToolTipShown(), "left: 7%");
    pm::inputMouse(top, pm::MouseEvent::Button1Down, 120, 60, false);
    EXPECT_EQ(pm::nullToolTipShown(), "") << "a press hides it";
    pm::inputMouse(top, pm::MouseEvent::Move, 125, 60, false);
    EXPECT_EQ(pm::nullToolTipShown(), "") << "nor does it show while a button is held";
    // After the release, the next move brings the tip back.
    pm::inputMouse(top, pm::MouseEvent::Button1Up, 125, 60, false);
    pm::inputMouse(top, pm::MouseEvent::Move, 126, 60, false);
    EXPECT_EQ(pm::nullToolTipShown(), "left: 7%");
    pm::inputPointerLeft(top);
    EXPECT_EQ(pm::nullToolTipShown(), "");

    // Brings the tip back first, so that the menu has one to hide.
    pm::inputMouse(top, pm::MouseEvent::Move, 120, 60, false);
    static const MENUITEMDEF items[] = {{"~Close", 1, MIS_TEXT, nullptr, 0}};
    registerMenuTemplate(9901, items, 1);
    HWND menu = WinLoadMenu(top, 0, 9901);
    pm::nullChooseMenuItem(0);
    WinPopupMenu(HWND_DESKTOP, top, menu, 120, 60, 0, PU_KEYBOARD | PU_MOUSEBUTTON1);
    EXPECT_EQ(pm::nullToolTipShown(), "") << "a menu is never covered by a tip";

    pm::inputMouse(top, pm::MouseEvent::Move, 121, 60, false);
    EXPECT_EQ(pm::nullToolTipShown(), "left: 7%");
    // The pointer has not moved, so the destruction alone must take the tip away.
    WinDestroyWindow(left);
    EXPECT_EQ(pm::nullToolTipShown(), "") << "the tip goes with its window";
    WinDestroyWindow(menu);
    WinDestroyWindow(top);
}
