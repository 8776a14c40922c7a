/*
 * Checks how figures are shortened and how a pane picks the text that fits its width. Two tests
 * compare formatted strings with tables and with the compact setting on and off; the last one
 * walks panes through their forms from the widest to the narrowest in three font sizes. The
 * builder learns widths through a callback, which measures with the PS of a test surface.
 * Settings, rates and meter statuses are globals, so a test that changes them holds an object
 * whose destructor sets them again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ids.h"
#include "core/meter_status.h"
#include "core/settings.h"
#include "gfx_fixture.h"
#include "pm/dos/dos_time.h"
#include "samplers/interface_stats.h"
#include "ui/meter_painting.h"
#include "ui/pane_text.h"

namespace {
// Width callback for buildFittingPaneText. The context pointer is the address of an HPS, so the
// caller has to pass &ps and not the handle itself. Empty text counts as 0 without being measured.
LONG widthIn(void* ps, const char* text) {
    if (!text[0]) return 0;
    LONG w = 0;
    measureText(*static_cast<HPS*>(ps), text, &w, nullptr);
    return w;
}

struct Lines {
    std::string main, second;
};
Lines fitted(ULONG pane, bool twoLines, LONG width, HPS ps) {
    char m[kPaneLineSize], s[kPaneLineSize];
    // The context is the address of this function's own parameter, so it is good only for the
    // duration of the call.
    buildFittingPaneText(pane, twoLines, width, widthIn, &ps, m, s);
    return {m, s};
}

// Works through its destructor, so the globals are set even when an ASSERT leaves the test early.
// It writes fixed values and does not bring back those it found; of the meter statuses it resets
// just the mail one.
struct Restore {
    ~Restore() {
        Settings.iCompactUnits = 1;
        Settings.iRAMUptime = 0;
        Settings.iRAMClock = 0;
        Settings.iRAMText = 1;
        Settings.iIPTotals = 1;
        Settings.mailCount = 0;
        Settings.freeMemory = 0;
        trafficInRate = 0;
        trafficOutRate = 0;
        trafficInTotal = 0;
        trafficOutTotal = 0;
        resetMeterStatus(Meter::mail);
    }
};
}  // namespace

// From 1000 on a value moves to the next unit, so four digits never appear: 1000 / 1024 is written
// 0.98K. One decimal is kept below 100 and none above, judged after rounding: 102297 / 1024 =
// 99.90 stays 99.9K, while 102349 / 1024 = 99.95 becomes 100K.
TEST(CompactUnits, AtMostThreeSignificantDigitsInBinaryUnits) {
    struct Case {
        uint64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},           {999, "999"},       {1000, "0.98K"},         {1023, "1.0K"},
        {1024, "1.0K"},     {1229, "1.2K"},     {102297, "99.9K"},       {102349, "100K"},
        {1000 * 1024, "0.98M"}, {1023 * 1024, "1.0M"}, {994050457, "948M"}, {22309268ull * 1024, "21.3G"}, {5ull << 40, "5.0T"},
    };
    for (const auto& c : cases) {
        char buf[kByteCountSize];
        formatCompactBytes(buf, c.value);
        EXPECT_STREQ(buf, c.text) << c.value;
    }
    // Counts use decimal units with a small k, and keep one decimal only below 10: 1500 is 1.5k
    // but 12345 is 12k. 999999 would round to 1000k and therefore moves on to 1.0M.
    struct Count {
        int64_t value;
        const char* text;
    } counts[] = {{0, "0"}, {999, "999"}, {1000, "1.0k"}, {1500, "1.5k"}, {10000, "10k"},
                  {12345, "12k"}, {999999, "1.0M"}, {2147483647, "2.1G"}};
    for (const auto& c : counts) {
        char buf[kByteCountSize];
        formatCompactCount(buf, c.value);
        EXPECT_STREQ(buf, c.text) << c.value;
    }
}

TEST(CompactUnits, TheSettingWritesMemoryAndRatesCompactAndOffIsThePlainText) {
    Restore restore;
    Settings.iRAMText = 1;
    Settings.iRAMUptime = 0;
    Settings.iRAMClock = 0;
    // Dividing 22309268K twice by 1024 gives 21.28, shown as 21.3G. The rate 1229 / 1024 is 1.2K,
    // and 948 stays below the step to K.
    Settings.freeMemory = 22309268ull * 1024;
    trafficInRate = 1229;
    trafficOutRate = 948;
    Settings.iIPTotals = 1;
    char m[kPaneLineSize], s[kPaneLineSize];
    Settings.iCompactUnits = 1;
    buildPaneText(ID_MEMORY_PANE, false, m, s);
    EXPECT_STREQ(m, "21.3G");
    buildPaneText(ID_TRAFFIC_PANE, false, m, s);
    // The compact form also adds /s to each rate; the plain form further down has no such suffix.
    EXPECT_STREQ(m, "1.2K/s:948/s");
    buildPaneText(ID_TRAFFIC_PANE, true, m, s);
    EXPECT_STREQ(m, "1.2K/s in");
    EXPECT_STREQ(s, "948/s out");
    Settings.iCompactUnits = 0;
    buildPaneText(ID_MEMORY_PANE, false, m, s);
    EXPECT_STREQ(m, "22309268K");
    buildPaneText(ID_TRAFFIC_PANE, false, m, s);
    EXPECT_STREQ(m, "1.2K:948");
    // Figures a failing sampler could not renew are marked.
    reportReadingFailed(Meter::traffic, "no reply");
    reportReadingFailed(Meter::memory, "no reply");
    buildPaneText(ID_TRAFFIC_PANE, false, m, s);
    // The last figures stay and the mark goes to the end of the line, so one mark stands for both
    // rates.
    EXPECT_STREQ(m, "1.2K:948?");
    buildPaneText(ID_MEMORY_PANE, false, m, s);
    EXPECT_STREQ(m, "22309268K?");
    // The Restore object leaves these two statuses alone, so they are reset by hand.
    resetMeterStatus(Meter::traffic);
    resetMeterStatus(Meter::memory);
}

// As the pane narrows, each shorter form that is still true takes over, and only a pane too
// small for the main figure in its shortest form shows nothing: never the middle of a text.
TEST(FittingText, ShorterTrueFormsInTurnForEveryFont) {
    Restore restore;
    Settings.iRAMText = 1;
    // 3294336K is 3.14 G, so the compact form of this figure is 3.1G.
    Settings.freeMemory = 3294336ull * 1024;
    Settings.uptime.days = 0;
    Settings.uptime.hours = 0;
    Settings.uptime.minutes = 45;
    Settings.uptime.seconds = 51;
    Settings.iRAMUptime = 1;
    Settings.iRAMClock = 1;
    Settings.mailCount = 10000;
    // Records a success, so that a failure left by an earlier test cannot add a mark to the count.
    reportReadingOk(Meter::mail);
    trafficInRate = 2048;
    trafficOutRate = 100;
    trafficInTotal = 1048576;
    trafficOutTotal = 4096;
    Settings.iIPTotals = 2;
    struct Case {
        const char* what;
        ULONG pane;
        int compact;
        bool twoLines;
        std::vector<Lines> forms;  // widest first; the clock's text is filled in
    } cases[] = {
        {"memory, plain units", ID_MEMORY_PANE, 0, false,
         {{"3294336K [0:00:45:51] C", ""},
          {"3294336K [0:00:45] C", ""},
          {"3294336K [00:45] C", ""},
          {"3.1G [00:45] C", ""},
          {"3.1G [00:45]", ""},
          {"3.1G", ""}}},
        {"memory, compact units", ID_MEMORY_PANE, 1, false,
         {{"3.1G [0:00:45:51] C", ""}, {"3.1G [0:00:45] C", ""}, {"3.1G [00:45] C", ""}, {"3.1G [00:45]", ""}, {"3.1G", ""}}},
        {"memory on two lines", ID_MEMORY_PANE, 0, true,
         {{"3294336K C", "[0:00:45:51]"}, {"3294336K C", "[0:00:45]"}, {"3.1G C", "[00:45]"}, {"3.1G", "[00:45]"}, {"3.1G", ""}}},
        {"mail", ID_MAIL_PANE, 0, false, {{"10000", ""}, {"10k", ""}}},
        {"traffic with totals", ID_TRAFFIC_PANE, 0, false, {{"2.0K:100 (1.0M:4.0K)", ""}, {"2.0K:100", ""}}},
    };
    for (const char* font : {"8.Helv", "14.Helv", "24.Helv"}) {
        TestSurface surface(4, 4, 0, font);
        HPS ps = surface.ps;
        for (auto& c : cases) {
            Settings.iCompactUnits = c.compact;
            // Wider than any form, so the first one is always tried.
            LONG previous = 100000;
            for (size_t i = 0; i < c.forms.size(); ++i) {
                // The clock is read at paint time: take this second's text.
                Lines want = c.forms[i];
                DATETIME now;
                DosGetDateTime(&now);
                char clockText[16];
                std::snprintf(clockText, sizeof clockText, "[%02u:%02u:%02u]", now.hours, now.minutes, now.seconds);
                std::string clock = clockText;
                for (std::string* line : {&want.main, &want.second}) {
                    // The C in the table marks the place of the clock. It is searched with its
                    // blank, and at + 1 leaves that blank in place.
                    size_t at = line->find(" C");
                    if (at != std::string::npos) line->replace(at + 1, 1, clock);
                }
                // The pane must hold the wider of the two lines. At exactly this width the form
                // just fits and the wider ones before it do not, so the builder has to choose this
                // one.
                LONG w = std::max(widthIn(&ps, want.main.c_str()), widthIn(&ps, want.second.c_str()));
                std::string where = std::string(c.what) + ", " + font + ", width " + std::to_string(w);
                // This happens on two lines when only the narrower one shrinks: dropping the
                // uptime's seconds changes nothing while the line with memory and clock is longer.
                if (w >= previous) continue;  // two forms of one width: the first one shows
                Lines got = fitted(c.pane, c.twoLines, w, ps);
                if (got.main.find(clock) == std::string::npos && want.main.find(clock) != std::string::npos)
                    continue;  // the second turned over between the two readings
                EXPECT_EQ(got.main, want.main) << where;
                EXPECT_EQ(got.second, want.second) << where;
                previous = w;
            }
            // previous now holds the narrowest width that was tried, so one pel less leaves no
            // form that fits.
            Lines tiny = fitted(c.pane, c.twoLines, previous - 1, ps);
            EXPECT_EQ(tiny.main, "") << c.what << ", " << font << ": too small for the main figure";
            EXPECT_EQ(tiny.second, "") << c.what << ", " << font;
        }
    }
}
