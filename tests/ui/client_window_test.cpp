#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/globals.h"
#include "app/settings.h"
#include "pm/driver.h"
#include "pm/menus.h"
#include "pm/null_driver.h"
#include "pm/switch_list.h"
#include "pm/win.h"
#include "res/resources.h"
#include "ui/client_window.h"
#include "ui/palette.h"
#include "ui/splitter_bar.h"
#include "ui/window_tree.h"

namespace {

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
        pm::nullClearScript();
        pm::nullSetDesktopWindows({});
        WinDestroyWindow(frame);
        MainFrame = 0;
        pm::processPending();
    }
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

TEST_F(MonitorWindow, BarsOfFiftyPixelsOrMoreAreNotDockedTo) {
    pm::nullSetDesktopWindows({desk(7001, "SmartCenter", 0, 0, 1280, 50)});
    tick();
    EXPECT_EQ(pos().x, 200);
    pm::nullSetDesktopWindows({desk(7001, "SmartCenter", 0, 0, 1280, 49)});
    tick();
    EXPECT_EQ(pos().cy, 49);
}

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

TEST_F(MonitorWindow, DraggingAPaneMovesTheFrameUnlessLocked) {
    pm::nullSetDesktopWindows({});
    Settings.iAttach = 0;
    HWND cpu = findWindow(frame, ID_CPU_PANE);
    auto drag = [&] {
        POINTL p{10, 10};
        WinMapWindowPoints(cpu, HWND_DESKTOP, &p, 1);
        pm::inputMouse(frame, pm::MouseEvent::Button1Down, p.x, p.y, false);
        pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Move, p.x + 30, p.y - 100, false); });
        pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Button1Up, p.x + 30, p.y - 100, false); });
        pm::processPending();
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
    EXPECT_EQ(m.msg, WM_QUIT) << "Close ends the message loop";
    POINTL at;
    auto items = pm::nullLastMenuShown(&at);
    EXPECT_EQ(at.x, p.x);
    EXPECT_EQ(at.y, p.y);
    std::vector<std::string> texts;
    for (const auto& e : items) texts.push_back(e.separator ? "-" : e.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"~About", "~Settings", "-", "Read ~Mail  ", "-", "~Close"}));
    ASSERT_EQ(items[1].submenu.size(), 6u);
    EXPECT_EQ(items[1].submenu[4].text, "M~ail Checker");
    EXPECT_EQ(items[1].submenu[4].id, IDM_MAIL);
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
    EXPECT_EQ(pos().x, 200) << "the press on the bar dragged the window";
    EXPECT_EQ(splitGetPercent(c1046), 100 * (218 * before / 100 + 30) / 218) << "the bar went where it was dropped";
}

TEST_F(MonitorWindow, AFontDroppedOnAPaneIsItsFontAndIsReadBack) {
    HWND traffic = findWindow(frame, ID_TRAFFIC_PANE);
    HWND cpu = findWindow(frame, ID_CPU_PANE);
    POINTL p{4, 4};
    WinMapWindowPoints(traffic, HWND_DESKTOP, &p, 1);
    StringSetting font("8.Helv");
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
    StringSetting untouched("7.Tms Rmn");
    queryPaneFont(cpu, untouched);
    EXPECT_EQ(untouched.str(), "7.Tms Rmn") << "a pane without a font of its own leaves its key";
}

}  // namespace
