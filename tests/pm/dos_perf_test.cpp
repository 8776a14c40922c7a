#include <gtest/gtest.h>

#include <time.h>

#include <cstring>
#include <string>

#include "pm/dos/dos.h"
#include "pm/dos/dos_perf.h"
#include "tests/fixture_tree.h"

namespace {
uint64_t joined(ULONG low, ULONG high) { return (static_cast<uint64_t>(high) << 32) | low; }

const char kStat[] =
    "cpu  2917 0 2805 1166507 463 0 192 2429 0 0\n"
    "cpu0 251 7 231 77640 13 3 44 313 0 0\n"
    "cpu1 5000000000 0 177 77710 9 0 26 217 0 0\n"
    "intr 12345 0 0 0\n"
    "ctxt 999\n";
}  // namespace

TEST(DosPerfSysCall, FillsOneRecordPerProcessorFromTheStatFile) {
    FixtureTree tree;
    tree.write("/proc/stat", kStat);
    CPUUTIL u[4];
    ASSERT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, sizeof u, 0), NO_ERROR);
    // time = every field but guest, busy = user + nice + system, idle = idle + iowait, interrupt = irq + softirq
    EXPECT_EQ(joined(u[0].ulTimeLow, u[0].ulTimeHigh), 251u + 7 + 231 + 77640 + 13 + 3 + 44 + 313);
    EXPECT_EQ(joined(u[0].ulBusyLow, u[0].ulBusyHigh), 251u + 7 + 231);
    EXPECT_EQ(joined(u[0].ulIdleLow, u[0].ulIdleHigh), 77640u + 13);
    EXPECT_EQ(joined(u[0].ulIntrLow, u[0].ulIntrHigh), 3u + 44);
    // A counter past 32 bits is split into its halves.
    EXPECT_EQ(u[1].ulBusyHigh, 1u);
    EXPECT_EQ(joined(u[1].ulBusyLow, u[1].ulBusyHigh), 5000000177u);
    // Processors the file does not list read as absent.
    EXPECT_EQ(u[2].ulTimeLow | u[2].ulTimeHigh | u[3].ulTimeLow | u[3].ulTimeHigh, 0u);

    // Guest time is already inside user and nice: a processor busy running a guest all along
    // is fully busy, not half.
    tree.write("/proc/stat", "cpu  1 1 1 1\ncpu0 700 300 0 0 0 0 0 0 600 300\n");
    ASSERT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, sizeof u, 0), NO_ERROR);
    EXPECT_EQ(joined(u[0].ulTimeLow, u[0].ulTimeHigh), 1000u);
    EXPECT_EQ(joined(u[0].ulBusyLow, u[0].ulBusyHigh), 1000u);
}

TEST(DosPerfSysCall, OfflineProcessorsLeaveAGapAndASmallBufferIsNeverOverrun) {
    FixtureTree tree;
    // Four counters a line, as older kernels write them.
    tree.write("/proc/stat",
               "cpu  1 1 1 1\ncpu0 1 0 0 9\ncpu2 2 0 0 8\ncpu3 3 0 0 7\ncpu4 4 0 0 6\nintr 0\n");
    CPUUTIL u[4];
    std::memset(static_cast<void*>(&u[2]), 0xAB, 2 * sizeof(CPUUTIL));
    ASSERT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, 2 * sizeof(CPUUTIL), 0), NO_ERROR);
    EXPECT_EQ(u[0].ulTimeLow, 10u);
    EXPECT_EQ(u[1].ulTimeLow, 0u);  // cpu1 offline
    EXPECT_EQ(u[2].ulTimeLow, 0xABABABABu);  // beyond the buffer: untouched
    ASSERT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, sizeof u, 0), NO_ERROR);
    EXPECT_EQ(u[2].ulTimeLow, 10u);
    EXPECT_EQ(u[3].ulTimeLow, 10u);
    EXPECT_EQ(u[3].ulBusyLow, 3u);
}

TEST(DosPerfQueryCounters, TheWholeMachineAndEveryProcessorInOneReading) {
    FixtureTree tree;
    tree.write("/proc/stat",
               "cpu  5000000300 0 30 900 0 0 0 0 0 0\n"
               "cpu0 100 0 10 300 0 0 0 0 0 0\ncpu2 5000000200 0 20 600 0 0 0 0 0 0\ncpu3 1 0 0 1\n"
               "intr 5 0\nctxt 9\n");
    CPUUTIL total;
    CPUUTIL u[8];
    std::memset(static_cast<void*>(u), 0xAB, sizeof u);
    ULONG listed = 0;
    ASSERT_EQ(DosPerfQueryCounters(&total, u, 8, &listed), NO_ERROR);
    // The system's own sum, not ours: it also counts processors that are offline now.
    EXPECT_EQ(joined(total.ulTimeLow, total.ulTimeHigh), 5000001230u);
    EXPECT_EQ(joined(total.ulBusyLow, total.ulBusyHigh), 5000000330u);
    EXPECT_EQ(listed, 4u);
    EXPECT_EQ(joined(u[0].ulBusyLow, u[0].ulBusyHigh), 110u);
    EXPECT_EQ(u[1].ulTimeLow | u[1].ulTimeHigh | u[1].ulBusyLow, 0u);  // cpu1 offline
    EXPECT_EQ(joined(u[2].ulTimeLow, u[2].ulTimeHigh), 5000000820u);
    EXPECT_EQ(u[3].ulTimeLow, 2u);
    EXPECT_EQ(u[4].ulTimeLow, 0xABABABABu);  // past the highest processor: not written

    // Fewer records than processors: those past them are left out, and listed still says how
    // many there are.
    std::memset(static_cast<void*>(u), 0xAB, sizeof u);
    ASSERT_EQ(DosPerfQueryCounters(nullptr, u, 2, &listed), NO_ERROR);
    EXPECT_EQ(listed, 4u);
    EXPECT_EQ(u[0].ulTimeLow, 410u);
    EXPECT_EQ(u[2].ulTimeLow, 0xABABABABu);
    ASSERT_EQ(DosPerfQueryCounters(nullptr, nullptr, 0, &listed), NO_ERROR);
    EXPECT_EQ(listed, 4u);

    // A total asked for but not given is an error; without it the processors still read.
    tree.write("/proc/stat", "cpu0 1 0 0 1\n");
    total.ulTimeLow = 77;
    EXPECT_EQ(DosPerfQueryCounters(&total, u, 8, &listed), ERROR_READ_FAULT);
    EXPECT_EQ(total.ulTimeLow, 77u);
    EXPECT_EQ(DosPerfQueryCounters(nullptr, u, 8, &listed), NO_ERROR);

    // A processor number past the limit is checked but not counted.
    tree.write("/proc/stat", "cpu  2 0 0 2\ncpu0 1 0 0 1\ncpu99999999999999999999999 1 0 0 1\n");
    ASSERT_EQ(DosPerfQueryCounters(&total, u, 8, &listed), NO_ERROR);
    EXPECT_EQ(listed, 1u);
    tree.write("/proc/stat", "cpu  2 0 0 2\ncpu0 1 0 0 1\ncpu99999 1 0 x 1\n");
    EXPECT_EQ(DosPerfQueryCounters(&total, u, 8, &listed), ERROR_READ_FAULT);
}

TEST(DosPerfQueryCounters, AReadCutShortLeavesOutTheProcessorsPastTheCut) {
    // CMD_KI_RDCNT with room for one record reads only the head of the file; the line that the
    // read cuts through must not count with half its counters.
    FixtureTree tree;
    std::string text = "cpu  1 0 0 1\n";
    for (int p = 0; p < 200; ++p) text += "cpu" + std::to_string(p) + " 123456789 0 1234567 987654321 0 0 0 0 0 0\n";
    tree.write("/proc/stat", text);
    CPUUTIL u[1];
    ASSERT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, sizeof u, 0), NO_ERROR);
    EXPECT_EQ(joined(u[0].ulTimeLow, u[0].ulTimeHigh), 123456789u + 1234567 + 987654321);
    // Asking how many there are reads them all.
    CPUUTIL many[256];
    ULONG listed = 0;
    ASSERT_EQ(DosPerfQueryCounters(nullptr, many, 256, &listed), NO_ERROR);
    EXPECT_EQ(listed, 200u);
    EXPECT_EQ(joined(many[199].ulTimeLow, many[199].ulTimeHigh), 123456789u + 1234567 + 987654321);
}

TEST(DosPerfSysCall, FailuresReportAnErrorAndLeaveTheBufferAlone) {
    FixtureTree tree;
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        APIRET rc;
    } cases[] = {
        {"missing", nullptr, ERROR_FILE_NOT_FOUND},
        {"empty", "", ERROR_READ_FAULT},
        {"no processor lines", "cpu  1 2 3 4\nintr 5\n", ERROR_READ_FAULT},
        {"letters in a counter", "cpu0 1 2 x 4\n", ERROR_READ_FAULT},
        {"too few counters", "cpu0 1 2 3\n", ERROR_READ_FAULT},
        {"a later line broken", "cpu0 1 2 3 4\ncpu1 1 2 3 4 -5\n", ERROR_READ_FAULT},
        {"cut before the end of the line", "cpu0 1 2 3 4", ERROR_READ_FAULT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text)
            tree.write("/proc/stat", c.text);
        else
            tree.remove("/proc/stat");
        CPUUTIL u[4];
        std::memset(static_cast<void*>(u), 0x5A, sizeof u);
        EXPECT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, sizeof u, 0), c.rc);
        EXPECT_EQ(u[0].ulTimeLow, 0x5A5A5A5Au);
        CPUUTIL total;
        total.ulTimeLow = 0x5A5A5A5Au;
        ULONG listed = 77;
        EXPECT_EQ(DosPerfQueryCounters(&total, u, 4, &listed), c.rc);
        EXPECT_EQ(u[0].ulTimeLow, 0x5A5A5A5Au);
        EXPECT_EQ(total.ulTimeLow, 0x5A5A5A5Au);
        EXPECT_EQ(listed, 77u);
    }
    CPUUTIL u[1];
    EXPECT_EQ(DosPerfSysCall(0x62, u, sizeof u, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, sizeof u - 1, 0), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DosPerfSysCall(CMD_KI_RDCNT, nullptr, sizeof u, 0), ERROR_INVALID_PARAMETER);
}

TEST(DosPerfSysCall, SeesTheFileChangeAndFollowsANewRoot) {
    CPUUTIL u[4];
    {
        FixtureTree tree;
        tree.write("/proc/stat", "cpu0 1 0 0 1\n");
        ASSERT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, sizeof u, 0), NO_ERROR);
        EXPECT_EQ(u[0].ulTimeLow, 2u);
        tree.write("/proc/stat", "cpu0 5 0 0 5\n");  // rewritten in place while kept open
        ASSERT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, sizeof u, 0), NO_ERROR);
        EXPECT_EQ(u[0].ulTimeLow, 10u);
    }
    {
        FixtureTree other;
        other.write("/proc/stat", "cpu0 7 0 0 7\n");
        ASSERT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, sizeof u, 0), NO_ERROR);
        EXPECT_EQ(u[0].ulTimeLow, 14u);
    }
    // The real system's counters.
    ASSERT_EQ(DosPerfSysCall(CMD_KI_RDCNT, u, sizeof u, 0), NO_ERROR);
    EXPECT_NE(u[0].ulTimeLow | u[0].ulTimeHigh, 0u);
}

TEST(Dos16MemAvail, ReadsMemAvailableInBytesBeyond4GiB) {
    FixtureTree tree;
    uint64_t bytes = 77;
    EXPECT_EQ(Dos16MemAvail(&bytes), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(bytes, 77u);
    tree.write("/proc/meminfo",
               "MemTotal:       32768000 kB\nMemFree:         1000000 kB\nMemAvailable:   24362904 kB\n"
               "Buffers:           12345 kB\n");
    ASSERT_EQ(Dos16MemAvail(&bytes), NO_ERROR);
    EXPECT_EQ(bytes, 24362904ull * 1024);

    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"no MemAvailable line", "MemTotal: 5 kB\nMemFree: 4 kB\n"},
        {"no number", "MemAvailable:  kB\n"},
        {"another unit", "MemAvailable: 12 MB\n"},
        {"an absurd count", "MemAvailable: 99999999999999999999 kB\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tree.write("/proc/meminfo", c.text);
        uint64_t v = 77;
        EXPECT_EQ(Dos16MemAvail(&v), ERROR_READ_FAULT);
        EXPECT_EQ(v, 77u);
    }
}

TEST(Dos16MemAvail, RealSystemReportsSomething) {
    uint64_t bytes = 0;
    ASSERT_EQ(Dos16MemAvail(&bytes), NO_ERROR);
    EXPECT_GT(bytes, 0u);
}

TEST(DosTmr, NanosecondTimerSinceBoot) {
    ULONG f = 0;
    ASSERT_EQ(DosTmrQueryFreq(&f), NO_ERROR);
    EXPECT_EQ(f, 1000000000u);
    QWORD before, after;
    timespec ts{};
    ASSERT_EQ(DosTmrQueryTime(&before), NO_ERROR);
    clock_gettime(CLOCK_BOOTTIME, &ts);
    ASSERT_EQ(DosTmrQueryTime(&after), NO_ERROR);
    uint64_t b = joined(before.ulLo, before.ulHi), a = joined(after.ulLo, after.ulHi);
    uint64_t mid = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    EXPECT_LE(b, mid);
    EXPECT_LE(mid, a);
    EXPECT_EQ(DosTmrQueryFreq(nullptr), ERROR_INVALID_PARAMETER);
}
