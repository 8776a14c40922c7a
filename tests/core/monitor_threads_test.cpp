/*
 * Checks that monitor threads receive their full pane handle and carry the name they were started
 * with. In both tests the threads write to shared storage, an atomic-indexed array or a locked
 * vector, and the test polls it with a bounded wait before comparing.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/monitor_threads.h"
#include "pm/dos/dos.h"

namespace {
std::atomic<HWND> seenPanes[20];
std::atomic<int> started{0};

void recordPane(HWND pane) {
    seenPanes[started.fetch_add(1)].store(pane);
}
}  // namespace

TEST(MonitorThreads, EachThreadGetsItsWholePaneHandle) {
    // Handles wider than the thread parameter reach the thread unchanged.
    const HWND panes[] = {0, 1, static_cast<HWND>(0x123456789ABCull), static_cast<HWND>(~0ull)};
    // 5 rounds times 4 handles fill the 20 slots of seenPanes; another round would index past its
    // end.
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

// top -H and ps -L tell the threads apart by the names they are started with.
TEST(MonitorThreads, ThreadsCarryTheirNames) {
    // Static, because a lambda without captures can still reach them and so still converts to a
    // plain function pointer.
    static std::mutex lock;
    static std::vector<std::string> names;
    auto record = [](HWND) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard<std::mutex> g(lock);
        names.push_back(name);
    };
    TID tid = 0;
    ASSERT_EQ(createMonitorThread(&tid, record, 0, 32768, "traffic"), NO_ERROR);
    ASSERT_EQ(createMonitorThread(&tid, record, 0, 32768, "a-name-longer-than-fifteen"), NO_ERROR);
    for (int i = 0; i < 5000; ++i) {
        {
            // The inner scope drops the lock before the sleep, so the threads can add their names
            // meanwhile.
            std::lock_guard<std::mutex> g(lock);
            if (names.size() == 2) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(names.size(), 2u);
    // The threads may finish in either order; sorting makes the comparison independent of it.
    std::sort(names.begin(), names.end());
    // Linux keeps 15 characters and a NUL, so the longer name is cut after its 15th.
    EXPECT_EQ(names[0], "a-name-longer-t");
    EXPECT_EQ(names[1], "traffic");
}
