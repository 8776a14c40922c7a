// The messages WinSetWindowPos sends and queues: sizes, visibility and the paints that follow,
// parents before children and children bottom first, so that what is on top ends on top.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "message_log.h"
#include "pm/gpi/gpi.h"

namespace {

using Log = std::vector<std::string>;

// Window ids, one for each window that build() creates. The log names windows by handle instead,
// through msglog::handleNames().
constexpr USHORT kTop = 1, kA = 2, kB = 3, kC = 4;

// Records, and paints the window in the colour of its window word 0.
MRESULT paintedProc(HWND h, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Recorded before the message is handled, so the log keeps the order of arrival, and WM_PAINT
    // is logged as well as the messages that go to WinDefWindowProc.
    msglog::record(h, msg, mp1, mp2);
    if (msg != WM_PAINT) return WinDefWindowProc(h, msg, mp1, mp2);
    RECTL r;
    HPS hps = WinBeginPaint(h, 0, nullptr);
    WinQueryWindowRect(h, &r);
    // The fill takes the whole window rectangle, whatever part was invalid. The colour comes from
    // window word 0, which exists because SetUp registers the class with 4 extra bytes for each
    // window.
    WinFillRect(hps, &r, static_cast<LONG>(WinQueryWindowULong(h, 0)));
    WinEndPaint(hps);
    return 0;
}

// A shown top-level window with two shown children a and b, b over a's top right corner, and a
// hidden child c apart from both.
struct WindowPos : ::testing::Test {
    HAB hab = 0;
    HWND top = 0, a = 0, b = 0, c = 0;
    void SetUp() override {
        hab = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
        ASSERT_TRUE(WinRegisterClass(hab, "Painted", paintedProc, 0, 4));
        // The queue and the class are set up once per test, while build() makes only the windows,
        // so the case loop can call it again for a fresh tree.
        build();
    }
    void TearDown() override {
        // The children go with their parent, so destroying top is enough. The log is reset
        // afterwards to drop the WM_DESTROY messages this causes.
        WinDestroyWindow(top);
        msglog::reset();
    }
    // The overlap of a and b is the square from 20 to 30 on both axes: a covers 0 to 30, b covers
    // 20 to 50. Each child is created at HWND_TOP, so the stack from the bottom is a, b, c.
    void build() {
        msglog::reset();
        top = WinCreateWindow(HWND_DESKTOP, "Painted", "", WS_VISIBLE, 100, 100, 100, 80, 0, HWND_TOP, kTop, nullptr, nullptr);
        a = WinCreateWindow(top, "Painted", "", WS_VISIBLE, 0, 0, 30, 30, top, HWND_TOP, kA, nullptr, nullptr);
        b = WinCreateWindow(top, "Painted", "", WS_VISIBLE, 20, 20, 30, 30, top, HWND_TOP, kB, nullptr, nullptr);
        c = WinCreateWindow(top, "Painted", "", 0, 60, 50, 20, 20, top, HWND_TOP, kC, nullptr, nullptr);
        ASSERT_TRUE(top && a && b && c);
        // The colours must be in place before take() below, because the first paints are delivered
        // there and read them.
        WinSetWindowULong(top, 0, static_cast<ULONG>(CLR_WHITE));
        WinSetWindowULong(a, 0, static_cast<ULONG>(CLR_RED));
        WinSetWindowULong(b, 0, static_cast<ULONG>(CLR_BLUE));
        WinSetWindowULong(c, 0, static_cast<ULONG>(CLR_GREEN));
        msglog::handleNames() = {{top, "top"}, {a, "a"}, {b, "b"}, {c, "c"}};
        // Delivers the first paints and throws away the creation messages, so a case sees only
        // what its own call causes.
        msglog::take();
    }
    // Takes coordinates within top, and shows a change only after the queued paints have run,
    // which msglog::take() sees to.
    uint32_t pixel(LONG x, LONG y) const { return pm::topLevelSurface(top)->at(x, y); }
};

TEST_F(WindowPos, SetWindowPos) {
    // Arguments whose flag is not set are passed as 0 and ignored: SWP_MOVE to 50, 40 leaves b at
    // 30x30. It then covers 50 to 80 by 40 to 70, right over c, yet c logs nothing because it is
    // hidden. Logs are compared whole, so an extra message fails a case just as a lacking one
    // does.
    struct Case {
        const char* what;
        // The fixture is passed in, not captured handles, because build() replaces the handles
        // between cases.
        std::function<BOOL(WindowPos&)> act;
        Log expected;
    } cases[] = {
        {"move: the parent and the window uncovered repaint, then the window, bottom first",
         [](WindowPos& t) { return WinSetWindowPos(t.b, 0, 50, 40, 0, 0, SWP_MOVE); },
         {"top WM_PAINT posted", "a WM_PAINT posted", "b WM_PAINT posted"}},
        {"move to where it is: nothing",
         [](WindowPos& t) { return WinSetWindowPos(t.b, 0, 20, 20, 0, 0, SWP_MOVE); }, {}},
        {"size: WM_SIZE with the old and the new size, then the paints",
         [](WindowPos& t) { return WinSetWindowPos(t.b, 0, 0, 0, 40, 35, SWP_SIZE); },
         {"b WM_SIZE sent 30x30->40x35", "top WM_PAINT posted", "a WM_PAINT posted", "b WM_PAINT posted"}},
        {"the same size: nothing",
         [](WindowPos& t) { return WinSetWindowPos(t.b, 0, 0, 0, 30, 30, SWP_SIZE); }, {}},
        {"size of a hidden window: WM_SIZE, no paint",
         [](WindowPos& t) { return WinSetWindowPos(t.c, 0, 0, 0, 25, 25, SWP_SIZE); }, {"c WM_SIZE sent 20x20->25x25"}},
        {"show: WM_SHOW, then its paint",
         [](WindowPos& t) { return WinSetWindowPos(t.c, 0, 0, 0, 0, 0, SWP_SHOW); },
         {"c WM_SHOW sent TRUE", "c WM_PAINT posted"}},
        {"show a shown window: nothing",
         [](WindowPos& t) { return WinSetWindowPos(t.b, 0, 0, 0, 0, 0, SWP_SHOW); }, {}},
        {"hide: WM_SHOW, then what it covered repaints",
         [](WindowPos& t) { return WinSetWindowPos(t.b, 0, 0, 0, 0, 0, SWP_HIDE); },
         {"b WM_SHOW sent FALSE", "top WM_PAINT posted", "a WM_PAINT posted"}},
        {"size and show: the window has its size when it hears it is shown",
         [](WindowPos& t) { return WinSetWindowPos(t.c, 0, 0, 0, 10, 10, SWP_SIZE | SWP_SHOW); },
         {"c WM_SIZE sent 20x20->10x10", "c WM_SHOW sent TRUE", "c WM_PAINT posted"}},
        {"to the bottom: the window now over it paints after it",
         [](WindowPos& t) { return WinSetWindowPos(t.b, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER); },
         {"top WM_PAINT posted", "b WM_PAINT posted", "a WM_PAINT posted"}},
        {"to the top: it paints after the window it now covers",
         [](WindowPos& t) { return WinSetWindowPos(t.a, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER); },
         {"top WM_PAINT posted", "b WM_PAINT posted", "a WM_PAINT posted"}},
        {"to the top where it is: nothing",
         [](WindowPos& t) { return WinSetWindowPos(t.c, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER); }, {}},
        {"restacking a hidden window: nothing to paint",
         [](WindowPos& t) { return WinSetWindowPos(t.c, HWND_BOTTOM, 0, 0, 0, 0, SWP_ZORDER); }, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The call answers TRUE even where nothing changes, as in the cases with an empty log.
        EXPECT_TRUE(k.act(*this));
        EXPECT_EQ(msglog::take(), k.expected);
        // Every case starts from the same layout and stacking, so cases can be added or reordered
        // freely. The last round leaves a fresh tree for the stale handle check below.
        TearDown();
        build();
    }
    HWND stale = c;
    WinDestroyWindow(c);
    // Drops the messages of the destruction itself, so the last comparison covers the failed call
    // alone.
    msglog::take();
    EXPECT_FALSE(WinSetWindowPos(stale, 0, 0, 0, 10, 10, SWP_SIZE | SWP_SHOW));
    EXPECT_EQ(msglog::take(), Log{});
}

// What the paints leave on the surface: where a and b overlap, the one on top shows.
TEST_F(WindowPos, RestackedChildrenShowInTheirOrder) {
    // The reference colours are read from the surface, since the CLR_ values are colour indexes
    // and not pixel values. The point 5, 5 lies in a alone and 45, 45 in b alone.
    const uint32_t red = pixel(5, 5), blue = pixel(45, 45);
    ASSERT_NE(red, blue);
    ASSERT_EQ(pixel(25, 25), blue) << "b, made last, starts on top";
    // The steps build on each other, with no new tree between them. Of a and b, the upper one goes
    // a, b, a, a, b, which gives the overlap red, blue, red, red, blue. A new step must be worked
    // out from the stack the one before it leaves.
    struct Step {
        const char* what;
        HWND* window;
        HWND behind;
        uint32_t overlap;
    } steps[] = {
        {"b to the bottom", &b, HWND_BOTTOM, red},
        {"b to the top", &b, HWND_TOP, blue},
        {"a to the top", &a, HWND_TOP, red},
        {"b behind a: where it is", &b, a, red},
        {"a behind b", &a, b, blue},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(WinSetWindowPos(*s.window, s.behind, 0, 0, 0, 0, SWP_ZORDER));
        // Runs the queued paints, without which the pixels would still show the previous step. The
        // messages themselves are not checked here.
        msglog::take();
        EXPECT_EQ(pixel(25, 25), s.overlap);
        // Outside the overlap, restacking must leave both colours as they were.
        EXPECT_EQ(pixel(5, 5), red);
        EXPECT_EQ(pixel(45, 45), blue);
    }
}

}  // namespace
