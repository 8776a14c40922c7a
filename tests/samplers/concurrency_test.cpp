// The monitors' passes on their own threads against a painter and a settings page on another,
// as in the running program. Meant for the ThreadSanitizer build, and it checks what the painter
// sees on the way.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "samplers/cpu_load.h"
#include "samplers/interface_stats.h"
#include "samplers/memory_uptime.h"
#include "samplers/sample_history.h"
#include "tests/fixture_tree.h"

namespace {
// The processor counters grow in step with k, so two readings of different k give the same load:
// processor 0 gains 3 busy ticks for every 7 idle, which is 30 percent, and processor 1 gains 4
// for every 7, about 36.
std::string statText(uint64_t k) {
    std::string s = "cpu  1 1 1 1\n";
    for (int p = 0; p < 2; ++p)
        s += "cpu" + std::to_string(p) + " " + std::to_string(k * (p + 3)) + " 0 0 " + std::to_string(k * 7) + "\n";
    return s;
}
// The first number after a name is the bytes received and the ninth the bytes sent. On lo they
// grow by 100 and 50 per step, on eth0 by 1 and 0.
std::string devText(uint64_t k) {
    return "Inter-|\n face |\n  lo: " + std::to_string(k * 100) + " 0 0 0 0 0 0 0 " + std::to_string(k * 50) +
           " 0 0 0 0 0 0 0\n  eth0: " + std::to_string(k) + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}
}  // namespace

TEST(Concurrency, MonitorPassesAgainstPainterAndSettingsPage) {
    FixtureTree tree;
    tree.write("/proc/stat", statText(1));
    tree.write("/proc/meminfo", "MemAvailable: 4096 kB\n");
    tree.write("/proc/net/dev", devText(1));
    tree.write("/sys/class/net/lo/ifindex", "1\n");
    tree.write("/sys/class/net/eth0/ifindex", "2\n");
    tree.write("/sys/class/net/eth0/speed", "100\n");
    // Sampler state is global, so readings left by an earlier test must go before the threads
    // start.
    resetCpuSampler();
    Settings.iCPUGraph = 2;
    Settings.iIPGraphEnabled = 2;
    Settings.iRAMUptime = 1;
    auto stats = std::make_unique<InterfaceStats>();
    ASSERT_GE(stats->socket, 0);

    constexpr int kPasses = 300;
    // Counts the four sampler threads only. The thread that rewrites the files and the painter
    // loop both run until it reaches zero.
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        CpuMonitorState st;
        for (int i = 0; i < kPasses; ++i) cpuLoadPass(st);
        --running;
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kPasses; ++i) freeMemoryPass();
        --running;
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kPasses; ++i) uptimePass();
        --running;
    });
    threads.emplace_back([&] {
        // Runs once, ahead of the passes and on the same thread as they do.
        trafficPrimePass(*stats);
        for (int i = 0; i < kPasses; ++i) trafficPass(*stats);
        --running;
    });
    // The system's counters move while the samplers read them (torn files are read as failures).
    threads.emplace_back([&] {
        // Starts at 2 because the files already hold the text for 1.
        for (uint64_t k = 2; running > 0; ++k) {
            tree.write("/proc/stat", statText(k));
            tree.write("/proc/net/dev", devText(k));
        }
    });

    // The main thread: painting and settings changes.
    auto history = std::make_unique<SampleHistoryCopy>();
    int listed = 0;
    int round = 0;
    while (running > 0) {
        // Each load is copied once, so both bounds are checked against the same value even if a
        // pass stores a new one in between.
        LONG load0 = Settings.cpuLoad[0], load1 = Settings.cpuLoad[1];
        EXPECT_TRUE(load0 >= 0 && load0 <= 100 && load1 >= 0 && load1 <= 100);
        // Either no pass has stored a value yet, or it is 4096 kB in bytes, 4194304. The meminfo
        // file is never rewritten, so anything else would be a torn value.
        EXPECT_TRUE(Settings.freeMemory == 0 || Settings.freeMemory == 4096u * 1024);
        // The cast turns a negative number into a huge one, so this single comparison also catches
        // values below zero.
        EXPECT_LT(static_cast<ULONG>(Settings.uptime.seconds), 60u);
        EXPECT_GE(static_cast<ULONG>(trafficScale), 1u);
        (void)trafficInRate.load();
        (void)trafficInTotal.load();
        for (SampleHistory* h : {&cpuHistory, &trafficHistory}) {
            copySampleHistory(*h, *history);
            EXPECT_LE(history->count, SAMPLE_HISTORY_MAX_COUNT);
            EXPECT_TRUE(history->phase >= 0 && history->phase <= 2);
        }
        stats->fillInterfaceList([](void* n, LONG, const char*, BOOL) { ++*static_cast<int*>(n); }, &listed);
        // Plays the settings page every sixteenth round: it empties a history being pushed to,
        // moves the current interface through 1, 2, 0, and switches the CPU graph on or off
        // between passes.
        if (++round % 16 == 0) {
            resetSampleHistory(trafficHistory);
            Settings.iIPCurrent = round % 3;
            Settings.iCPUGraph = Settings.iCPUGraph == 2 ? 1 : 2;
        }
        std::this_thread::yield();
    }
    // The threads hold references to locals of this test, so all must end before it returns.
    for (std::thread& t : threads) t.join();
    EXPECT_GT(listed, 0);
    EXPECT_EQ(Settings.freeMemory, 4096u * 1024);
}

TEST(Concurrency, APainterNeverSeesAHalfDonePushOrALostReset) {
    auto h = std::make_unique<SampleHistory>();
    constexpr LONG kPushes = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // The pushed value is also the number of pushes so far, so a copy tells by its newest
        // entry how far the writer had come.
        for (LONG k = 1; k <= kPushes; ++k) pushSampleHistory(*h, k, -k);
        done = true;
    });
    auto c = std::make_unique<SampleHistoryCopy>();
    LONG lastNewest = 0;
    while (!done) {
        resetSampleHistory(*h);
        copySampleHistory(*h, *c);
        // Whatever pushes came between the reset and the copy, the reset was not undone.
        LONG newest = c->firstSeries[0];
        // The reset came after the previous copy, so the count cannot exceed the pushes since
        // then. With 100 newest before and 107 now, at most 7 may be counted; a push that wrote
        // back its old count would show more.
        EXPECT_LE(c->count, newest - lastNewest);
        lastNewest = newest;
        // Pushed values start at 1, so a 0 marks a slot not yet filled and ends the walk.
        for (LONG i = 0; i + 1 < SAMPLE_HISTORY_CAPACITY && c->firstSeries[i + 1] != 0; ++i) {
            ASSERT_EQ(c->firstSeries[i], c->firstSeries[i + 1] + 1) << i;  // one push at a time
            ASSERT_EQ(c->secondSeries[i], -c->firstSeries[i]) << i;        // both series together
        }
    }
    writer.join();
    copySampleHistory(*h, *c);
    EXPECT_EQ(c->firstSeries[0], kPushes);
    // Resets fell at arbitrary moments, so this holds only if they leave the phase alone: 20000
    // pushes give 2.
    EXPECT_EQ(c->phase, kPushes % 3);
}
