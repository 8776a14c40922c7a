/*
 * Drives a complete monitor frame through the null display driver and checks its docking,
 * stacking, dragging, menus, fonts, desktop role and timer. The MonitorWindow fixture builds the
 * frame and sets the shared Settings. A test then describes the desktop as a list of windows,
 * sends a timer message or feeds in input, and reads back the frame's state or the restacks the
 * driver recorded. Desktop lists run from the bottom window to the top one, and y grows upward.
 * Reading the restacks also empties the record, so tests drain it before the step they measure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/ids.h"
#include "core/settings.h"
#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/menus.h"
#include "pm/win/switch_list.h"
#include "pm/win/win.h"
#include "res/resources.h"
#include "ui/client_window.h"
#include "ui/palette.h"
#include "ui/splitter_bar.h"
#include "ui/window_tree.h"

namespace {

// With height 26 and right 1, going from left 0 to left 3 moves x from 159 to 78 past the bar's
// edge and widens the window from 236 to 317. Both change by 81, or 27 for each step of left, so
// the right edge stays at 395. The last row also shows that barX is added and barY passed through.
TEST(Docking, PositionsForTheBarsOfTheTable) {
    struct Case {
        LONG barX, barY, h, left, right;
        LONG x, cx, cy;
    } cases[] = {
        {0, 0, 26, 3, 1, 78, 317, 26},
        {0, 0, 26, 4, 0, 50, 318, 26},
        {0, 0, 22, 0, 0, 134, 177, 22},
        {100, 40, 26, 0, 1, 100 + 50 + 108 + 1, 209 + 27, 26},
    };
    for (const auto& c : cases) {
        SWP s = dockedPosition(c.barX, c.barY, c.h, c.left, c.right);
        EXPECT_EQ(s.x, c.x) << c.h << " " << c.left << " " << c.right;
        EXPECT_EQ(s.cx, c.cx) << c.h << " " << c.left << " " << c.right;
        EXPECT_EQ(s.cy, c.cy);
        EXPECT_EQ(s.y, c.barY);
    }
}

// Each test starts with a new frame at 200,300, sized 318 by 26, on a desktop without other
// windows. Settings is global and tests change it, so SetUp assigns the fields they rely on again.
struct MonitorWindow : ::testing::Test {
    HWND frame = 0;
    unsigned long frameHost = 0;

    void SetUp() override {
        pm::nullSetDesktopSize(1280, 800);
        pm::nullSetDesktopWindows({});
        hab = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
        registerSplitterBar(hab);
        registerResources();
        Settings.iFloat = 1;
        Settings.iAttach = 1;
        Settings.iLock = 0;
        Settings.iBtLeft = 3;
        Settings.iBtRight = 1;
        frame = MainFrame = createWindowTree(&mainFrameDef, HWND_DESKTOP, 0);
        ASSERT_NE(frame, 0u);
        splitSetPercent(frame, 70);
        WinSetWindowPos(frame, 0, 200, 300, 318, 26, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        WinSendMsg(frame, WM_SETBORDERSIZE, MPFROMSHORT(3), MPFROMSHORT(3));
        WinSetWindowPos(frame, 0, 200, 300, 318, 26, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        pm::processPending();
        pm::nullTakeRestacks();
        // The null driver's host id of a window is its host record's address; find ours.
        ULONG n = WinQuerySwitchList(hab, nullptr, 0);
        EXPECT_EQ(n, 0u);
    }
    void TearDown() override {
        // Scripted input is dropped first, so no step left over from a test can run while the
        // frame is being destroyed.
        pm::nullClearScript();
        pm::nullSetDesktopWindows({});
        WinDestroyWindow(frame);
        MainFrame = 0;
        pm::processPending();
    }
    // Sends the timer message straight to the client, so the work is done on return and no test
    // waits for real time.
    void tick() {
        WinSendMsg(WinWindowFromID(frame, FID_CLIENT), WM_TIMER, MPFROMSHORT(ID_TIMER), 0);
    }
    static pm::DesktopWindow desk(unsigned long id, const char* title, LONG x, LONG y, LONG cx, LONG cy, bool visible = true) {
        pm::DesktopWindow d;
        d.id = id;
        d.title = title;
        d.visible = visible;
        d.rect = RECTL{x, y, x + cx, y + cy};
        return d;
    }
    SWP pos() {
        SWP s;
        WinQueryWindowPos(frame, &s);
        return s;
    }
};

TEST_F(MonitorWindow, DocksOntoTheBarWithinOneTick) {
    pm::nullSetDesktopWindows({desk(7001, "WarpCenter", 0, 0, 1280, 26)});
    tick();
    SWP s = pos();
    EXPECT_EQ(s.x, 78);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.cx, 317);
    EXPECT_EQ(s.cy, 26);
    Settings.iAttach = 0;
    WinSetWindowPos(frame, 0, 500, 500, 318, 26, SWP_MOVE | SWP_SIZE);
    tick();
    EXPECT_EQ(pos().x, 500) << "without docking the frame stays where it was put";
}

// The limit is checked from both sides: a height of 50 leaves the frame at x 200, while 49 docks
// it and gives it the bar's height.
TEST_F(MonitorWindow, BarsOfFiftyPixelsOrMoreAreNotDockedTo) {
    pm::nullSetDesktopWindows({desk(7001, "SmartCenter", 0, 0, 1280, 50)});
    tick();
    EXPECT_EQ(pos().x, 200);
    pm::nullSetDesktopWindows({desk(7001, "SmartCenter", 0, 0, 1280, 49)});
    tick();
    EXPECT_EQ(pos().cy, 49);
}

// The search follows list order. It passes over 7001 for its lower case title and 7002 because it
// is hidden, which leaves 7003 at y 100. 7004 would match too but comes later.
TEST_F(MonitorWindow, OnlyTheFirstVisibleExactTitleCounts) {
    pm::nullSetDesktopWindows({desk(7001, "warpcenter", 0, 700, 1280, 26), desk(7002, "WarpCenter", 0, 600, 1280, 22, false),
                               desk(7003, "WarpCenter", 0, 100, 1280, 26), desk(7004, "WarpCenter", 0, 0, 1280, 22)});
    HWND bar = 0;
    findWarpCenter(&bar);
    SWP b;
    ASSERT_TRUE(WinQueryWindowPos(bar, &b));
    EXPECT_EQ(b.y, 100);
    tick();
    EXPECT_EQ(pos().y, 100);
    EXPECT_EQ(pos().cy, 26);
}

// Docking to a covered bar wins over floating: in both rows with attach 1 and bar 1 the frame goes
// under the window above the bar. Otherwise floating sends it to the top, and without floating it
// is left alone. The frame is not in these lists, so it can't be skipped as already in place.
TEST_F(MonitorWindow, ZOrderRuleForFloatAndAttach) {
    const unsigned long barId = 7001, aboveId = 7002;
    struct Case {
        int fl, attach;
        int bar;  // 0 missing, 1 with a window above it, 2 topmost
        bool restacked;
        unsigned long below;  // the window the frame goes under; 0 the top
    } cases[] = {
        {0, 0, 1, false, 0}, {1, 0, 1, true, 0},        {0, 1, 0, false, 0}, {0, 1, 1, true, aboveId},
        {0, 1, 2, false, 0}, {1, 1, 1, true, aboveId}, {1, 1, 2, true, 0},  {1, 1, 0, true, 0},
    };
    for (const auto& c : cases) {
        Settings.iFloat = c.fl;
        Settings.iAttach = c.attach;
        std::vector<pm::DesktopWindow> list;
        if (c.bar) list.push_back(desk(barId, "WarpCenter", 0, 0, 1280, 26));
        if (c.bar == 1) list.push_back(desk(aboveId, "Editor", 10, 10, 400, 400));
        pm::nullSetDesktopWindows(list);
        pm::nullTakeRestacks();
        keepOnTop(frame);
        auto r = pm::nullTakeRestacks();
        std::string what = "float " + std::to_string(c.fl) + " attach " + std::to_string(c.attach) + " bar " +
                           std::to_string(c.bar);
        ASSERT_EQ(r.size(), c.restacked ? 1u : 0u) << what;
        if (c.restacked) {
            EXPECT_EQ(r[0].second, c.below) << what;
        }
    }
}

TEST_F(MonitorWindow, AFrameAlreadyInPlaceIsNotRestacked) {
    Settings.iAttach = 0;
    keepOnTop(frame);
    auto r = pm::nullTakeRestacks();
    ASSERT_EQ(r.size(), 1u);
    // The frame's host id is learned from the restack it caused, because the next list has to name
    // the frame itself.
    unsigned long me = r[0].first;
    pm::nullSetDesktopWindows({desk(7001, "Editor", 0, 0, 100, 100), desk(me, "Tarvex Monitor", 200, 300, 318, 26)});
    keepOnTop(frame);
    EXPECT_TRUE(pm::nullTakeRestacks().empty()) << "already on top: nothing goes to the display";
}

TEST_F(MonitorWindow, AFloatingFrameAndTheWindowItOwnsAlreadyInPlaceAreNotRestacked) {
    Settings.iAttach = 0;
    Settings.iFloat = 1;
    // A window the frame owns (a dialog, say) is shown above it.
    HWND dialog = WinCreateWindow(HWND_DESKTOP, WC_STATIC, "Settings", 0, 300, 400, 200, 100, frame, HWND_TOP, 1, nullptr,
                                  nullptr);
    ASSERT_NE(dialog, 0u);
    WinShowWindow(dialog, TRUE);
    pm::nullTakeRestacks();
    keepOnTop(frame);
    auto r = pm::nullTakeRestacks();
    ASSERT_EQ(r.size(), 2u) << "the frame goes to the top and its dialog above it";
    unsigned long me = r[0].first, owned = r[1].first;
    EXPECT_EQ(r[0].second, 0u);
    EXPECT_EQ(r[1].second, 0u);
    // The desktop now stacks them so, bottom first.
    pm::nullSetDesktopWindows({desk(7001, "Editor", 0, 0, 100, 100), desk(me, "Tarvex Monitor", 200, 300, 318, 26),
                               desk(owned, "Settings", 300, 400, 200, 100)});
    // An owned dialog above the frame must not count as covering it, or every tick would restack
    // the pair although nothing changed.
    for (int tick = 0; tick < 3; ++tick) {
        keepOnTop(frame);
        EXPECT_TRUE(pm::nullTakeRestacks().empty()) << "tick " << tick << ": already in place, nothing goes to the display";
    }
    // The editor raised over both: both come back, the dialog above the frame.
    pm::nullSetDesktopWindows({desk(me, "Tarvex Monitor", 200, 300, 318, 26), desk(owned, "Settings", 300, 400, 200, 100),
                               desk(7001, "Editor", 0, 0, 100, 100)});
    keepOnTop(frame);
    r = pm::nullTakeRestacks();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].first, me);
    EXPECT_EQ(r[1].first, owned);
    WinDestroyWindow(dialog);
}

// The first drag goes 30 right and 100 down, from 200,300 to 230,200. With the lock on, the same
// input must leave the frame there.
TEST_F(MonitorWindow, DraggingAPaneMovesTheFrameUnlessLocked) {
    pm::nullSetDesktopWindows({});
    Settings.iAttach = 0;
    HWND cpu = findWindow(frame, ID_CPU_PANE);
    auto drag = [&] {
        POINTL p{10, 10};
        WinMapWindowPoints(cpu, HWND_DESKTOP, &p, 1);
        pm::inputMouse(frame, pm::MouseEvent::Button1Down, p.x, p.y, false);
        // Scripted steps are delivered from within processPending, so they can reach a drag that
        // keeps control until the button is released.
        pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Move, p.x + 30, p.y - 100, false); });
        pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Button1Up, p.x + 30, p.y - 100, false); });
        pm::processPending();
        // With the frame locked the steps may not be used up. The rest are dropped and the release
        // is sent once more, so the button does not stay down.
        pm::nullClearScript();
        pm::inputMouse(frame, pm::MouseEvent::Button1Up, p.x + 30, p.y - 100, false);
        pm::processPending();
    };
    drag();
    EXPECT_EQ(pos().x, 230);
    EXPECT_EQ(pos().y, 200);
    EXPECT_EQ(pos().cx, 318) << "a move keeps the size";
    Settings.iLock = 1;
    drag();
    EXPECT_EQ(pos().x, 230);
    EXPECT_EQ(pos().y, 200);
}

TEST_F(MonitorWindow, RightButtonOnAPaneOpensTheMenuAndCloseQuits) {
    pm::nullSetDesktopWindows({});
    HWND traffic = findWindow(frame, ID_TRAFFIC_PANE);
    POINTL p{5, 5};
    WinMapWindowPoints(traffic, HWND_DESKTOP, &p, 1);
    pm::nullChooseMenuItem(IDM_CLOSE);
    pm::inputMouse(frame, pm::MouseEvent::Button2Down, p.x, p.y, false);
    pm::inputMouse(frame, pm::MouseEvent::Button2Up, p.x, p.y, false);
    QMSG m;
    int guard = 0;
    while (WinGetMsg(hab, &m, 0, 0, 0) && ++guard < 100) WinDispatchMsg(hab, &m);
    // WinGetMsg returns false on WM_QUIT and leaves it in m. If the guard ends the loop instead, m
    // holds some other message and this fails.
    EXPECT_EQ(m.msg, WM_QUIT) << "Close ends the message loop";
    POINTL at;
    auto items = pm::nullLastMenuShown(&at);
    EXPECT_EQ(at.x, p.x);
    EXPECT_EQ(at.y, p.y);
    std::vector<std::string> texts;
    for (const auto& e : items) texts.push_back(e.separator ? "-" : e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"~About", "~Settings", "-", "Read ~Mail  ", "-", "~Close"}));
    ASSERT_EQ(items[1].submenu.size(), 7u);
    EXPECT_EQ(items[1].submenu[4].text, "M~ail Checker");
    EXPECT_EQ(items[1].submenu[4].id, IDM_MAIL);
    EXPECT_EQ(items[1].submenu[6].id, IDM_SOURCE);
}

// The host's menu takes the right button's release with it, so the pane the right button went
// down on never sees it: the next press belongs to the window under the pointer all the same.
TEST_F(MonitorWindow, AfterTheMenuTheNextPressGoesToTheWindowUnderThePointer) {
    pm::nullSetDesktopWindows({});
    Settings.iAttach = 0;
    Settings.iFloat = 0;
    HWND traffic = findWindow(frame, ID_TRAFFIC_PANE);
    HWND c1046 = findWindow(frame, ID_SPLIT_CPU_TRAFFIC);
    LONG before = splitGetPercent(c1046);
    POINTL p{5, 5};
    WinMapWindowPoints(traffic, HWND_DESKTOP, &p, 1);
    pm::inputMouse(frame, pm::MouseEvent::Button2Down, p.x, p.y, false);
    pm::processPending();  // the menu comes and goes; no release reaches the window
    POINTL b{1, 10};
    WinMapWindowPoints(WinWindowFromID(c1046, FID_CLIENT), HWND_DESKTOP, &b, 1);
    pm::inputMouse(frame, pm::MouseEvent::Move, b.x, b.y, false);
    pm::inputMouse(frame, pm::MouseEvent::Button1Down, b.x, b.y, false);
    pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Move, b.x + 30, b.y, false); });
    pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Button1Up, b.x + 30, b.y, false); });
    pm::processPending();
    pm::nullClearScript();
    // Had the pane still held the mouse, it would have taken this press as a drag of the frame,
    // and x would be 230.
    EXPECT_EQ(pos().x, 200) << "the press on the bar dragged the window";
    // The new percentage comes from whole pixels and is rounded down. With 50 before, 218 * 50 /
    // 100 is 109, 30 more is 139, and 13900 / 218 gives 63.
    EXPECT_EQ(splitGetPercent(c1046), 100 * (218 * before / 100 + 30) / 218) << "the bar went where it was dropped";
}

TEST_F(MonitorWindow, AFontDroppedOnAPaneIsItsFontAndIsReadBack) {
    HWND traffic = findWindow(frame, ID_TRAFFIC_PANE);
    HWND cpu = findWindow(frame, ID_CPU_PANE);
    POINTL p{4, 4};
    WinMapWindowPoints(traffic, HWND_DESKTOP, &p, 1);
    StringSetting font("8.Helv");
    // The rows build on each other, so their order matters: a refused text leaves the font of the
    // last good drop. "hello" has no size and dot, ".Helv" no size, and "9." no name.
    struct Case {
        const char* dropped;
        const char* stored;
    } cases[] = {
        {"12.Courier\n", "12.Courier"},  // a drag source's line end goes
        {"hello", "12.Courier"},           // not a font: nothing changes
        {".Helv", "12.Courier"},
        {"9.", "12.Courier"},
        {"10.DejaVu Sans Bold", "10.DejaVu Sans Bold"},
    };
    for (const auto& c : cases) {
        pm::inputDrop(frame, p.x, p.y, c.dropped);
        queryPaneFont(traffic, font);
        EXPECT_EQ(font.str(), c.stored) << c.dropped;
    }
    // The CPU pane got no drop, so the query must leave the caller's value as it was.
    StringSetting untouched("7.Tms Rmn");
    queryPaneFont(cpu, untouched);
    EXPECT_EQ(untouched.str(), "7.Tms Rmn") << "a pane without a font of its own leaves its key";
}

}  // namespace

namespace {

// DR_ABOVE follows iFloat alone. DR_DOCK needs iAttach and a bar less than 50 pixels high.
// DR_ALLDESKTOPS comes with either of them, and with neither the role is 0.
TEST_F(MonitorWindow, FloatingAndDockingTellTheDesktopHowToTreatTheFrame) {
    const ULONG all = DR_ALLDESKTOPS;
    struct Case {
        int iFloat, iAttach;
        LONG barHeight;  // 0: no bar
        ULONG role;
    } cases[] = {
        {1, 0, 0, DR_ABOVE | all},        {1, 0, 26, DR_ABOVE | all},         {0, 1, 26, DR_DOCK | all},
        {1, 1, 26, DR_ABOVE | DR_DOCK | all}, {0, 1, 0, 0},                     {0, 1, 50, 0},
        {1, 1, 50, DR_ABOVE | all},       {0, 0, 26, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.iFloat) + " " + std::to_string(c.iAttach) + " " + std::to_string(c.barHeight));
        // A docked frame keeps DR_DOCK for some ticks after its bar is gone. Without this reset,
        // the row with docking and no bar could still show the role of the row before it.
        WinSetDesktopRole(frame, 0);
        Settings.iFloat = c.iFloat;
        Settings.iAttach = c.iAttach;
        pm::nullSetDesktopWindows(c.barHeight ? std::vector<pm::DesktopWindow>{desk(7001, "WarpCenter", 0, 0, 1280, c.barHeight)}
                                              : std::vector<pm::DesktopWindow>{});
        tick();
        EXPECT_EQ(WinQueryDesktopRole(frame), c.role);
    }
}

// A panel that restarts is gone for a moment: the frame stays a dock window meanwhile, and
// becomes a normal window only when the panel stays away.
TEST_F(MonitorWindow, ADockedFrameOutlivesAPanelRestart) {
    Settings.iFloat = 0;
    pm::nullSetDesktopWindows({desk(7001, "WarpCenter", 0, 0, 1280, 26)});
    tick();
    ASSERT_EQ(WinQueryDesktopRole(frame), DR_DOCK | DR_ALLDESKTOPS);
    pm::nullSetDesktopWindows({});
    for (int i = 0; i < 3; ++i) tick();
    EXPECT_EQ(WinQueryDesktopRole(frame), DR_DOCK | DR_ALLDESKTOPS);
    // The bar comes back under a new id, 7002, so it has to be found by its title and not by the
    // window seen earlier.
    pm::nullSetDesktopWindows({desk(7002, "WarpCenter", 0, 0, 1280, 26)});
    tick();
    EXPECT_EQ(WinQueryDesktopRole(frame), DR_DOCK | DR_ALLDESKTOPS);
    pm::nullSetDesktopWindows({});
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(WinQueryDesktopRole(frame), 0u);
    Settings.iAttach = 0;
    pm::nullSetDesktopWindows({desk(7002, "WarpCenter", 0, 0, 1280, 26)});
    tick();
    EXPECT_EQ(WinQueryDesktopRole(frame), 0u) << "turning docking off ends it at once";
}

// Whether the window timer runs (it is stopped to tell, and started again when it ran).
bool timerRuns(HWND client) {
    // WinStopTimer succeeds only for a running timer, so its result is the answer. Asking also
    // starts the period over, which does not matter while ticks are sent by hand.
    if (!WinStopTimer(hab, client, ID_TIMER)) return false;
    WinStartTimer(hab, client, ID_TIMER, TIMER_PERIOD_MS);
    return true;
}

// Peeking does not wait, so this ends once the queue is empty. The limit stops it if handling
// messages keeps posting new ones.
void dispatchWaiting() {
    QMSG m;
    for (int guard = 0; guard < 100 && WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE); ++guard) WinDispatchMsg(hab, &m);
}

// Seven quiet ticks leave the timer running and the eighth stops it. startWindowTimer begins that
// count afresh, or the nine ticks before it would have used it up.
TEST_F(MonitorWindow, TheTimerRestsWhileNothingChangesAndADesktopChangeWakesIt) {
    HWND client = WinWindowFromID(frame, FID_CLIENT);
    Settings.iAttach = 0;
    for (int i = 0; i < 9; ++i) tick();  // the roles given, then quiet
    startWindowTimer(client);
    ASSERT_TRUE(timerRuns(client));
    for (int i = 0; i < 7; ++i) {
        tick();
        EXPECT_TRUE(timerRuns(client)) << "quiet tick " << i;
    }
    tick();
    EXPECT_FALSE(timerRuns(client)) << "two seconds with nothing to do: the timer rests";

    // Another window is raised over the frame: the desktop says so, the frame goes back on top
    // at once and the timer runs again.
    pm::nullTakeRestacks();
    // Raising the frame here yields its host id, needed below for the list that puts the editor
    // over it.
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
    auto r = pm::nullTakeRestacks();
    ASSERT_EQ(r.size(), 1u);
    unsigned long me = r[0].first;
    pm::nullSetDesktopWindows({desk(me, "Tarvex Monitor", 200, 300, 318, 26), desk(7001, "Editor", 0, 0, 100, 100)});
    pm::inputDesktopChanged();
    // No tick is sent between the change and the check, so the restack must come from handling the
    // desktop message itself.
    dispatchWaiting();
    r = pm::nullTakeRestacks();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], std::make_pair(me, 0ul));
    EXPECT_TRUE(timerRuns(client));
    for (int i = 0; i < 8; ++i) tick();
    EXPECT_FALSE(timerRuns(client));
    WinWatchDesktop(client, FALSE);
}

// If the timer rested during the wait, no tick would be left to notice that the bar stays away,
// and the frame would remain a dock window. Waiting ticks must therefore not count as quiet.
TEST_F(MonitorWindow, ADockedFrameWaitingForItsBarKeepsTheTimerRunning) {
    HWND client = WinWindowFromID(frame, FID_CLIENT);
    Settings.iFloat = 0;
    pm::nullSetDesktopWindows({desk(7001, "WarpCenter", 0, 0, 1280, 26)});
    for (int i = 0; i < 9; ++i) tick();
    startWindowTimer(client);
    ASSERT_EQ(WinQueryDesktopRole(frame), DR_DOCK | DR_ALLDESKTOPS);
    pm::nullSetDesktopWindows({});
    int ticks = 0;
    while (timerRuns(client) && ticks < 40) {
        tick();
        ++ticks;
    }
    EXPECT_EQ(WinQueryDesktopRole(frame), 0u);
    // Eight quiet ticks stop the timer, so 16 leaves at least eight for the wait.
    EXPECT_GE(ticks, 16) << "the wait for the bar, then two quiet seconds";
    WinWatchDesktop(client, FALSE);
}

TEST_F(MonitorWindow, APlaceTheWindowManagerRefusedIsAskedForOnlyWhenSomethingChanged) {
    Settings.iFloat = 0;
    pm::nullSetDesktopWindows({desk(7001, "WarpCenter", 0, 0, 1280, 26)});
    tick();
    ASSERT_EQ(pos().x, 78);
    // The window manager keeps the frame out of the panel's room: 3 pixels above it. A first
    // answer may be a late one to an earlier placement: the place is asked for once more.
    pm::inputMoved(frame, 78, 29, 317, 26);
    tick();
    EXPECT_EQ(pos().y, 0);
    // The same answer again: y 29 is the bar's 26 pixels plus 3. The five ticks that follow must
    // not ask again, or the frame and the window manager would keep moving it back and forth.
    pm::inputMoved(frame, 78, 29, 317, 26);
    for (int i = 0; i < 5; ++i) tick();
    EXPECT_EQ(pos().y, 29) << "a place refused twice alike is not asked for again";
    // The panel moves: the new place is asked for.
    pm::nullSetDesktopWindows({desk(7001, "WarpCenter", 0, 774, 1280, 26)});
    // The target is now y 774, not the refused one, so the earlier refusals no longer hold the
    // request back.
    tick();
    EXPECT_EQ(pos().y, 774);
    tick();
    // The user drags the docked frame away: docking brings it back.
    WinSetWindowPos(frame, 0, 500, 400, 317, 26, SWP_MOVE);
    tick();
    EXPECT_EQ(pos().x, 78);
    EXPECT_EQ(pos().y, 774);
}

// With the pointer over a pane the menu opens at the pointer. The point 5,5 lies outside the
// frame, so the menu opens at its lower left corner, 200,300.
TEST_F(MonitorWindow, ShiftF10AndTheMenuKeyOpenTheMenu) {
    Settings.iAttach = 0;
    HWND cpu = findWindow(frame, ID_CPU_PANE);
    POINTL onPane{4, 4};
    WinMapWindowPoints(cpu, HWND_DESKTOP, &onPane, 1);
    struct Case {
        const char* what;
        USHORT vk;
        bool shift;
        POINTL pointer;
        bool opens;
        POINTL at;
    } cases[] = {
        {"Shift+F10 over a pane: at the pointer", VK_F10, true, onPane, true, onPane},
        {"the Menu key with the pointer elsewhere: at the frame's corner", VK_CONTEXTMENU, false, {5, 5}, true, {200, 300}},
        {"F10 alone: no menu", VK_F10, false, onPane, false, {}},
    };
    for (const auto& c : cases) {
        // Reading the last menu also clears it. Otherwise the row with F10 alone would find the
        // menu of the row before and fail.
        pm::nullLastMenuShown(nullptr);
        pm::inputMouse(frame, pm::MouseEvent::Move, c.pointer.x, c.pointer.y, false);
        pm::inputKey(frame, c.vk, 0, false, c.shift);
        pm::inputKey(frame, c.vk, 0, true, c.shift);
        pm::processPending();
        POINTL at{-1, -1};
        auto items = pm::nullLastMenuShown(&at);
        EXPECT_EQ(!items.empty(), c.opens) << c.what;
        if (c.opens) {
            EXPECT_EQ(at.x, c.at.x) << c.what;
            EXPECT_EQ(at.y, c.at.y) << c.what;
        }
    }
}

}  // namespace

namespace {

// The shown size and the chosen size are kept apart. The last argument of inputMoved marks a size
// forced by the window manager, which changes only the shown one: 50 high against a chosen 26.
TEST_F(MonitorWindow, ASizeTheWindowManagerImposesIsNotTheChosenOne) {
    LONG cx = 0, cy = 0;
    pm::inputMoved(frame, 200, 276, 318, 50, true);  // a floating minimum of the manager's own
    EXPECT_EQ(pos().cy, 50) << "the frame has the size it is shown at";
    ASSERT_TRUE(WinQueryChosenSize(frame, &cx, &cy));
    EXPECT_EQ(cx, 318);
    EXPECT_EQ(cy, 26);
    pm::inputMoved(frame, 200, 276, 400, 40);  // the user, through the window manager
    ASSERT_TRUE(WinQueryChosenSize(frame, &cx, &cy));
    EXPECT_EQ(cx, 400);
    EXPECT_EQ(cy, 40);
    // A size set by the program counts as chosen as well. The position 0,0 is ignored, since only
    // SWP_SIZE is given.
    WinSetWindowPos(frame, 0, 0, 0, 300, 30, SWP_SIZE);
    ASSERT_TRUE(WinQueryChosenSize(frame, &cx, &cy));
    EXPECT_EQ(cx, 300);
    EXPECT_EQ(cy, 30);
    EXPECT_FALSE(WinQueryChosenSize(findWindow(frame, ID_CPU_PANE), &cx, &cy)) << "only top-level windows";
}

}  // namespace
