// The samplers' timetable: every sampler keeps its interval, and samplers of equal interval (or
// of one interval a multiple of the other) take their readings at the same instants.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "samplers/sampler_schedule.h"

namespace {

// The instants of each sampler's readings over `untilMs`, the thread waking at the earliest
// instant due, as the samplers' loop does; periods[i](n) is sampler i's period after its n-th
// reading.
template <typename Period>
std::vector<std::vector<uint64_t>> run(std::vector<uint64_t> due, Period period, uint64_t untilMs,
                                       std::set<uint64_t>* wakes) {
    std::vector<std::vector<uint64_t>> at(due.size());
    uint64_t now = 0;
    while (now <= untilMs) {
        for (size_t i = 0; i < due.size(); ++i) {
            if (due[i] > now) continue;
            at[i].push_back(now);
            due[i] = samplerPassAt(due[i], period(i, at[i].size()), now);
        }
        wakes->insert(now);
        now = *std::min_element(due.begin(), due.end());
    }
    return at;
}

TEST(SamplerSchedule, DefaultIntervalsMeetAndKeepTheirPeriods) {
    // CPU every half second; free memory, uptime and traffic every second, traffic's first
    // reading 1 ms after its priming sample.
    const ULONG periods[] = {500, 1000, 1000, 1000};
    std::set<uint64_t> wakes;
    auto at = run({0, 0, 0, 1}, [&](size_t i, size_t) { return periods[i]; }, 60000, &wakes);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_GE(at[i].size(), 59u);
        for (size_t n = 2; n < at[i].size(); ++n) EXPECT_EQ(at[i][n] - at[i][n - 1], periods[i]) << i << " " << n;
    }
    EXPECT_EQ(at[3][1], 1000u) << "traffic joins the others at its second reading, 999 ms after its first";
    for (size_t n = 1; n < at[1].size(); ++n) {
        EXPECT_EQ(at[1][n], at[2][n]);
        EXPECT_EQ(at[1][n], at[3][n]);
        EXPECT_EQ(at[1][n], at[0][2 * n]) << "every second CPU reading is at the same instant";
    }
    // 120 wakeups a minute (and the one for traffic's first reading): two a second.
    EXPECT_EQ(wakes.size(), 122u);
}

TEST(SamplerSchedule, AChangedIntervalIsKeptFromTheNextReadingAndMeetsItsEquals) {
    // Sampler 0 goes from 1 s to 3 s after its 5th reading; sampler 1 reads every 3 s, starting
    // off the timetable at 700 ms.
    std::set<uint64_t> wakes;
    auto at = run({0, 700}, [](size_t i, size_t n) -> ULONG { return i == 1 || n >= 5 ? 3000 : 1000; }, 30000, &wakes);
    ASSERT_GE(at[0].size(), 10u);
    EXPECT_EQ(at[0][4], 4000u);
    EXPECT_EQ(at[0][5], 9000u) << "the new interval from the next sleep on, on its timetable";
    for (size_t n = 6; n < at[0].size(); ++n) EXPECT_EQ(at[0][n] - at[0][n - 1], 3000u);
    std::set<uint64_t> zero(at[0].begin() + 5, at[0].end());
    for (size_t n = 1; n < at[1].size(); ++n) {
        EXPECT_EQ(at[1][n] % 3000, 0u);
        if (at[1][n] >= at[0][5]) {
            EXPECT_TRUE(zero.count(at[1][n])) << at[1][n];
        }
    }
}

TEST(SamplerSchedule, NeverSoonerThanThreeQuartersOfAPeriodNorInThePast) {
    struct Case {
        uint64_t due;
        ULONG period;
        uint64_t now;
        uint64_t next;
    } cases[] = {
        {0, 1000, 0, 1000},
        {1, 1000, 1, 1000},      // a reading just off the timetable joins it
        {250, 1000, 250, 1000},  // ... from a quarter of a period off
        {251, 1000, 251, 2000},
        {4000, 3000, 4000, 9000},  // a longer period: its next multiple not sooner than 3/4 of it
        {1000, 1500, 1000, 3000},
        {1000, 1000, 5500, 6000},  // readings missed while the machine slept are skipped
        {7, 0, 7, 8},              // no period: the next millisecond, no spin
    };
    for (const auto& c : cases) EXPECT_EQ(samplerPassAt(c.due, c.period, c.now), c.next) << c.due << " " << c.period;
}

TEST(SamplerSchedule, TheTimetableGoesOnPastTheCountersWrap) {
    SamplerTimetable t(0xFFFFFF00u);
    EXPECT_EQ(t.now(0xFFFFFF00u), 0u);
    EXPECT_EQ(t.now(0x00000100u), 0x200u);
    EXPECT_EQ(t.now(0x00000164u), 0x264u);
}

}  // namespace
