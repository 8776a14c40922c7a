/*
 * Builds the window tree of mainFrameDef on the null driver and checks lookup, layout arithmetic,
 * splitter drags, painting and destruction without a real display. The Tree fixture creates a
 * frame split into two containers of two panes each and sets known percents; place() then gives it
 * a size. Bar builds on it with a visible mail pane, a fixed starting position and simulated
 * pointer input. Tests feed input and then call pm::processPending so that the windows handle it;
 * the later steps of a drag are scripted beforehand, because the drag itself takes them.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "core/ids.h"
#include "core/settings.h"
#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "ui/client_window.h"
#include "ui/splitter_bar.h"
#include "ui/window_tree.h"

namespace {

struct Tree : ::testing::Test {
    HAB hab = 0;
    HWND frame = 0;
    HWND c1046 = 0, c1047 = 0;

    void SetUp() override {
        pm::nullSetDesktopSize(1280, 800);
        hab = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
        ASSERT_TRUE(registerSplitterBar(hab));
        // Settings is global, so the values are set for each test instead of relying on what the
        // previous one left.
        Settings.iDrawBorder = 0;
        Settings.iLock = 0;
        frame = createWindowTree(&mainFrameDef, HWND_DESKTOP, 0);
        ASSERT_NE(frame, 0u);
        c1046 = findWindow(frame, ID_SPLIT_CPU_TRAFFIC);
        c1047 = findWindow(frame, ID_SPLIT_MEMORY_MAIL);
        // These percents are the base of the figures below: the frame gives 70% to the CPU and
        // traffic container, which is halved, while memory gets 80% of the other container.
        splitSetPercent(c1046, 50);
        splitSetPercent(c1047, 80);
        splitSetPercent(frame, 70);
    }
    void TearDown() override {
        // Scripted steps capture the frame handle, so leftovers are dropped before the window goes
        // and the last messages are processed.
        pm::nullClearScript();
        WinDestroyWindow(frame);
        pm::processPending();
    }

    void place(LONG x, LONG y, LONG cx, LONG cy) {
        const ULONG fl = SWP_SIZE | SWP_MOVE | SWP_SHOW;
        WinSetWindowPos(frame, 0, x, y, cx, cy, fl);
        // The 3-pixel border takes 6 pixels off each dimension, so a 318 by 26 frame has a 312 by
        // 20 client. The position is set again afterwards so that the children are laid out inside
        // that border.
        WinSendMsg(frame, WM_SETBORDERSIZE, MPFROMSHORT(3), MPFROMSHORT(3));
        WinSetWindowPos(frame, 0, x, y, cx, cy, fl);
    }

    SWP pos(HWND w) {
        SWP s;
        // EXPECT is used because a gtest ASSERT cannot appear in a function that returns a value.
        EXPECT_TRUE(WinQueryWindowPos(w, &s));
        return s;
    }
    HWND pane(USHORT id) { return findWindow(frame, id); }
    // A split container holds its bar under the id FID_CLIENT. The frame is such a container too,
    // so the tree has three bars.
    HWND bar(HWND container) { return WinWindowFromID(container, FID_CLIENT); }
};

TEST_F(Tree, CreationBuildsTheTableInDepthFirstOrderWithOwners) {
    EXPECT_EQ(findWindow(frame, ID_MAINFRAME), frame);
    for (USHORT id : {ID_CPU_PANE, ID_TRAFFIC_PANE, ID_MEMORY_PANE, ID_MAIL_PANE}) {
        HWND p = pane(id);
        ASSERT_NE(p, 0u) << id;
        EXPECT_EQ(WinQueryWindow(p, QW_OWNER), frame) << "every pane reports to MainFrame";
    }
    EXPECT_EQ(WinQueryWindow(bar(c1046), QW_OWNER), frame);
    EXPECT_EQ(WinQueryWindow(bar(c1047), QW_OWNER), frame);
    EXPECT_EQ(WinQueryWindow(pane(ID_CPU_PANE), QW_PARENT), c1046);
    EXPECT_EQ(WinQueryWindow(pane(ID_MAIL_PANE), QW_PARENT), c1047);
    char title[64];
    WinQueryWindowText(frame, sizeof title, title);
    EXPECT_STREQ(title, "Tarvex Monitor");
}

TEST_F(Tree, LookupMessages) {
    EXPECT_EQ(findWindow(frame, 4711), 0u);
    EXPECT_EQ(findContainer(frame, ID_MAIL_PANE), c1047);
    EXPECT_EQ(findContainer(frame, ID_CPU_PANE), c1046);
    // A container lookup yields the window that holds the id, not the window itself. The frame
    // therefore has no container, and a search that starts at c1046 cannot find c1046's own.
    EXPECT_EQ(findContainer(frame, ID_SPLIT_CPU_TRAFFIC), frame);
    EXPECT_EQ(findContainer(frame, ID_MAINFRAME), 0u);
    EXPECT_EQ(findContainer(c1046, ID_SPLIT_CPU_TRAFFIC), 0u);
    EXPECT_EQ(findWindow(pane(ID_CPU_PANE), ID_CPU_PANE), 0u) << "a pane does not know the message";
}

TEST_F(Tree, DefaultLayoutSideBySideMatchesTheWorkedFigures) {
    splitShowChild(frame, ID_MAIL_PANE, TRUE);
    // 312 * 70 / 100 is 218 truncated, which leaves 312 - 218 - 3 = 91. Then 218 splits into 109,
    // 3 and 106, and 91 * 80 / 100 = 72 leaves 16 for mail. Positions of direct children of the
    // frame include its border of 3, while pane positions count from their container.
    place(78, 774, 318, 26);
    // MainFrame's client is 312 wide: 218 | 3 | 91; inside 109 | 3 | 106 and 72 | 3 | 16.
    EXPECT_EQ(pos(c1046).x, 3);
    EXPECT_EQ(pos(c1046).cx, 218);
    EXPECT_EQ(pos(bar(frame)).x, 221);
    EXPECT_EQ(pos(bar(frame)).cx, 3);
    EXPECT_EQ(pos(c1047).x, 224);
    EXPECT_EQ(pos(c1047).cx, 91);
    EXPECT_EQ(pos(c1046).cy, 20);
    EXPECT_EQ(pos(c1046).y, 3);

    struct Expect {
        USHORT id;
        LONG x, cx;
    } panes[] = {{ID_CPU_PANE, 0, 109}, {ID_TRAFFIC_PANE, 112, 106}, {ID_MEMORY_PANE, 0, 72}, {ID_MAIL_PANE, 75, 16}};
    for (const auto& e : panes) {
        SWP s = pos(pane(e.id));
        EXPECT_EQ(s.x, e.x) << e.id;
        EXPECT_EQ(s.cx, e.cx) << e.id;
        EXPECT_EQ(s.cy, 20) << e.id;
        EXPECT_TRUE(WinIsWindowVisible(pane(e.id))) << e.id;
    }
}

TEST_F(Tree, ThirtyThreePercentOfOneHundredTen) {
    splitSetPercent(frame, 33);
    place(0, 0, 116, 30);  // client 110 wide
    // 110 * 33 / 100 is 36.3, truncated to 36; the second child takes the remainder, 110 - 36 - 3
    // = 71, so no pixel is lost to rounding.
    EXPECT_EQ(pos(c1046).cx, 36);
    EXPECT_EQ(pos(bar(frame)).x, 3 + 36);
    EXPECT_EQ(pos(c1047).x, 3 + 36 + 3);
    EXPECT_EQ(pos(c1047).cx, 71);
}

TEST_F(Tree, PercentIsClampedAndFixedIsLeftAlone) {
    struct Case {
        // Values outside 2 to 98 are pulled to the nearer limit, and the call returns what was
        // stored, not what was asked for.
        LONG in, stored;
    } cases[] = {{0, 2}, {1, 2}, {-5, 2}, {2, 2}, {50, 50}, {98, 98}, {99, 98}, {100, 98}, {1000, 98}};
    for (const auto& c : cases) {
        EXPECT_EQ(splitSetPercent(c1046, c.in), c.stored) << c.in;
        EXPECT_EQ(splitGetPercent(c1046), c.stored) << c.in;
    }
    EXPECT_EQ(splitGetPercent(pane(ID_CPU_PANE)), 0) << "no split state, no percent";
    EXPECT_EQ(splitSetPercent(pane(ID_CPU_PANE), 40), 0);
}

TEST_F(Tree, HidingTheMailPaneGivesMemoryTheWholeContainer) {
    splitShowChild(frame, ID_MAIL_PANE, TRUE);
    place(0, 0, 318, 26);
    splitShowChild(frame, ID_MAIL_PANE, FALSE);
    EXPECT_EQ(pos(pane(ID_MEMORY_PANE)).x, 0);
    // The full 91 pixels go to memory, including the 3 of the bar. Showing mail again must bring
    // back 72, 3 and 16, so hiding may not alter the stored 80 percent.
    EXPECT_EQ(pos(pane(ID_MEMORY_PANE)).cx, 91);
    EXPECT_EQ(pos(bar(c1047)).cy, 0) << "the bar vanishes";
    EXPECT_FALSE(WinIsWindowVisible(pane(ID_MAIL_PANE)));
    splitShowChild(frame, ID_MAIL_PANE, TRUE);
    EXPECT_EQ(pos(pane(ID_MEMORY_PANE)).cx, 72);
    EXPECT_EQ(pos(pane(ID_MAIL_PANE)).x, 75);
    EXPECT_EQ(pos(pane(ID_MAIL_PANE)).cx, 16);
    EXPECT_TRUE(WinIsWindowVisible(pane(ID_MAIL_PANE)));
}

TEST_F(Tree, OrientationFollowsTheFrameShape) {
    splitShowChild(frame, ID_MAIL_PANE, TRUE);
    place(0, 0, 100, 100);
    followFrameShape(frame);
    EXPECT_EQ(splitGetOrientation(frame), SPS_SIDEBYSIDE) << "a square frame is side by side";
    // One pixel less in width than in height is enough to switch, and the change has to reach both
    // inner containers as well as the frame.
    place(0, 0, 99, 100);
    followFrameShape(frame);
    EXPECT_EQ(splitGetOrientation(frame), SPS_STACKED);
    EXPECT_EQ(splitGetOrientation(c1046), SPS_STACKED);
    EXPECT_EQ(splitGetOrientation(c1047), SPS_STACKED);
    // Stacked: top to bottom mail, memory, traffic, CPU.
    auto deskY = [&](USHORT id) {
        POINTL p{0, 0};
        WinMapWindowPoints(pane(id), HWND_DESKTOP, &p, 1);
        return p.y;
    };
    EXPECT_LT(deskY(ID_CPU_PANE), deskY(ID_TRAFFIC_PANE));
    EXPECT_LT(deskY(ID_TRAFFIC_PANE), deskY(ID_MEMORY_PANE));
    EXPECT_LT(deskY(ID_MEMORY_PANE), deskY(ID_MAIL_PANE));
    // 99 less the two borders of 3.
    EXPECT_EQ(pos(pane(ID_CPU_PANE)).cx, 93) << "across the axis a child keeps the full width";
}

TEST_F(Tree, TrackingLimitsAllowSmallFramesFarOffScreen) {
    TRACKINFO ti;
    place(0, 0, 318, 26);
    ASSERT_TRUE(WinSendMsg(frame, WM_QUERYTRACKINFO, MPFROMSHORT(TF_MOVE), MPFROMP(&ti)));
    EXPECT_EQ(ti.rclBoundary.xLeft, -30000);
    EXPECT_EQ(ti.rclBoundary.yTop, 30000);
    EXPECT_EQ(ti.ptlMinTrackSize.x, ti.ptlMinTrackSize.y);
    EXPECT_LE(ti.ptlMinTrackSize.y, 22) << "small enough to dock onto a 22-pixel bar";
}

TEST_F(Tree, DestroyedWindowsAreStaleHandles) {
    HWND cpu = pane(ID_CPU_PANE);
    WinDestroyWindow(frame);
    EXPECT_FALSE(WinIsWindow(hab, cpu));
    EXPECT_FALSE(WinIsWindow(hab, frame));
    EXPECT_FALSE(WinInvalidateRect(cpu, nullptr, TRUE));
    EXPECT_FALSE(WinPostMsg(frame, WM_USER, 0, 0));
    // Sending to a destroyed window has to yield 0 rather than reach a procedure whose record is
    // gone.
    EXPECT_EQ(WinSendMsg(frame, SPM_FINDWINDOW, MPFROMSHORT(ID_CPU_PANE), 0), 0);
    // The new tree is created while the old handle is still held, so reuse of its value would show
    // here. It also leaves TearDown a live frame to destroy.
    frame = createWindowTree(&mainFrameDef, HWND_DESKTOP, 0);
    EXPECT_NE(frame, 0u);
    EXPECT_FALSE(WinIsWindow(hab, cpu)) << "a new window never answers to an old handle";
}

// ---- the splitter bar --------------------------------------------------------------------------

struct Bar : Tree {
    void SetUp() override {
        Tree::SetUp();
        splitShowChild(frame, ID_MAIL_PANE, TRUE);
        place(78, 700, 318, 26);
        pm::processPending();
    }
    // Presses on the bar of container 1046, moves by dx and releases (or presses Esc).
    void drag(LONG toDesktopX, bool cancel = false) {
        POINTL p{1, 10};
        WinMapWindowPoints(bar(c1046), HWND_DESKTOP, &p, 1);
        pm::inputMouse(frame, pm::MouseEvent::Move, p.x, p.y, false);
        pm::inputMouse(frame, pm::MouseEvent::Button1Down, p.x, p.y, false);
        LONG grabX = p.x;
        // The steps after the press are queued before processPending, since the drag runs its own
        // loop inside that call and would otherwise find no input to end it. They run later, hence
        // the captures by value.
        pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Move, grabX + (toDesktopX - grabX) / 2, p.y, false); });
        pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Move, toDesktopX, p.y, false); });
        if (cancel) {
            pm::nullScript([=, this] { pm::inputKey(frame, VK_ESC, 0, false); });
        } else {
            pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Button1Up, toDesktopX, p.y, false); });
        }
        pm::processPending();
        // Escape ends the drag with the button still down, so the release is sent afterwards to
        // leave the pointer state as the next input expects it.
        if (cancel) {
            pm::inputMouse(frame, pm::MouseEvent::Button1Up, toDesktopX, p.y, false);
            pm::processPending();
        }
        // A fixed bar starts no drag that would consume the script, so leftover steps are accepted
        // there and TearDown drops them.
        if (!fixedBar) {
            EXPECT_EQ(pm::nullScriptPending(), 0u) << "the drag took every scripted step";
        }
    }
    bool fixedBar = false;
    LONG containerLeft() {
        POINTL p{0, 0};
        WinMapWindowPoints(c1046, HWND_DESKTOP, &p, 1);
        return p.x;
    }
};

TEST_F(Bar, DragStoresThePercentWhereTheBarWasDropped) {
    LONG left = containerLeft();
    // The bar is grabbed one pixel into it, so its left edge lands one pixel left of the pointer.
    struct Case {
        LONG pointerX;
        LONG percent;
    } cases[] = {
        {left + 109 + 1, 50},   // left edge 109 pixels into a 218-pixel container
        {left - 500, 2},        // against the left end, however far the pointer goes
        {left + 2000, 98},      // against the right end
        {left + 60 + 1, 27},    // 6000 / 218 = 27.5, truncated
    };
    for (const auto& c : cases) {
        // Each case starts from the same split, so the result depends only on where the pointer is
        // released.
        splitSetPercent(c1046, 50);
        pm::processPending();
        drag(c.pointerX);
        EXPECT_EQ(splitGetPercent(c1046), c.percent) << c.pointerX - left;
        EXPECT_EQ(pos(pane(ID_CPU_PANE)).cx, 218 * c.percent / 100) << "the container was laid out again";
    }
}

TEST_F(Bar, EscapeCancelsTheDrag) {
    splitSetPercent(c1046, 40);
    pm::processPending();
    drag(containerLeft() + 150, true);
    EXPECT_EQ(splitGetPercent(c1046), 40);
}

TEST_F(Bar, AQuitRequestEndsADragUnfinished) {
    splitSetPercent(c1046, 40);
    pm::processPending();
    POINTL p{1, 10};
    WinMapWindowPoints(bar(c1046), HWND_DESKTOP, &p, 1);
    pm::inputMouse(frame, pm::MouseEvent::Button1Down, p.x, p.y, false);
    pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Move, p.x + 50, p.y, false); });
    // The quit message arrives in the middle of the drag, where the drag's own loop is the one to
    // meet it. That loop must stop without storing a percent and must leave the quit request for
    // the main loop.
    pm::nullScript([] { WinPostMsg(0, WM_QUIT, 0, 0); });
    pm::processPending();
    EXPECT_EQ(splitGetPercent(c1046), 40) << "the drag ended as cancelled";
    QMSG m;
    // WinGetMsg returns FALSE only for WM_QUIT, so this shows the request was not swallowed.
    EXPECT_FALSE(WinGetMsg(hab, &m, 0, 0, 0)) << "and the quit request is still there for the loop";
    pm::inputMouse(frame, pm::MouseEvent::Button1Up, p.x + 50, p.y, false);
    pm::processPending();
}

TEST_F(Bar, FixedContainerIgnoresTheDrag) {
    // Window word 0 of a container points to its live SplitState. Setting the flag there takes
    // effect at once, without rebuilding the tree.
    SplitState* s = static_cast<SplitState*>(WinQueryWindowPtr(c1046, 0));
    s->flags |= SPS_FIXED;
    fixedBar = true;
    drag(containerLeft() + 150);
    EXPECT_EQ(splitGetPercent(c1046), 50);
    EXPECT_EQ(splitSetPercent(c1046, 20), 50) << "fixed: nothing changes, the current percent is returned";
    s->flags &= ~SPS_FIXED;
}

TEST_F(Bar, PixelsOfBothLooksInBothOrientations) {
    const pm::Surface* surf = pm::topLevelSurface(frame);
    ASSERT_NE(surf, nullptr);
    struct Case {
        int drawBorder;
        bool stacked;
        // Expected colours across the 3-pixel bar in order of rising x or y. Because y grows
        // upward, the stacked entries read from the bottom row to the top one, which is why they
        // are the reverse of the side by side entries for the same look.
        ULONG line[3];
    } cases[] = {
        {0, false, {0x000000, 0xCCCCCC, 0xFFFFFF}},
        {1, false, {0xFFFFFF, 0xCCCCCC, 0x000000}},
        {0, true, {0xFFFFFF, 0xCCCCCC, 0x000000}},
        {1, true, {0x000000, 0xCCCCCC, 0xFFFFFF}},
    };
    for (const auto& c : cases) {
        Settings.iDrawBorder = c.drawBorder;
        // A frame of 40 by 300 is taller than wide and one of 318 by 26 is not, so
        // followFrameShape picks the orientation each case needs.
        if (c.stacked)
            place(78, 400, 40, 300);
        else
            place(78, 700, 318, 26);
        followFrameShape(frame);
        WinInvalidateRect(frame, nullptr, TRUE);
        pm::processPending();
        // The surface is fetched again after the resize instead of trusting the pointer taken
        // before it.
        surf = pm::topLevelSurface(frame);
        POINTL o{0, 0};
        WinMapWindowPoints(bar(c1046), frame, &o, 1);
        SWP b = pos(bar(c1046));
        for (LONG i = 0; i < 3; ++i) {
            if (c.stacked) {
                // Both ends and the middle are sampled, so a line that stops short of the bar's
                // full length is caught.
                for (LONG x : {o.x, o.x + b.cx / 2, o.x + b.cx - 1})
                    EXPECT_EQ(surf->at(x, o.y + i), c.line[i]) << "row " << i << " look " << c.drawBorder;
            } else {
                for (LONG y : {o.y, o.y + b.cy / 2, o.y + b.cy - 1})
                    EXPECT_EQ(surf->at(o.x + i, y), c.line[i]) << "column " << i << " look " << c.drawBorder;
            }
        }
    }
    Settings.iDrawBorder = 0;
}

TEST_F(Bar, PointerShowsTheSizingDirection) {
    POINTL p{1, 5};
    WinMapWindowPoints(bar(c1046), HWND_DESKTOP, &p, 1);
    pm::inputMouse(frame, pm::MouseEvent::Move, p.x, p.y, false);
    pm::processPending();
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), WinQuerySysPointer(HWND_DESKTOP, SPTR_SIZEWE, FALSE));
    // Moving on into a pane proves that the sizing pointer is given up again, not just that it is
    // set.
    POINTL q{5, 5};
    WinMapWindowPoints(pane(ID_CPU_PANE), HWND_DESKTOP, &q, 1);
    pm::inputMouse(frame, pm::MouseEvent::Move, q.x, q.y, false);
    pm::processPending();
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
}

TEST_F(Bar, SizingBorderResizesTheFrame) {
    SWP before = pos(frame);
    // The last column of the frame lies in the right border, and 10 pixels up a 26-pixel frame is
    // clear of the corners, so the press sizes a single edge.
    LONG x = before.x + before.cx - 1, y = before.y + 10;
    pm::inputMouse(frame, pm::MouseEvent::Move, x, y, false);
    pm::inputMouse(frame, pm::MouseEvent::Button1Down, x, y, false);
    // The large vertical move is deliberate input: it must have no effect on a drag of the right
    // edge.
    pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Move, x + 40, y + 300, false); });
    pm::nullScript([=, this] { pm::inputMouse(frame, pm::MouseEvent::Button1Up, x + 40, y + 300, false); });
    pm::processPending();
    SWP after = pos(frame);
    EXPECT_EQ(after.cx, before.cx + 40);
    EXPECT_EQ(after.cy, before.cy) << "the right edge sizes only the width";
    EXPECT_EQ(after.x, before.x);
    // The width becomes 358, the client 352, and 352 * 70 / 100 is 246 truncated.
    EXPECT_EQ(pos(c1046).cx, (after.cx - 6) * 70 / 100) << "the tree follows the new size";
}

TEST_F(Bar, CloseFromTheWindowManagerEndsTheLoop) {
    pm::inputClose(frame);
    QMSG m;
    int dispatched = 0;
    // The cap of 1000 turns a close that never produces WM_QUIT into a failed check instead of a
    // hang.
    while (WinGetMsg(hab, &m, 0, 0, 0) && dispatched < 1000) {
        WinDispatchMsg(hab, &m);
        ++dispatched;
    }
    EXPECT_EQ(m.msg, WM_QUIT);
}

}  // namespace

namespace {
// Every window of a tree under watch: the procedure it had, and its word 0 once it has handled
// WM_DESTROY.
std::map<HWND, PFNWP> watchedProcs;
// Filled only for windows that really received WM_DESTROY, so its size also tells how many did.
std::map<HWND, PVOID> wordAfterDestroy;

MRESULT watchDestroy(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The original procedure runs first, because the word is of interest only after that procedure
    // has freed its record. A window missing from the map makes at() throw.
    MRESULT r = watchedProcs.at(hwnd)(hwnd, msg, mp1, mp2);
    if (msg == WM_DESTROY) wordAfterDestroy[hwnd] = WinQueryWindowPtr(hwnd, 0);
    return r;
}
}  // namespace

// The records the tree allocated go with their windows, so a long day of opening and closing
// leaves nothing behind (the leak checker of the sanitizer build sees each one freed).
TEST_F(Tree, DestroyedTreeLeavesNoRecord) {
    std::vector<HWND> windows = {frame, c1046, c1047, bar(frame), bar(c1046), bar(c1047)};
    for (USHORT id : {ID_CPU_PANE, ID_TRAFFIC_PANE, ID_MEMORY_PANE, ID_MAIL_PANE}) windows.push_back(pane(id));
    watchedProcs.clear();
    wordAfterDestroy.clear();
    for (HWND w : windows) {
        // Without this check a window that never had a record would pass the null test at the end.
        ASSERT_NE(WinQueryWindowPtr(w, 0), nullptr) << "every window of the tree has its record";
        // The previous procedure must be stored before the window gets its next message, since
        // watchDestroy looks it up to pass the message on.
        watchedProcs[w] = WinSubclassWindow(w, watchDestroy);
    }
    ASSERT_TRUE(WinDestroyWindow(frame));
    // The list holds the frame, two containers, three bars and four panes, so ten entries are
    // expected from destroying the frame alone.
    EXPECT_EQ(wordAfterDestroy.size(), windows.size()) << "every window was destroyed";
    for (const auto& [w, word] : wordAfterDestroy) EXPECT_EQ(word, nullptr) << "window " << w;
    // TearDown destroys whatever frame holds, so the stale handle is cleared.
    frame = 0;
}
