/*
 * Starts monitor threads with narrow and very wide pane handles and checks that each handle
 * arrives as often as it was sent. The threads share an array and an atomic counter, which the
 * test polls before it tallies.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/monitor_threads.h"
#include "pm/dos.h"

namespace {
std::atomic<HWND> seenPanes[20];
std::atomic<int> started{0};

void recordPane(HWND pane) {
    // fetch_add returns the old count, so each thread writes a slot of its own without a lock.
    seenPanes[started.fetch_add(1)].store(pane);
}
}  // namespace

TEST(MonitorThreads, EachThreadGetsItsWholePaneHandle) {
    // Handles wider than the thread parameter reach the thread unchanged.
    const HWND panes[] = {0, 1, static_cast<HWND>(0x123456789ABCull), static_cast<HWND>(~0ull)};
    // Five rounds of four handles make 20 starts, exactly the slots in seenPanes.
    constexpr int kRounds = 5;
    for (int r = 0; r < kRounds; ++r)
        for (HWND pane : panes) {
            TID tid = 0;
            ASSERT_EQ(createMonitorThread(&tid, recordPane, pane, 32768), NO_ERROR);
            EXPECT_NE(tid, 0u);
        }
    const int total = kRounds * static_cast<int>(std::size(panes));
    // Wait for the detached threads to report (not a timing assertion).
    for (int i = 0; i < 10000 && started < total; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(started, total);
    int count[std::size(panes)] = {};
    for (int i = 0; i < total; ++i)
        for (size_t p = 0; p < std::size(panes); ++p)
            if (seenPanes[i] == panes[p]) ++count[p];
    for (int c : count) EXPECT_EQ(c, kRounds);
    EXPECT_EQ(createMonitorThread(nullptr, nullptr, 5, 32768), ERROR_INVALID_PARAMETER);
}
