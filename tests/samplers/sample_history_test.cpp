/*
 * Checks how a sample history stores pairs: a push puts the new pair at index 0 and moves the
 * older ones up one place. Tests read it through copyOf, whose snapshot has to be taken again
 * after a push or reset. The count, the values and the phase follow separate rules, so a reset
 * clears the count and leaves the other two.
 */
#include <gtest/gtest.h>

#include <memory>

#include "samplers/sample_history.h"

namespace {
SampleHistoryCopy copyOf(const SampleHistory& h) {
    SampleHistoryCopy c;
    copySampleHistory(h, c);
    return c;
}
}  // namespace

TEST(SampleHistory, OnePushOnAFreshHistory) {
    auto h = std::make_unique<SampleHistory>();
    pushSampleHistory(*h, 7, -3);
    SampleHistoryCopy c = copyOf(*h);
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(c.firstSeries[0], 7);
    EXPECT_EQ(c.secondSeries[0], -3);
    for (int i = 1; i < SAMPLE_HISTORY_CAPACITY; ++i) {
        ASSERT_EQ(c.firstSeries[i], 0) << i;
        ASSERT_EQ(c.secondSeries[i], 0) << i;
    }
    EXPECT_EQ(c.phase, 1);
}

TEST(SampleHistory, CountStopsAt1023WhileAll1024EntriesFill) {
    auto h = std::make_unique<SampleHistory>();
    for (int k = 1; k <= 1023; ++k) pushSampleHistory(*h, k, 10000 + k);
    SampleHistoryCopy c = copyOf(*h);
    EXPECT_EQ(c.count, 1023);
    EXPECT_EQ(c.firstSeries[0], 1023);  // newest first
    EXPECT_EQ(c.firstSeries[1022], 1);
    EXPECT_EQ(c.firstSeries[1023], 0);

    pushSampleHistory(*h, 1024, 11024);
    c = copyOf(*h);
    // The count stops one short of the capacity: slot 1023 now holds a real sample, yet the count
    // does not include it.
    EXPECT_EQ(c.count, 1023);
    EXPECT_EQ(c.firstSeries[1023], 1);  // the first sample pushed
    EXPECT_EQ(c.secondSeries[1023], 10001);
    EXPECT_EQ(c.firstSeries[0], 1024);

    pushSampleHistory(*h, 1025, 11025);
    c = copyOf(*h);
    EXPECT_EQ(c.count, 1023);
    EXPECT_EQ(c.firstSeries[1023], 2);  // the first sample is gone
    // Pairs were pushed as k and 10000 + k, so a slot that breaks this sum shows the two series
    // shifted unequally.
    for (int i = 0; i < SAMPLE_HISTORY_CAPACITY; ++i) ASSERT_EQ(c.secondSeries[i], 10000 + c.firstSeries[i]);
}

TEST(SampleHistory, ResetForgetsTheCountButNotTheValues) {
    auto h = std::make_unique<SampleHistory>();
    pushSampleHistory(*h, 1, 2);
    pushSampleHistory(*h, 3, 4);
    resetSampleHistory(*h);
    SampleHistoryCopy c = copyOf(*h);
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.firstSeries[0], 3);
    EXPECT_EQ(c.phase, 2);  // untouched
    pushSampleHistory(*h, 5, 6);
    c = copyOf(*h);
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(c.firstSeries[0], 5);
    EXPECT_EQ(c.firstSeries[1], 3);  // the old values moved up behind the new sample
    EXPECT_EQ(c.firstSeries[2], 1);
    EXPECT_EQ(c.secondSeries[2], 2);
}

TEST(SampleHistory, PhaseCountsEveryPushModulo3WhateverTheResets) {
    auto h = std::make_unique<SampleHistory>();
    for (int k = 1; k <= 2000; ++k) {
        pushSampleHistory(*h, k, k);
        // The reset must not restart the phase: push 7 gives 1, the reset follows, and push 8
        // gives 2.
        if (k % 7 == 0) resetSampleHistory(*h);
        ASSERT_EQ(copyOf(*h).phase, k % 3) << k;
    }
}

TEST(SampleHistory, TheTwoInstancesAreSeparate) {
    // This history is shared, so its count is compared with an earlier reading instead of zero.
    SampleHistoryCopy before = copyOf(trafficHistory);
    pushCpuHistory(42, 43);
    SampleHistoryCopy cpu = copyOf(cpuHistory);
    EXPECT_EQ(cpu.firstSeries[0], 42);
    EXPECT_EQ(cpu.secondSeries[0], 43);
    EXPECT_EQ(copyOf(trafficHistory).count, before.count);
    pushTrafficHistory(9, 8);
    EXPECT_EQ(copyOf(trafficHistory).firstSeries[0], 9);
    EXPECT_EQ(copyOf(cpuHistory).firstSeries[0], 42);
}
