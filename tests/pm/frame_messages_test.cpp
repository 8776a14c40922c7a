// Frames: the messages of their layout (WM_QUERYFRAMECTLCOUNT, WM_FORMATFRAME, WM_UPDATEFRAME,
// the sizing border) and of tracking (WM_TRACKFRAME, WM_QUERYTRACKINFO, WinTrackRect), driven by
// pointer and key input scripted on the null driver.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "message_log.h"

namespace {

using Log = std::vector<std::string>;
using pm::MouseEvent;

constexpr USHORT kFrame = 7, kExtra1 = 11, kExtra2 = 12;

// The client: recorded; with clientDrags set, a press asks its owner to move the frame, as the
// meter panes do.
bool clientDrags = false;
MRESULT clientProc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    msglog::record(h, msg, mp1, mp2);
    if (msg == WM_BUTTON1DOWN && clientDrags) {
        WinSendMsg(WinQueryWindow(h, QW_OWNER), WM_TRACKFRAME, MPFROMSHORT(TF_MOVE), 0);
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(h, msg, mp1, mp2);
}

// A frame subclass that lays out two more windows over the two halves of the client, as a split
// container lays out its children: two more frame controls, two more records after the frame's.
PFNWP frameBeforeExtras = nullptr;
HWND extras[2];
MRESULT extrasProc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    MRESULT r = frameBeforeExtras(h, msg, mp1, mp2);
    if (msg == WM_QUERYFRAMECTLCOUNT) return MRFROMLONG(LONGFROMMR(r) + 2);
    if (msg != WM_FORMATFRAME || !mp1) return r;
    auto* swp = static_cast<SWP*>(PVOIDFROMMP(mp1));
    LONG n = static_cast<LONG>(LONGFROMMR(r));
    const SWP& client = swp[0];
    for (int i = 0; i < 2; ++i) {
        SWP& s = swp[n + i];
        s = client;
        s.cx = client.cx / 2;
        s.x = client.x + i * s.cx;
        s.hwnd = extras[i];
    }
    return MRFROMLONG(n + 2);
}

struct Frames : ::testing::Test {
    HAB hab = 0;
    HWND frame = 0, client = 0;
    void SetUp() override {
        pm::nullSetDesktopSize(1280, 800);
        hab = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
        ASSERT_TRUE(WinRegisterClass(hab, "FrameClient", clientProc, 0, 4));
        ASSERT_TRUE(msglog::registerRecordedClass(hab));
        build(false);
    }
    void TearDown() override {
        WinDestroyWindow(frame);
        clientDrags = false;
        msglog::reset();
    }
    // A frame with a sizing border (4 pixels), hidden and without a size, watched from here on.
    void build(bool withExtras) {
        msglog::reset();
        ULONG fcf = FCF_SIZEBORDER;
        frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "FrameClient", "T", 0, 0, kFrame, &client);
        ASSERT_TRUE(frame && client);
        msglog::handleNames()[client] = "client";
        if (withExtras) {
            for (int i = 0; i < 2; ++i) {
                extras[i] = WinCreateWindow(frame, msglog::kRecordedClass, "", WS_VISIBLE, 0, 0, 0, 0, frame, HWND_TOP,
                                            i ? kExtra2 : kExtra1, nullptr, nullptr);
                msglog::handleNames()[extras[i]] = i ? "extra2" : "extra1";
            }
            frameBeforeExtras = WinSubclassWindow(frame, extrasProc);
        }
        msglog::watch(frame, "frame");
        msglog::take();
    }
    // The frame at 100,100, 200 by 50, shown (as the monitor places its frame).
    void place() { WinSetWindowPos(frame, 0, 100, 100, 200, 50, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE); }
    SWP pos(HWND h) const {
        SWP s;
        WinQueryWindowPos(h, &s);
        return s;
    }
};

// What frames hear when they are placed and laid out. The frame queries its frame controls, then
// formats them (the array has room for as many records as it was told), and every record is
// carried out in order; a frame whose layout did not change moves and sizes nothing.
TEST_F(Frames, Formatting) {
    struct Case {
        const char* what;
        bool extras;
        bool placedBefore;
        std::function<void(Frames&)> act;
        Log expected;
        std::vector<ULONG> ignore = {};
    } cases[] = {
        {"first placement, shown: the window manager's limits, the size, the layout, the showing",
         false, false, [](Frames& t) { t.place(); },
         {"frame WM_QUERYTRACKINFO sent fs=0xc", "frame WM_SIZE sent 0x0->200x50", "frame WM_QUERYFRAMECTLCOUNT sent",
          "frame WM_FORMATFRAME sent records", "client WM_SIZE sent 0x0->192x42", "frame WM_SHOW sent TRUE",
          "frame WM_PAINT posted", "client WM_PAINT posted"}},
        {"sized while hidden: laid out, nothing painted", false, false,
         [](Frames& t) { WinSetWindowPos(t.frame, 0, 0, 0, 120, 40, SWP_SIZE); },
         {"frame WM_QUERYTRACKINFO sent fs=0xc", "frame WM_SIZE sent 0x0->120x40", "frame WM_QUERYFRAMECTLCOUNT sent",
          "frame WM_FORMATFRAME sent records", "client WM_SIZE sent 0x0->112x32"}},
        {"resized", false, true, [](Frames& t) { WinSetWindowPos(t.frame, 0, 0, 0, 300, 60, SWP_SIZE); },
         {"frame WM_QUERYTRACKINFO sent fs=0xc", "frame WM_SIZE sent 200x50->300x60", "frame WM_QUERYFRAMECTLCOUNT sent",
          "frame WM_FORMATFRAME sent records", "client WM_SIZE sent 192x42->292x52", "frame WM_PAINT posted",
          "client WM_PAINT posted"}},
        {"moved only: no size, no layout", false, true,
         [](Frames& t) { WinSetWindowPos(t.frame, 0, 400, 300, 0, 0, SWP_MOVE); },
         {},
         {WM_PAINT, WM_QUERYTRACKINFO}},
        {"WM_UPDATEFRAME with nothing changed: formatted, nothing moved", false, true,
         [](Frames& t) { WinSendMsg(t.frame, WM_UPDATEFRAME, 0, 0); },
         {"frame WM_UPDATEFRAME sent", "frame WM_QUERYFRAMECTLCOUNT sent", "frame WM_FORMATFRAME sent records"}},
        {"a new sizing border, then the same placement again (as at start-up): laid out anew", false, true,
         [](Frames& t) {
             WinSendMsg(t.frame, WM_SETBORDERSIZE, MPFROMSHORT(3), MPFROMSHORT(3));
             WinSetWindowPos(t.frame, 0, 100, 100, 200, 50, SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ACTIVATE);
         },
         {"frame WM_SETBORDERSIZE sent 3,3", "frame WM_QUERYTRACKINFO sent fs=0xc", "frame WM_UPDATEFRAME sent",
          "frame WM_QUERYFRAMECTLCOUNT sent", "frame WM_FORMATFRAME sent records", "client WM_SIZE sent 192x42->194x44",
          "frame WM_PAINT posted", "client WM_PAINT posted"}},
        {"two more frame controls: their records are carried out after the client's", true, false,
         [](Frames& t) { t.place(); },
         {"frame WM_QUERYTRACKINFO sent fs=0xc", "frame WM_SIZE sent 0x0->200x50", "frame WM_QUERYFRAMECTLCOUNT sent",
          "frame WM_FORMATFRAME sent records", "client WM_SIZE sent 0x0->192x42", "extra1 WM_SIZE sent 0x0->96x42",
          "extra2 WM_SIZE sent 0x0->96x42", "frame WM_SHOW sent TRUE", "frame WM_PAINT posted", "client WM_PAINT posted",
          "extra1 WM_PAINT posted", "extra2 WM_PAINT posted"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        build(c.extras);
        if (c.placedBefore) place();
        msglog::take();
        msglog::ignored() = c.ignore;
        c.act(*this);
        EXPECT_EQ(msglog::take(), c.expected);
    }
    // The last case's layout: each extra window over its half of the client.
    SWP e1 = pos(extras[0]), e2 = pos(extras[1]);
    EXPECT_EQ(e1.x, 4);
    EXPECT_EQ(e2.x, 4 + 96);
    EXPECT_EQ(e2.cy, 42);
}

// Dragging the sizing border or a window that asks the frame to move: the press comes posted,
// the frame tracks (WM_TRACKFRAME, then its WM_QUERYTRACKINFO for the limits) while the pointer
// moves, and takes the tracked rectangle when the button is released. Esc, or a button released
// before tracking began, leaves the frame where it was.
TEST_F(Frames, Tracking) {
    struct Step {
        enum { Move, Up, Key } kind;
        LONG x, y;
        USHORT vk;
    };
    struct Case {
        const char* what;
        bool clientDrags;
        POINTL press;  // desktop coordinates; the frame lies at 100,100, 200 by 50
        std::vector<Step> steps;
        bool releasedFirst;
        Log expected;
        SWP after;  // x, y, cx, cy
    };
    auto rect = [](LONG x, LONG y, LONG cx, LONG cy) {
        SWP s;
        s.x = x;
        s.y = y;
        s.cx = cx;
        s.cy = cy;
        return s;
    };
    const Log rightGrows = {"frame WM_BUTTON1DOWN posted 199,25", "frame WM_TRACKFRAME sent fs=0x4",
                            "frame WM_QUERYTRACKINFO sent fs=0x4", "frame WM_QUERYTRACKINFO sent fs=0xc"};
    auto then = [](Log a, const Log& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Log repaint = {"frame WM_PAINT posted", "client WM_PAINT posted"};
    const Case cases[] = {
        {"right border dragged 30 to the right", false, {299, 125},
         {{Step::Move, 329, 125, 0}, {Step::Up, 329, 125, 0}}, false,
         then(then(rightGrows, {"frame WM_SIZE sent 200x50->230x50", "frame WM_QUERYFRAMECTLCOUNT sent",
                                "frame WM_FORMATFRAME sent records", "client WM_SIZE sent 192x42->222x42"}),
              repaint),
         rect(100, 100, 230, 50)},
        {"right border, two steps of the keyboard and Enter", false, {299, 125},
         {{Step::Key, 0, 0, VK_RIGHT}, {Step::Key, 0, 0, VK_RIGHT}, {Step::Key, 0, 0, VK_ENTER}}, false,
         then(then(rightGrows, {"frame WM_SIZE sent 200x50->216x50", "frame WM_QUERYFRAMECTLCOUNT sent",
                                "frame WM_FORMATFRAME sent records", "client WM_SIZE sent 192x42->208x42"}),
              repaint),
         rect(100, 100, 216, 50)},
        {"right border dragged far to the left: the frame's least size", false, {299, 125},
         {{Step::Move, 0, 125, 0}, {Step::Up, 0, 125, 0}}, false,
         then(then(rightGrows, {"frame WM_SIZE sent 200x50->24x50", "frame WM_QUERYFRAMECTLCOUNT sent",
                                "frame WM_FORMATFRAME sent records", "client WM_SIZE sent 192x42->16x42"}),
              repaint),
         rect(100, 100, 24, 50)},
        {"bottom left corner dragged left and down: moved and sized at once", false, {100, 100},
         {{Step::Move, 80, 90, 0}, {Step::Up, 80, 90, 0}}, false,
         then({"frame WM_BUTTON1DOWN posted 0,0", "frame WM_TRACKFRAME sent fs=0x9", "frame WM_QUERYTRACKINFO sent fs=0x9",
               "frame WM_QUERYTRACKINFO sent fs=0xc", "frame WM_SIZE sent 200x50->220x60", "frame WM_QUERYFRAMECTLCOUNT sent",
               "frame WM_FORMATFRAME sent records", "client WM_SIZE sent 192x42->212x52"},
              repaint),
         rect(80, 90, 220, 60)},
        {"Esc: the frame stays as it was", false, {299, 125},
         {{Step::Move, 329, 125, 0}, {Step::Key, 0, 0, VK_ESC}}, false,
         {"frame WM_BUTTON1DOWN posted 199,25", "frame WM_TRACKFRAME sent fs=0x4", "frame WM_QUERYTRACKINFO sent fs=0x4"},
         rect(100, 100, 200, 50)},
        {"released before the tracking began: nothing moves, the release comes after", false, {299, 125}, {}, true,
         {"frame WM_BUTTON1DOWN posted 199,25", "frame WM_TRACKFRAME sent fs=0x4", "frame WM_QUERYTRACKINFO sent fs=0x4",
          "frame WM_BUTTON1UP posted 199,25"},
         rect(100, 100, 200, 50)},
        {"a press inside the client: no tracking", false, {200, 125}, {}, true,
         {"client WM_BUTTON1DOWN posted 96,21", "client WM_BUTTON1UP posted 96,21"}, rect(100, 100, 200, 50)},
        // Placed with its size, the frame formats itself again (as after a new border), and as
        // the size is the same, nothing in it moves or changes size.
        {"the client asks the frame to move (TF_MOVE): moved, nothing in it sized", true, {200, 125},
         {{Step::Move, 240, 115, 0}, {Step::Up, 240, 115, 0}}, false,
         {"client WM_BUTTON1DOWN posted 96,21", "frame WM_TRACKFRAME sent fs=0xf", "frame WM_QUERYTRACKINFO sent fs=0xf",
          "frame WM_QUERYTRACKINFO sent fs=0xc", "frame WM_UPDATEFRAME sent", "frame WM_QUERYFRAMECTLCOUNT sent",
          "frame WM_FORMATFRAME sent records", "frame WM_PAINT posted", "client WM_PAINT posted"},
         rect(140, 90, 200, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        build(false);
        place();
        msglog::take();
        clientDrags = c.clientDrags;
        HWND f = frame;
        pm::inputMouse(f, MouseEvent::Button1Down, c.press.x, c.press.y, false);
        if (c.releasedFirst) pm::inputMouse(f, MouseEvent::Button1Up, c.press.x, c.press.y, false);
        for (const Step& s : c.steps)
            pm::nullScript([f, s] {
                if (s.kind == Step::Key)
                    pm::inputKey(f, s.vk, 0, false);
                else
                    pm::inputMouse(f, s.kind == Step::Up ? MouseEvent::Button1Up : MouseEvent::Move, s.x, s.y, false);
            });
        EXPECT_EQ(msglog::take(), c.expected);
        EXPECT_EQ(pm::nullScriptPending(), 0u) << "the tracking took every step";
        SWP p = pos(frame);
        EXPECT_EQ(p.x, c.after.x);
        EXPECT_EQ(p.y, c.after.y);
        EXPECT_EQ(p.cx, c.after.cx);
        EXPECT_EQ(p.cy, c.after.cy);
        // A drag that ended without a release (Esc) lets go of the button, unrecorded.
        pm::inputMouse(f, MouseEvent::Button1Up, c.press.x, c.press.y, false);
        msglog::ignored() = {WM_BUTTON1UP};
        msglog::take();
    }
}

std::vector<bool> feedbackShown;  // what the driver was asked to show while tracking

// WinTrackRect as the splitter bar calls it: a bar 3 pixels wide moved along its container,
// wholly inside it. The tracking takes the pointer and the keys: no window hears of them; the
// outline shows while it runs and is gone when it ends; TRUE with the new rectangle when the
// button is released or Enter pressed, FALSE with the rectangle as given on Esc, or when the
// button was no longer down.
TEST(TrackRect, MovesARectangleInsideItsBoundary) {
    pm::Driver d = pm::nullDriver();
    d.trackFeedback = [](const RECTL* r) { feedbackShown.push_back(r != nullptr); };
    pm::installDriver(d);
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    ASSERT_TRUE(msglog::registerRecordedClass(hab));
    msglog::reset();
    HWND host = WinCreateWindow(HWND_DESKTOP, msglog::kRecordedClass, "", WS_VISIBLE, 0, 0, 300, 30, 0, HWND_TOP, 1,
                                nullptr, nullptr);
    ASSERT_NE(host, 0u);
    msglog::handleNames()[host] = "host";
    struct Step {
        enum { Move, Up, Key } kind;
        LONG x, y;
        USHORT vk;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool releasedFirst;
        BOOL ok;
        LONG left, bottom;
    } cases[] = {
        {"dragged far to the right: against the boundary's right", {{Step::Move, 400, 10, 0}, {Step::Up, 400, 10, 0}},
         false, TRUE, 215, 0},
        {"dragged far to the left", {{Step::Move, -300, 10, 0}, {Step::Up, -300, 10, 0}}, false, TRUE, 0, 0},
        {"20 right and 40 up: as high as the boundary, it only moves along",
         {{Step::Move, 130, 50, 0}, {Step::Up, 130, 50, 0}}, false, TRUE, 129, 0},
        {"two steps left by keyboard, then Enter",
         {{Step::Key, 0, 0, VK_LEFT}, {Step::Key, 0, 0, VK_LEFT}, {Step::Key, 0, 0, VK_ENTER}}, false, TRUE, 93, 0},
        {"Esc after a move", {{Step::Move, 150, 10, 0}, {Step::Key, 0, 0, VK_ESC}}, false, FALSE, 109, 0},
        {"the button already up", {}, true, FALSE, 109, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pm::inputMouse(host, MouseEvent::Button1Down, 110, 10, false);
        if (c.releasedFirst) pm::inputMouse(host, MouseEvent::Button1Up, 110, 10, false);
        msglog::take();
        for (const Step& s : c.steps)
            pm::nullScript([host, s] {
                if (s.kind == Step::Key)
                    pm::inputKey(host, s.vk, 0, false);
                else
                    pm::inputMouse(host, s.kind == Step::Up ? MouseEvent::Button1Up : MouseEvent::Move, s.x, s.y, false);
            });
        TRACKINFO ti;
        ti.cxBorder = ti.cyBorder = 2;
        ti.cxGrid = ti.cyGrid = 1;
        ti.cxKeyboard = ti.cyKeyboard = 8;
        ti.rclBoundary = RECTL{0, 0, 218, 26};
        ti.rclTrack = RECTL{109, 0, 112, 26};
        ti.ptlMinTrackSize = ti.ptlMaxTrackSize = POINTL{3, 26};
        ti.fs = TF_MOVE | TF_ALLINBOUNDARY;
        feedbackShown.clear();
        EXPECT_EQ(WinTrackRect(HWND_DESKTOP, 0, &ti), c.ok);
        EXPECT_EQ(ti.rclTrack.xLeft, c.left);
        EXPECT_EQ(ti.rclTrack.xRight, c.left + 3);
        EXPECT_EQ(ti.rclTrack.yBottom, c.bottom);
        EXPECT_EQ(ti.rclTrack.yTop, c.bottom + 26);
        EXPECT_EQ(pm::nullScriptPending(), 0u);
        EXPECT_EQ(msglog::take(), Log{}) << "the pointer and the keys were the tracking's";
        if (c.releasedFirst) {
            EXPECT_TRUE(feedbackShown.empty()) << "no outline when no tracking ran";
        } else {
            ASSERT_GE(feedbackShown.size(), 2u);
            EXPECT_TRUE(feedbackShown.front());
            EXPECT_FALSE(feedbackShown.back()) << "the outline goes when the tracking ends";
        }
        pm::inputMouse(host, MouseEvent::Button1Up, 110, 10, false);
        msglog::take();
    }
    WinDestroyWindow(host);
    msglog::reset();
    pm::installDriver(pm::nullDriver());
}

}  // namespace
