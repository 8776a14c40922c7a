#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/settings.h"
#include "samplers/cpu_load.h"
#include "samplers/sample_history.h"

namespace {
using Reading = std::array<CPUUTIL, CPU_LOAD_PROCESSORS>;

// Counter reads in call order: results[k] fails call k; readings are taken by the calls that
// succeed.
struct Script {
    std::vector<Reading> readings;
    std::vector<APIRET> results;
    size_t calls = 0;
    size_t next = 0;  // readings taken
    std::vector<ULONG> sleeps;
} script;

APIRET scriptedRead(CPUUTIL* total, CPUUTIL* buffer, ULONG records, ULONG* listed) {
    EXPECT_GE(records, static_cast<ULONG>(CPU_LOAD_PROCESSORS));
    size_t call = script.calls++;
    if (call < script.results.size() && script.results[call] != NO_ERROR) return script.results[call];
    size_t i = script.next++;
    if (i >= script.readings.size()) return 99;
    *total = CPUUTIL{};
    for (int p = 0; p < CPU_LOAD_PROCESSORS; ++p) buffer[p] = script.readings[i][p];
    *listed = CPU_LOAD_PROCESSORS;
    return NO_ERROR;
}

APIRET recordedSleep(ULONG ms) {
    script.sleeps.push_back(ms);
    return NO_ERROR;
}

void set(CPUUTIL& u, uint64_t time, uint64_t busy) {
    u.ulTimeLow = static_cast<ULONG>(time);
    u.ulTimeHigh = static_cast<ULONG>(time >> 32);
    u.ulBusyLow = static_cast<ULONG>(busy);
    u.ulBusyHigh = static_cast<ULONG>(busy >> 32);
}

// Builds readings from per-step loads: each step advances processors 0 and 1 by 1000 ticks,
// busy by ten ticks per percent; processors 2 and 3 are absent.
class Loads {
public:
    // Starts past 2^32 so the high halves take part.
    Loads() { push(); }
    Loads& step(int load0, int load1) {
        time_ += 1000;
        busy_[0] += static_cast<uint64_t>(load0) * 10;
        busy_[1] += static_cast<uint64_t>(load1) * 10;
        push();
        return *this;
    }

private:
    void push() {
        Reading r{};
        set(r[0], time_, busy_[0]);
        set(r[1], time_, busy_[1]);
        script.readings.push_back(r);
    }
    uint64_t time_ = 5000000000ull;
    uint64_t busy_[2] = {3000000000ull, 100};
};

class CpuLoad : public ::testing::Test {
protected:
    void SetUp() override {
        script = Script{};
        resetCpuSampler();
        cpuSamplerHooks = {scriptedRead, recordedSleep};
        Settings.cpuLoad[0] = 0;
        Settings.cpuLoad[1] = 0;
        Settings.iCPUInterval = 1;
        Settings.iCPUGraph = 1;
        Settings.iCPUAll = 0;
        resetSampleHistory(cpuHistory);
    }
    void TearDown() override { cpuSamplerHooks = systemCpuSamplerHooks; }
    static LONG historyCount() {
        SampleHistoryCopy c;
        copySampleHistory(cpuHistory, c);
        return c.count;
    }
};
}  // namespace

TEST_F(CpuLoad, FirstCallReadsTwice32MsApartThenOncePerCall) {
    Loads().step(30, 60).step(40, 70).step(50, 80);
    ASSERT_EQ(readCpuLoad(), NO_ERROR);
    EXPECT_EQ(script.next, 2u);
    EXPECT_EQ(script.sleeps, std::vector<ULONG>{32});
    EXPECT_EQ(cpuSampler.readingsTaken, 2);
    EXPECT_EQ(cpuLoadOf(0), 30);
    EXPECT_EQ(cpuLoadOf(1), 60);
    ASSERT_EQ(readCpuLoad(), NO_ERROR);
    EXPECT_EQ(script.next, 3u);
    EXPECT_EQ(cpuSampler.readingsTaken, 3);
    EXPECT_EQ(cpuLoadOf(0), 40);
    ASSERT_EQ(readCpuLoad(), NO_ERROR);
    EXPECT_EQ(script.next, 4u);
    EXPECT_EQ(cpuSampler.readingsTaken, 3);
    EXPECT_EQ(cpuLoadOf(1), 80);
    EXPECT_EQ(script.sleeps.size(), 1u);
}

TEST_F(CpuLoad, RoundingOfTheComputedLoad) {
    struct Case {
        uint64_t busy, time;
        LONG load;
    } cases[] = {
        {99, 100, 99},      // exactly 99.0
        {9901, 10000, 100}, // anything above 99.0 reads 100
        {992, 1000, 100},
        {459, 1000, 45},    // 45.9 truncates
        {150, 1000, 15},
        {1000, 1000, 100},
        {0, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.busy << "/" << c.time);
        SetUp();
        Reading a{}, b{};
        set(a[0], 1000, 10);
        set(b[0], 1000 + c.time, 10 + c.busy);
        script.readings = {a, b};
        ASSERT_EQ(readCpuLoad(), NO_ERROR);
        EXPECT_EQ(cpuLoadOf(0), c.load);
    }
}

TEST_F(CpuLoad, AbsentProcessorsAndAStoppedCounterKeepTheirLoad) {
    Reading a{}, b{}, c{};
    set(a[0], 1000, 0);
    set(b[0], 2000, 459);
    set(c[0], 2000, 459);  // the counter did not advance: no division by zero, the load stays
    set(a[2], 0, 0);       // processor 2 absent throughout
    script.readings = {a, b, c};
    ASSERT_EQ(readCpuLoad(), NO_ERROR);
    EXPECT_EQ(cpuLoadOf(0), 45);
    ASSERT_EQ(readCpuLoad(), NO_ERROR);
    EXPECT_EQ(cpuLoadOf(0), 45);
    EXPECT_EQ(cpuLoadOf(1), 0);  // a one-processor system
    EXPECT_EQ(cpuLoadOf(2), 0);
    for (LONG i : {-1, 4, 1000}) EXPECT_EQ(cpuLoadOf(i), 0) << i;
}

TEST_F(CpuLoad, AFailedReadChangesNothing) {
    Loads().step(30, 60).step(90, 10);
    script.results = {7};  // the very first read fails
    EXPECT_EQ(readCpuLoad(), 7u);
    EXPECT_EQ(cpuSampler.readingsTaken, 0);
    EXPECT_TRUE(script.sleeps.empty());
    // The next call is again a first call: two readings.
    ASSERT_EQ(readCpuLoad(), NO_ERROR);
    EXPECT_EQ(script.next, 2u);
    EXPECT_EQ(cpuLoadOf(0), 30);
    script.results = {0, 0, 0, 8};
    EXPECT_EQ(readCpuLoad(), 8u);
    EXPECT_EQ(cpuLoadOf(0), 30);
    ASSERT_EQ(readCpuLoad(), NO_ERROR);  // one period across the failure
    EXPECT_EQ(cpuLoadOf(0), 90);
    EXPECT_EQ(cpuLoadOf(1), 10);
}

TEST_F(CpuLoad, OutsideGraphModeARiseAbove15IsShownAtTheNextReading) {
    // Each pass reads once (the first pass twice); the load of step k is what pass k sees.
    Loads().step(10, 10).step(14, 14).step(20, 10).step(5, 5).step(10, 14).step(16, 0).step(14, 13);
    CpuMonitorState st;
    struct Expect {
        int invalidations;
        LONG shown0, shown1;
    } expected[] = {
        {0, 0, 0},    // 10 %: not above 15, and only half an interval
        {1, 14, 14},  // the whole interval: taken
        {1, 20, 10},  // rising above 15 on one processor: at once
        {1, 5, 5},    // falling: only at the whole interval
        {0, 5, 5},    // rising, but not above 15
        {2, 16, 0},   // a rise of 6 points past the fixed level, and the whole interval too
        {0, 16, 0},
    };
    for (size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(k);
        MonitorPass pass = cpuLoadPass(st);
        EXPECT_EQ(pass.invalidations, expected[k].invalidations);
        EXPECT_EQ(pass.sleepMs, 500u);
        EXPECT_EQ(Settings.cpuLoad[0], expected[k].shown0);
        EXPECT_EQ(Settings.cpuLoad[1], expected[k].shown1);
    }
    EXPECT_EQ(historyCount(), 0);  // no graph, no pushes
}

TEST_F(CpuLoad, GraphModePushesOnePairPerIntervalAndNeverEarly) {
    Settings.iCPUGraph = 2;
    Settings.iCPUInterval = 3;
    Loads().step(10, 20).step(80, 90).step(30, 40).step(90, 95).step(1, 2).step(3, 4);
    CpuMonitorState st;
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        MonitorPass pass = cpuLoadPass(st);
        EXPECT_EQ(pass.sleepMs, 1500u);  // readings every half interval
        bool whole = k % 2 == 1;
        EXPECT_EQ(pass.invalidations, whole ? 1 : 0);
        EXPECT_EQ(historyCount(), (k + 1) / 2);
    }
    SampleHistoryCopy c;
    copySampleHistory(cpuHistory, c);
    // Each pair is the load of the last half interval only.
    EXPECT_EQ(c.firstSeries[0], 3);
    EXPECT_EQ(c.secondSeries[0], 4);
    EXPECT_EQ(c.firstSeries[1], 90);
    EXPECT_EQ(c.secondSeries[1], 95);
    EXPECT_EQ(c.firstSeries[2], 80);
    EXPECT_EQ(Settings.cpuLoad[0], 3);
    EXPECT_EQ(Settings.cpuLoad[1], 4);
}

TEST_F(CpuLoad, AFailedReadingKeepsThePreviousPairAndTheTiming) {
    Loads().step(40, 50).step(0, 0);
    script.results = {0, 0, 5};
    CpuMonitorState st;
    EXPECT_EQ(cpuLoadPass(st).invalidations, 1);  // 40 % rising above 15: early
    MonitorPass pass = cpuLoadPass(st);           // the read fails
    EXPECT_EQ(pass.invalidations, 1);             // the whole interval, with the old pair
    EXPECT_EQ(pass.sleepMs, 500u);
    EXPECT_EQ(Settings.cpuLoad[0], 40);
    EXPECT_EQ(Settings.cpuLoad[1], 50);
}

TEST_F(CpuLoad, AnIntervalBelowOneCountsAsOne) {
    Loads().step(1, 1);
    Settings.iCPUInterval = 0;
    CpuMonitorState st;
    EXPECT_EQ(cpuLoadPass(st).sleepMs, 500u);
    Settings.iCPUInterval = -4;
    EXPECT_EQ(cpuLoadPass(st).sleepMs, 500u);
}
