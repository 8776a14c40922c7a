/*
 * Checks how uptime and free memory are read, split and turned into monitor passes, using scripted
 * input instead of the real machine. The uptime tests replace the functions in samplerClock with
 * ones that answer from the shared clk, which a test changes between calls. The memory tests write
 * /proc/meminfo into a fixture tree instead. Passes store their readings in the global Settings,
 * so the tests look there as well as at the returned MonitorPass.
 */
#include <gtest/gtest.h>

#include "core/settings.h"
#include "samplers/memory_uptime.h"
#include "samplers/sampler_clock.h"
#include "tests/fixture_tree.h"

namespace {
// With the default frequency of 1000000000 one tick is a nanosecond. freqCalls counts the queries,
// which shows whether a stored frequency was used.
struct ClockScript {
    ULONG ms = 0;
    APIRET msResult = NO_ERROR;
    ULONG frequency = 1000000000u;
    APIRET freqResult = NO_ERROR;
    int freqCalls = 0;
    uint64_t ticks = 0;
    APIRET timeResult = NO_ERROR;
} clk;

APIRET scriptedMs(ULONG* ms) {
    if (clk.msResult == NO_ERROR) *ms = clk.ms;
    return clk.msResult;
}
APIRET scriptedFreq(ULONG* f) {
    ++clk.freqCalls;
    if (clk.freqResult == NO_ERROR) *f = clk.frequency;
    return clk.freqResult;
}
APIRET scriptedTime(QWORD* t) {
    if (clk.timeResult != NO_ERROR) return clk.timeResult;
    // The 64-bit count goes out in two halves: 5000000000 gives ulHi 1 and ulLo 705032704.
    t->ulLo = static_cast<ULONG>(clk.ticks);
    t->ulHi = static_cast<ULONG>(clk.ticks >> 32);
    return NO_ERROR;
}

struct Split {
    ULONG days, hours, minutes, seconds;
};
Split splitOf(const Uptime& u) { return {u.days, u.hours, u.minutes, u.seconds}; }
bool operator==(const Split& a, const Split& b) {
    return a.days == b.days && a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds;
}
std::ostream& operator<<(std::ostream& os, const Split& s) {
    return os << "[" << s.days << ":" << s.hours << ":" << s.minutes << ":" << s.seconds << "]";
}

class Uptimes : public ::testing::Test {
protected:
    void SetUp() override {
        clk = ClockScript{};
        samplerClock = {scriptedMs, scriptedFreq, scriptedTime};
        // The frequency outlives a call in this global, so a value left by an earlier test would
        // suppress the queries that freqCalls counts.
        hiResTimerFrequency = 0;
        Settings.iRAMMethod = 0;
        Settings.iRAMInterval = 1;
        Settings.iRAMUptime = 0;
        Settings.iRAMClock = 0;
    }
    void TearDown() override { samplerClock = systemSamplerClock; }
};
}  // namespace

// The largest ULONG is 49710 days with 23295 s left over, which make 6 h, 28 min and 15 s.
TEST(SplitUptime, DaysHoursMinutesSeconds) {
    struct Case {
        ULONG s;
        Split want;
    } cases[] = {
        {86400 + 3600 + 60 + 1, {1, 1, 1, 1}},  // shown as [1:01:01:01]
        {0, {0, 0, 0, 0}},
        {59, {0, 0, 0, 59}},
        {86399, {0, 23, 59, 59}},
        {4294967295u, {49710, 6, 28, 15}},
    };
    for (const Case& c : cases) {
        Uptime u;
        splitUptime(c.s, u);
        EXPECT_EQ(splitOf(u), c.want) << c.s;
    }
}

TEST_F(Uptimes, TheMillisecondCounterWrapsAndTheTimerGoesOn) {
    Uptime u;
    clk.ms = 4294967295u;  // the last millisecond before the wrap, about 49.7 days
    ASSERT_EQ(readUptime(u), NO_ERROR);
    // 4294967295 ms is 4294967 whole seconds: 49 days leave 61367 s, 17 h leave 167 s, and those
    // are 2 min 47 s.
    EXPECT_EQ(splitOf(u), (Split{49, 17, 2, 47}));
    clk.ms = 1500;  // wrapped: starts again from 0 days
    ASSERT_EQ(readUptime(u), NO_ERROR);
    EXPECT_EQ(splitOf(u), (Split{0, 0, 0, 1}));

    Settings.iRAMMethod = 1;  // the timer counts on past the same moment
    // Milliseconds times 1000000 give nanosecond ticks. The result, 4294968 whole seconds, is one
    // more than before the wrap.
    clk.ticks = (4294967296ull + 1500) * 1000000u;
    ASSERT_EQ(readUptime(u), NO_ERROR);
    EXPECT_EQ(splitOf(u), (Split{49, 17, 2, 48}));
    Settings.iRAMMethod = 7;  // any non-zero method is the timer
    clk.ticks = 2999999999ull;
    ASSERT_EQ(readUptime(u), NO_ERROR);
    EXPECT_EQ(splitOf(u), (Split{0, 0, 0, 2}));  // truncated, not rounded
}

TEST_F(Uptimes, TheTimerFrequencyIsAskedUntilKnownThenKept) {
    ULONG s = 0;
    clk.freqResult = 9;
    clk.ms = 61000;
    clk.ticks = 5000000000ull;
    ASSERT_EQ(readTimerUptime(&s), NO_ERROR);
    EXPECT_EQ(s, 61u);  // from the millisecond counter this time
    EXPECT_EQ(hiResTimerFrequency, 0u);
    // The frequency is still unknown, so the next call asks again, falls back to the millisecond
    // counter and returns that counter's error.
    clk.msResult = 4;
    EXPECT_EQ(readTimerUptime(&s), 4u);  // and its error
    EXPECT_EQ(clk.freqCalls, 2);
    clk.freqResult = NO_ERROR;
    ASSERT_EQ(readTimerUptime(&s), NO_ERROR);
    EXPECT_EQ(s, 5u);
    EXPECT_EQ(hiResTimerFrequency, 1000000000u);
    ASSERT_EQ(readTimerUptime(&s), NO_ERROR);
    EXPECT_EQ(clk.freqCalls, 3);
    clk.timeResult = 6;
    EXPECT_EQ(readTimerUptime(&s), 6u);
    EXPECT_EQ(s, 5u);
}

TEST_F(Uptimes, AFailedSourceLeavesTheUptimeAlone) {
    Uptime u;
    // 90061 s puts a 1 in each field, so a field cleared by the failed reading would show.
    splitUptime(90061, u);
    clk.msResult = 3;
    EXPECT_EQ(readUptime(u), 3u);
    EXPECT_EQ(splitOf(u), (Split{1, 1, 1, 1}));
}

TEST_F(Uptimes, UptimePassRepaintsOnlyWhileUptimeOrClockIsShown) {
    clk.ms = 90061000;
    struct Case {
        LONG uptime, clock;
        int invalidations;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        Settings.iRAMUptime = c.uptime;
        Settings.iRAMClock = c.clock;
        // Cleared before each pass, so that the 1 checked below can only come from this pass
        // reading 90061 s.
        Settings.uptime.days = 0;
        MonitorPass pass = uptimePass();
        EXPECT_EQ(pass.invalidations, c.invalidations);
        EXPECT_EQ(Settings.uptime.days, 1u);  // read whether shown or not
    }
    Settings.iRAMInterval = 100;
    EXPECT_EQ(uptimePass().sleepMs, 100000u);
    // An interval of 0 still sleeps one second, so the loop cannot spin.
    Settings.iRAMInterval = 0;
    EXPECT_EQ(uptimePass().sleepMs, 1000u);
}

TEST(FreeMemory, ReadsBytesAndKeepsTheOldValueOnFailure) {
    FixtureTree tree;
    tree.write("/proc/meminfo", "MemTotal: 67108864 kB\nMemAvailable: 8388608 kB\n");  // 8 GiB
    std::atomic<uint64_t> out{5};
    ASSERT_EQ(readFreeMemory(out), NO_ERROR);
    EXPECT_EQ(out, 8589934592ull);
    tree.write("/proc/meminfo", "MemTotal: 67108864 kB\n");
    // Without MemAvailable the reading fails; MemTotal does not stand in for it.
    EXPECT_NE(readFreeMemory(out), NO_ERROR);
    EXPECT_EQ(out, 8589934592ull);
}

TEST(FreeMemory, PassAlwaysRepaints) {
    FixtureTree tree;
    tree.write("/proc/meminfo", "MemAvailable: 1023 kB\n");
    Settings.iRAMInterval = 3;
    MonitorPass pass = freeMemoryPass();
    // The file counts in kB and the setting in bytes: 1023 kB are 1047552.
    EXPECT_EQ(Settings.freeMemory, 1023u * 1024);
    EXPECT_EQ(pass.invalidations, 1);
    EXPECT_EQ(pass.sleepMs, 3000u);
    tree.write("/proc/meminfo", "garbage\n");
    pass = freeMemoryPass();
    EXPECT_EQ(pass.invalidations, 1);  // a failed reading still repaints
    EXPECT_EQ(Settings.freeMemory, 1023u * 1024);
}
