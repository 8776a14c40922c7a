// The messages a window hears while it is created and destroyed, in order, sent or posted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "message_log.h"
#include "pm/dlg/dialogs.h"

namespace {

using Log = std::vector<std::string>;

constexpr USHORT kTop = 1, kKid = 2, kGrandKid = 3, kOther = 4, kFrame = 7;

// A window that refuses to be created: its WM_CREATE answers TRUE.
MRESULT refusingProc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    msglog::record(h, msg, mp1, mp2);
    if (msg == WM_CREATE) return MRFROMLONG(TRUE);
    return WinDefWindowProc(h, msg, mp1, mp2);
}

struct WindowLife : ::testing::Test {
    HAB hab = 0;
    void SetUp() override {
        hab = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
        ASSERT_TRUE(msglog::registerRecordedClass(hab));
        ASSERT_TRUE(WinRegisterClass(hab, "Refusing", refusingProc, 0, 4));
        fresh();
    }
    void TearDown() override { fresh(); }
    // Destroys what the last case left and starts a new log.
    void fresh() {
        for (HWND h : made) WinDestroyWindow(h);
        made.clear();
        msglog::reset();
        msglog::idNames() = {{kTop, "top"},     {kKid, "kid"},     {kGrandKid, "grandkid"},
                             {kOther, "other"}, {kFrame, "frame"}, {FID_CLIENT, "client"}};
    }
    HWND make(HWND parent, ULONG style, USHORT id, const char* cls = msglog::kRecordedClass, HWND owner = 0) {
        LONG x = parent == HWND_DESKTOP ? 100 : 5;
        HWND h = WinCreateWindow(parent, cls, "", style, x, x, 60, 40, owner, HWND_TOP, id, nullptr, nullptr);
        if (h && parent == HWND_DESKTOP) made.push_back(h);
        if (h) msglog::handleNames()[h] = msglog::idNames()[id];
        return h;
    }
    std::vector<HWND> made;
};

// WinCreateWindow: the window is in the tree when WM_CREATE comes (a control finds its dialog
// there); one made visible hears WM_SHOW after its creation, and its first paint is queued.
TEST_F(WindowLife, CreateWindow) {
    struct Case {
        const char* what;
        std::function<void(WindowLife&)> create;
        Log expected;
    } cases[] = {
        {"top-level, hidden", [](WindowLife& t) { t.make(HWND_DESKTOP, 0, kTop); }, {"top WM_CREATE sent parent=desktop"}},
        {"top-level, WS_VISIBLE",
         [](WindowLife& t) { t.make(HWND_DESKTOP, WS_VISIBLE, kTop); },
         {"top WM_CREATE sent parent=desktop", "top WM_SHOW sent TRUE", "top WM_PAINT posted"}},
        {"child of a shown window, hidden",
         [](WindowLife& t) { t.make(t.make(HWND_DESKTOP, WS_VISIBLE, kTop), 0, kKid); },
         {"top WM_CREATE sent parent=desktop", "top WM_SHOW sent TRUE", "kid WM_CREATE sent parent=top",
          "top WM_PAINT posted"}},
        {"child of a shown window, WS_VISIBLE: it paints after its parent",
         [](WindowLife& t) { t.make(t.make(HWND_DESKTOP, WS_VISIBLE, kTop), WS_VISIBLE, kKid); },
         {"top WM_CREATE sent parent=desktop", "top WM_SHOW sent TRUE", "kid WM_CREATE sent parent=top",
          "kid WM_SHOW sent TRUE", "top WM_PAINT posted", "kid WM_PAINT posted"}},
        {"WM_CREATE refused: the window is destroyed at once",
         [](WindowLife& t) { EXPECT_EQ(t.make(HWND_DESKTOP, WS_VISIBLE, kTop, "Refusing"), 0u); },
         {"top WM_CREATE sent parent=desktop", "top WM_DESTROY sent parent=desktop"}},
        {"child refused: its parent hears nothing of it",
         [](WindowLife& t) { EXPECT_EQ(t.make(t.make(HWND_DESKTOP, 0, kTop), WS_VISIBLE, kKid, "Refusing"), 0u); },
         {"top WM_CREATE sent parent=desktop", "kid WM_CREATE sent parent=top", "kid WM_DESTROY sent parent=top"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.create(*this);
        EXPECT_EQ(msglog::take(), c.expected);
        fresh();
    }
}

// WinCreateStdWindow: the client is created inside the frame, hidden or not; it hears nothing
// but its creation until the frame is given a size (which lays it out, see the frame tests).
TEST_F(WindowLife, CreateStdWindow) {
    struct Case {
        ULONG frameStyle;
        bool visible;
    } cases[] = {{0, false}, {WS_VISIBLE, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameStyle);
        ULONG fcf = FCF_SIZEBORDER;
        HWND client = 0;
        HWND frame = WinCreateStdWindow(HWND_DESKTOP, c.frameStyle, &fcf, msglog::kRecordedClass, "T", 0, 0, kFrame, &client);
        ASSERT_NE(frame, 0u);
        made.push_back(frame);
        EXPECT_EQ(msglog::take(), Log{"client WM_CREATE sent parent=frame"});
        EXPECT_EQ(WinQueryWindow(client, QW_PARENT), frame);
        EXPECT_EQ(WinQueryWindow(client, QW_OWNER), frame);
        EXPECT_EQ(WinWindowFromID(frame, FID_CLIENT), client);
        EXPECT_EQ(WinIsWindowVisible(frame), c.visible);
        EXPECT_EQ(WinIsWindowVisible(client), c.visible) << "the client itself is WS_VISIBLE";
        fresh();
    }
}

// WinDestroyWindow: a window hears WM_DESTROY before its children, which still find it there (the
// split containers free their data then, and their panes must not reach it); the owner hears
// nothing; what was posted to a window and not yet taken dies with it; a destroyed focus window is
// not told of the focus moving on.
TEST_F(WindowLife, DestroyWindow) {
    struct Case {
        const char* what;
        std::function<void(WindowLife&)> act;
        Log expected;
    } cases[] = {
        {"a tree: parents first, each child while its parent is there",
         [](WindowLife& t) {
             HWND top = t.make(HWND_DESKTOP, WS_VISIBLE, kTop);
             t.make(t.make(top, WS_VISIBLE, kKid), WS_VISIBLE, kGrandKid);
             msglog::take();
             WinDestroyWindow(top);
             t.made.clear();
         },
         {"top WM_DESTROY sent parent=desktop", "kid WM_DESTROY sent parent=top", "grandkid WM_DESTROY sent parent=kid"}},
        {"a child: its parent repaints where it was, its owner hears nothing",
         [](WindowLife& t) {
             HWND top = t.make(HWND_DESKTOP, WS_VISIBLE, kTop);
             HWND other = t.make(HWND_DESKTOP, WS_VISIBLE, kOther);
             HWND kid = t.make(top, WS_VISIBLE, kKid, msglog::kRecordedClass, other);
             msglog::take();
             WinDestroyWindow(kid);
         },
         {"kid WM_DESTROY sent parent=top", "top WM_PAINT posted"}},
        {"a hidden child: nothing to repaint",
         [](WindowLife& t) {
             HWND kid = t.make(t.make(HWND_DESKTOP, WS_VISIBLE, kTop), 0, kKid);
             msglog::take();
             WinDestroyWindow(kid);
         },
         {"kid WM_DESTROY sent parent=top"}},
        {"posted and not yet taken: never delivered",
         [](WindowLife& t) {
             HWND kid = t.make(t.make(HWND_DESKTOP, 0, kTop), 0, kKid);
             msglog::take();
             EXPECT_TRUE(WinPostMsg(kid, WM_USER, 0, 0));
             WinDestroyWindow(kid);
             EXPECT_FALSE(WinPostMsg(kid, WM_USER, 0, 0)) << "a post to a destroyed window fails";
             EXPECT_EQ(WinSendMsg(kid, WM_USER, 0, 0), MRESULT(0));
         },
         {"kid WM_DESTROY sent parent=top"}},
        {"the focus window: the next focus window hears of no predecessor",
         [](WindowLife& t) {
             HWND top = t.make(HWND_DESKTOP, 0, kTop);
             HWND kid = t.make(top, 0, kKid);
             WinSetFocus(HWND_DESKTOP, kid);
             msglog::take();
             WinDestroyWindow(kid);
             EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), 0u) << "no stale handle as the focus";
             WinSetFocus(HWND_DESKTOP, top);
         },
         {"kid WM_DESTROY sent parent=top", "top WM_SETFOCUS sent TRUE other=-"}},
        {"destroying a window again, or a stale handle: nothing",
         [](WindowLife& t) {
             HWND kid = t.make(t.make(HWND_DESKTOP, 0, kTop), 0, kKid);
             WinDestroyWindow(kid);
             msglog::take();
             EXPECT_FALSE(WinDestroyWindow(kid));
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.act(*this);
        EXPECT_EQ(msglog::take(), c.expected);
        fresh();
    }
}

}  // namespace
