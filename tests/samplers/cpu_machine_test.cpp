// The CPU pane's view of the whole machine and its busiest processor, read from /proc/stat
// fixtures of machines of several sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "pm/dos/dos_perf.h"
#include "samplers/cpu_load.h"
#include "samplers/sample_history.h"
#include "tests/fixture_tree.h"

namespace {
APIRET noSleep(ULONG) { return NO_ERROR; }

// A machine whose online processors each advance 1000 ticks a step, busy by ten ticks per percent
// of their load. It writes /proc/stat as the kernel does: the total over every processor the
// machine has, online or not, then one line per online processor, then the other lines.
class Machine {
public:
    Machine(const FixtureTree& tree, int n)
        : tree_(tree), time_(n, 5000000000ull), busy_(n, 3000000000ull), online_(n, true) {
        write();
    }
    int size() const { return static_cast<int>(time_.size()); }
    void setOnline(int p, bool on) { online_[p] = on; }
    // The kernel counts an offline processor's idle time another way, so the total jumps.
    void shiftTotal(int64_t ticks) { totalShift_ += ticks; }
    // Idle time that a processor brings back from its time offline.
    void addIdle(int p, uint64_t ticks) { time_[p] += ticks; }
    // Advances every online processor by its load in loads, or by `others` when loads is shorter.
    void step(int others, std::vector<std::pair<int, int>> loads = {}) {
        for (int p = 0; p < size(); ++p) {
            if (!online_[p]) continue;
            int load = others;
            for (auto [q, l] : loads)
                if (q == p) load = l;
            time_[p] += 1000;
            busy_[p] += static_cast<uint64_t>(load) * 10;
        }
        write();
    }

private:
    static std::string line(const std::string& label, uint64_t time, uint64_t busy) {
        // user, nice, system, idle, iowait, irq, softirq, steal, guest, guest_nice
        uint64_t system = busy / 4;
        return label + " " + std::to_string(busy - system) + " 0 " + std::to_string(system) + " " +
               std::to_string(time - busy) + " 0 0 0 0 0 0\n";
    }
    void write() const {
        uint64_t time = 0, busy = 0;
        for (int p = 0; p < size(); ++p) {
            time += time_[p];
            busy += busy_[p];
        }
        std::string text = line("cpu ", time + static_cast<uint64_t>(totalShift_), busy);
        for (int p = 0; p < size(); ++p)
            if (online_[p]) text += line("cpu" + std::to_string(p), time_[p], busy_[p]);
        text += "intr 123456 7 0 0 89 0\nctxt 424242\nbtime 1700000000\nprocesses 999\n";
        tree_.write("/proc/stat", text);
    }
    const FixtureTree& tree_;
    std::vector<uint64_t> time_, busy_;
    std::vector<bool> online_;
    int64_t totalShift_ = 0;
};

class WholeMachine : public ::testing::Test {
protected:
    void SetUp() override {
        resetCpuSampler();
        cpuSamplerHooks = {DosPerfQueryCounters, noSleep};
        Settings.iCPUAll = 1;
        Settings.iCPUGraph = 2;
        Settings.iCPUInterval = 1;
        Settings.cpuLoad[0] = 0;
        Settings.cpuLoad[1] = 0;
        resetSampleHistory(cpuHistory);
    }
    void TearDown() override {
        cpuSamplerHooks = systemCpuSamplerHooks;
        Settings.iCPUAll = 1;
    }
    // The first call reads the unchanged file twice: no interval yet.
    static void prime() {
        ASSERT_EQ(readCpuLoad(), NO_ERROR);
        EXPECT_EQ(machineCpuLoad(), 0);
        EXPECT_EQ(busiestCpuLoad(), 0);
    }
    static void expectLoads(LONG machine, LONG busiest) {
        ASSERT_EQ(readCpuLoad(), NO_ERROR);
        EXPECT_EQ(machineCpuLoad(), machine);
        EXPECT_EQ(busiestCpuLoad(), busiest);
    }
    FixtureTree tree;
};
}  // namespace

TEST_F(WholeMachine, OneBusyProcessorSeveralAndAllOfThem) {
    for (int n : {2, 16, 128}) {
        SCOPED_TRACE(n);
        SetUp();
        Machine m(tree, n);
        prime();
        m.step(0, {{n - 1, 100}});  // the last line of the file: every processor is read
        expectLoads(100 / n, 100);
        m.step(40, {{n / 2, 90}});
        expectLoads((40 * (n - 1) + 90) / n, 90);
        m.step(100);
        expectLoads(100, 100);
        m.step(0);
        expectLoads(0, 0);
    }
}

TEST_F(WholeMachine, AProcessorGoingOfflineAndComingBackGivesNoBurstAndNothingNegative) {
    // Processor 3 leaves a gap among the lines; processor 15 is the last one listed.
    for (int which : {3, 15}) {
        SCOPED_TRACE(which);
        SetUp();
        Machine m(tree, 16);
        prime();
        m.step(20, {{which, 100}});
        expectLoads(25, 100);  // (15 × 20 + 100) / 16

        // Offline: its line is gone and the total steps back. The whole machine keeps its load
        // over that interval; the busiest is found among the others.
        m.setOnline(which, false);
        m.shiftTotal(-400000);
        m.step(20);
        expectLoads(25, 20);
        m.step(30);
        expectLoads(30, 30);  // fifteen processors at 30 %

        // Back, with the idle time of its time away in its counters, and the total jumping
        // forward: it is measured again from its next reading, and the total's jump is no
        // interval either.
        m.setOnline(which, true);
        m.addIdle(which, 2000000);
        m.shiftTotal(400000);
        m.step(30, {{which, 100}});
        expectLoads(30, 30);
        m.step(30, {{which, 100}});
        expectLoads(34, 100);  // (15 × 30 + 100) / 16 = 34.4
    }
}

TEST_F(WholeMachine, ThePairIsTheWholeMachineAndTheBusiestOrProcessorsZeroAndOne) {
    Machine m(tree, 16);
    prime();
    // In graph mode every second pass publishes and pushes the pair of its reading.
    CpuMonitorState st;
    auto twoPasses = [&](int others, std::vector<std::pair<int, int>> loads) {
        m.step(others, loads);
        cpuLoadPass(st);
        m.step(others, loads);
        cpuLoadPass(st);
    };
    twoPasses(10, {{0, 30}, {1, 50}, {9, 100}});
    EXPECT_EQ(Settings.cpuLoad[0], 19);  // (13 × 10 + 30 + 50 + 100) / 16 = 19.4
    EXPECT_EQ(Settings.cpuLoad[1], 100);

    Settings.iCPUAll = 0;
    twoPasses(10, {{0, 30}, {1, 50}, {9, 100}});
    EXPECT_EQ(Settings.cpuLoad[0], 30);
    EXPECT_EQ(Settings.cpuLoad[1], 50);

    SampleHistoryCopy c;
    copySampleHistory(cpuHistory, c);
    ASSERT_EQ(c.count, 2);
    EXPECT_EQ(c.firstSeries[1], 19);
    EXPECT_EQ(c.secondSeries[1], 100);
    EXPECT_EQ(c.firstSeries[0], 30);
    EXPECT_EQ(c.secondSeries[0], 50);
}
