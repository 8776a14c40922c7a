// The switch list as the desktop's window list changes: windows that come, go, are renamed or
// restacked, and our own windows among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pm/driver.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/switch_list.h"
#include "pm/win/win.h"

namespace {

// Describes a window as the null driver's desktop would report it. The id is the desktop's own and
// not a window handle; the switch list has to map one to the other.
pm::DesktopWindow desk(unsigned long id, const char* title, bool visible = true, bool bar = false) {
    pm::DesktopWindow d;
    d.id = id;
    d.title = title;
    d.visible = visible;
    d.bar = bar;
    d.rect = RECTL{0, 0, 100, 20};
    return d;
}

// A copy of one switch list entry, so that lists taken at different times can be compared after
// their buffers are gone.
struct Entry {
    HWND hwnd;
    std::string title;
    ULONG visibility;
};

// Asks twice, first without a buffer for the count and then with one of the matching size, so the
// desktop must not change in between. Entries are numbered from 1 in list order: the entry at
// index 0 has hswitch 1.
std::vector<Entry> switchList() {
    ULONG n = WinQuerySwitchList(0, nullptr, 0);
    std::vector<unsigned char> buffer(switchListSize(n));
    auto* block = reinterpret_cast<SWBLOCK*>(buffer.data());
    EXPECT_EQ(WinQuerySwitchList(0, block, static_cast<ULONG>(buffer.size())), n);
    EXPECT_EQ(block->cswentry, n);
    std::vector<Entry> out;
    for (ULONG i = 0; i < n; ++i) {
        const SWENTRY& e = block->aswentry[i];
        EXPECT_EQ(e.hswitch, i + 1);
        out.push_back(Entry{e.swctl.hwnd, e.swctl.szSwtitle, e.swctl.uchVisibility});
    }
    return out;
}

// The null driver's window list outlives a single test, so it is emptied both before and after
// each one. The message queue is made here because the tests create windows.
struct SwitchList : ::testing::Test {
    HAB hab = 0;
    void SetUp() override {
        pm::nullSetDesktopWindows({});
        hab = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    }
    void TearDown() override { pm::nullSetDesktopWindows({}); }
    // A shown top-level window of ours and the id its host window has on the desktop.
    HWND ownWindow(const char* title, unsigned long* id) {
        HWND w = WinCreateWindow(HWND_DESKTOP, WC_STATIC, title, WS_VISIBLE, 10, 10, 50, 20, 0, HWND_TOP, 1, nullptr,
                                 nullptr);
        EXPECT_NE(w, 0u);
        pm::processPending();
        // Drops the restacks recorded so far, so that the only one read below comes from the
        // WinSetWindowPos call. Its first member is the host window's id, which is how the test
        // learns it.
        pm::nullTakeRestacks();
        WinSetWindowPos(w, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER);
        auto r = pm::nullTakeRestacks();
        EXPECT_EQ(r.size(), 1u);
        *id = r.empty() ? 0 : r[0].first;
        return w;
    }
};

TEST_F(SwitchList, FollowsWindowsThatComeGoAndChange) {
    unsigned long ownId = 0;
    HWND own = ownWindow("Tarvex Monitor", &ownId);
    ASSERT_NE(ownId, 0u);

    // Of these four windows the one with the empty title drops out, which leaves the editor at
    // index 0, our own window at 1 and the panel at 2.
    pm::nullSetDesktopWindows({desk(501, "Editor"), desk(ownId, "Tarvex Monitor"), desk(502, ""),
                               desk(503, "panel", true, true)});
    auto a = switchList();
    ASSERT_EQ(a.size(), 3u) << "a window without a title is not listed";
    EXPECT_EQ(a[0].title, "Editor");
    EXPECT_EQ(a[1].hwnd, own) << "our own window is listed by its own handle";
    EXPECT_EQ(a[2].title, "WarpCenter") << "the panel is the bar docking looks for";
    HWND editor = a[0].hwnd, bar = a[2].hwnd;
    EXPECT_NE(editor, 0u);
    EXPECT_NE(editor, own);
    EXPECT_EQ(switchList()[0].hwnd, editor) << "asked again with nothing changed: the same answer";

    // A window comes, the editor is renamed, hidden and raised to the top.
    pm::nullSetDesktopWindows({desk(ownId, "Tarvex Monitor"), desk(504, "Terminal"), desk(503, "panel", true, true),
                               desk(501, "Editor - notes", false)});
    // A handle follows the desktop id and not the position or title: window 501 moves from index 0
    // to 3 under a new name and keeps its handle. Hidden windows stay in the list and are marked
    // SWL_INVISIBLE.
    auto b = switchList();
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].hwnd, own);
    EXPECT_EQ(b[1].title, "Terminal");
    EXPECT_NE(b[1].hwnd, editor);
    EXPECT_EQ(b[2].hwnd, bar) << "another program's window keeps its handle";
    EXPECT_EQ(b[3].hwnd, editor);
    EXPECT_EQ(b[3].title, "Editor - notes");
    EXPECT_EQ(b[3].visibility, SWL_INVISIBLE);
    EXPECT_EQ(b[0].visibility, SWL_VISIBLE);

    // Our window goes while the desktop still lists its host window: no handle of it is given.
    WinDestroyWindow(own);
    pm::processPending();
    auto c = switchList();
    // The count stays at four because the desktop still reports the host window. Its entry now
    // needs some other handle that is not 0.
    ASSERT_EQ(c.size(), 4u);
    EXPECT_NE(c[0].hwnd, own) << "the handle of a destroyed window";
    EXPECT_NE(c[0].hwnd, 0u);

    // Windows go.
    pm::nullSetDesktopWindows({desk(504, "Terminal")});
    auto d = switchList();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].hwnd, b[1].hwnd);
}

TEST_F(SwitchList, ABufferTooSmallGetsTheEntriesThatFit) {
    pm::nullSetDesktopWindows({desk(601, "One"), desk(602, "Two"), desk(603, "Three")});
    ASSERT_EQ(WinQuerySwitchList(0, nullptr, 0), 3u);
    std::vector<unsigned char> buffer(switchListSize(2));
    auto* block = reinterpret_cast<SWBLOCK*>(buffer.data());
    // Both the answer and cswentry give the number of entries written, 2, and not the 3 that
    // exist. A caller learns the full count only by asking without a buffer.
    EXPECT_EQ(WinQuerySwitchList(0, block, static_cast<ULONG>(buffer.size())), 2u);
    EXPECT_EQ(block->cswentry, 2u);
    EXPECT_STREQ(block->aswentry[1].swctl.szSwtitle, "Two");
    EXPECT_EQ(WinQuerySwitchList(0, block, 2), 0u) << "no room even for the count";
}

}  // namespace

namespace {

// The windows that got WM_DESKTOPCHANGED, in the order of delivery. It is global because the
// window procedure fills it, so it has to be cleared before each change under test.
std::vector<HWND> told;
MRESULT watcherProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_DESKTOPCHANGED) told.push_back(hwnd);
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// WinPeekMsg does not wait, so the loop ends once the queue is empty. The limit of 100 keeps
// messages that cause new ones from hanging the test.
void dispatchAll(HAB hab) {
    QMSG m;
    for (int guard = 0; guard < 100 && WinPeekMsg(hab, &m, 0, 0, 0, PM_REMOVE); ++guard) WinDispatchMsg(hab, &m);
}

TEST_F(SwitchList, ADesktopChangeIsToldToTheWindowsThatWatchIt) {
    ASSERT_TRUE(WinRegisterClass(hab, "DesktopWatcher", watcherProc, 0, 0));
    HWND a = WinCreateWindow(HWND_DESKTOP, "DesktopWatcher", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr);
    HWND b = WinCreateWindow(HWND_DESKTOP, "DesktopWatcher", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 2, nullptr, nullptr);
    HWND c = WinCreateWindow(HWND_DESKTOP, "DesktopWatcher", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 3, nullptr, nullptr);
    ASSERT_TRUE(a && b && c);
    EXPECT_TRUE(WinWatchDesktop(a, TRUE));
    EXPECT_TRUE(WinWatchDesktop(a, TRUE));  // twice is once
    EXPECT_TRUE(WinWatchDesktop(b, TRUE));
    EXPECT_TRUE(WinWatchDesktop(c, TRUE));
    // A handle that belongs to none of the three windows is refused.
    EXPECT_FALSE(WinWatchDesktop(0x7fff0001u, TRUE));
    // Clears away what creating the windows and starting to watch may have queued, so that only
    // the change below is counted.
    dispatchAll(hab);
    told.clear();

    pm::inputDesktopChanged();
    dispatchAll(hab);
    // Window a was registered twice and is still told once.
    EXPECT_EQ(told, (std::vector<HWND>{a, b, c}));

    told.clear();
    // Two ways for watching to end: b is taken off by a call, while c is destroyed without one.
    WinWatchDesktop(b, FALSE);
    WinDestroyWindow(c);
    pm::inputDesktopChanged();
    dispatchAll(hab);
    EXPECT_EQ(told, (std::vector<HWND>{a})) << "not after the end of watching, nor to a window destroyed";
    WinDestroyWindow(a);
    WinDestroyWindow(b);
}

}  // namespace
