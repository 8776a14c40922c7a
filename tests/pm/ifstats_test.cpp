#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pm/ifstats.h"
#include "tests/fixture_tree.h"

namespace {
const char kHead[] =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls "
    "carrier compressed\n";

std::string devLine(const std::string& name, unsigned long long rx, unsigned long long tx) {
    return "  " + name + ": " + std::to_string(rx) + " 29 0 0 0 0 0 0 " + std::to_string(tx) +
           " 29 0 0 0 0 0 0\n";
}

void addInterface(const FixtureTree& t, const std::string& name, const char* ifindex, const char* speed) {
    if (ifindex) t.write("/sys/class/net/" + name + "/ifindex", ifindex);
    if (speed) t.write("/sys/class/net/" + name + "/speed", speed);
}

struct Block {
    unsigned char b[IFSTAT_BLOCK_SIZE];
    const unsigned char* entry(ULONG slot) const { return b + ifstatEntryOffset(slot); }
    std::string name(ULONG slot) const { return reinterpret_cast<const char*>(entry(slot) + IFE_DESCRIPTION); }
    ULONG u32(ULONG slot, ULONG off) const { return getU32LE(entry(slot) + off); }
    uint64_t u64(ULONG slot, ULONG off) const { return getU64LE(entry(slot) + off); }
};

class StatsRequest : public ::testing::Test {
protected:
    void SetUp() override { socket_ = statsSocketOpen(); ASSERT_GE(socket_, 0); }
    void TearDown() override { statsSocketClose(socket_); }
    int request(Block& blk) { return statsRequest(socket_, SIOSTATIF, blk.b, sizeof blk.b); }
    FixtureTree tree;
    int socket_ = -1;
};
}  // namespace

TEST_F(StatsRequest, SlotsFollowTheInterfaceIndex) {
    addInterface(tree, "lo", "1\n", nullptr);             // no speed file
    addInterface(tree, "wlan0", "3\n", "-1\n");           // speed unknown
    addInterface(tree, "eth0", "4\n", "1000\n");
    addInterface(tree, "big0", "5\n", "10000\n");         // 10 Gbit/s does not fit 32 bits
    addInterface(tree, "veth9", "50\n", "10000\n");       // index beyond the 42 slots
    addInterface(tree, "ghost", nullptr, "100\n");        // no index: no slot
    tree.write("/proc/net/dev", std::string(kHead) + devLine("lo", 3267, 3268) + devLine("wlan0", 10, 20) +
                                    devLine("eth0", 5000000000ull, 72897) + devLine("big0", 1, 2) +
                                    devLine("veth9", 1, 1) + devLine("ghost", 1, 1));
    Block blk;
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.b[0] | (blk.b[1] << 8), 4);
    EXPECT_EQ(blk.name(0), "lo");
    EXPECT_EQ(blk.name(1), "");  // index 2 not present
    EXPECT_EQ(blk.name(2), "wlan0");
    EXPECT_EQ(blk.name(3), "eth0");
    EXPECT_EQ(blk.name(4), "big0");
    for (ULONG s = 5; s < IFSTAT_ENTRIES; ++s) EXPECT_EQ(blk.name(s), "") << s;
    EXPECT_EQ(blk.u32(0, IFE_RECEIVED), 3267u);
    EXPECT_EQ(blk.u32(0, IFE_SENT), 3268u);
    EXPECT_EQ(blk.u32(0, IFE_SPEED), 0u);
    EXPECT_EQ(blk.u32(2, IFE_SPEED), 0u);
    EXPECT_EQ(blk.u32(3, IFE_SPEED), 1000000000u);
    // Counters keep 32-bit wrap-around in the entry and their full width beside it.
    EXPECT_EQ(blk.u32(3, IFE_RECEIVED), static_cast<ULONG>(5000000000ull & 0xFFFFFFFFu));
    EXPECT_EQ(blk.u64(3, IFE_RECEIVED64), 5000000000ull);
    EXPECT_EQ(blk.u64(3, IFE_SENT64), 72897u);
    EXPECT_EQ(blk.u32(4, IFE_SPEED), 0xFFFFFFFFu);
    EXPECT_EQ(blk.u64(4, IFE_SPEED64), 10000000000ull);
}

TEST_F(StatsRequest, FollowsChangesBetweenRequests) {
    addInterface(tree, "eth0", "2\n", "100\n");
    addInterface(tree, "eth1", "3\n", "100\n");
    tree.write("/proc/net/dev", std::string(kHead) + devLine("eth0", 1, 1) + devLine("eth1", 5, 5));
    Block blk;
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.name(1), "eth0");
    EXPECT_EQ(blk.u32(1, IFE_SPEED), 100000000u);
    // New counters, a new speed, eth1 gone, eth0 recreated with another index.
    tree.write("/sys/class/net/eth0/speed", "1000\n");
    tree.write("/sys/class/net/eth0/ifindex", "7\n");
    tree.write("/proc/net/dev", std::string(kHead) + devLine("eth0", 900, 800));
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.name(1), "");
    EXPECT_EQ(blk.name(2), "");
    EXPECT_EQ(blk.name(6), "eth0");
    EXPECT_EQ(blk.u32(6, IFE_RECEIVED), 900u);
    EXPECT_EQ(blk.u32(6, IFE_SPEED), 1000000000u);
    // The link goes down: the speed reads as unknown.
    tree.write("/sys/class/net/eth0/speed", "-1\n");
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.u32(6, IFE_SPEED), 0u);
    EXPECT_EQ(blk.u64(6, IFE_SPEED64), 0u);
}

TEST_F(StatsRequest, BrokenOrMissingStatisticsLeaveTheBlockAlone) {
    addInterface(tree, "eth0", "1\n", "100\n");
    struct Case {
        const char* name;
        std::string text;
        bool present;
    } cases[] = {
        {"missing", "", false},
        {"empty", "", true},
        {"heading only, cut", "Inter-|   Receive\n", true},
        {"no colon", std::string(kHead) + "  eth0 1 2 3 4 5 6 7 8 9\n", true},
        {"too few counters", std::string(kHead) + "  eth0: 1 2 3 4\n", true},
        {"letters after the counters", std::string(kHead) + "  eth0: 1 2 3 4 5 6 7 8 9 x\n", true},
        {"a counter past 64 bits", std::string(kHead) + devLine("eth0", 1, 1) + "  eth1: 99999999999999999999 2 3 4 5 6 7 8 9\n", true},
        {"name too long", std::string(kHead) + devLine("averyveryverylongname", 1, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.present)
            tree.write("/proc/net/dev", c.text);
        else
            tree.remove("/proc/net/dev");
        Block blk;
        std::memset(blk.b, 0x33, sizeof blk.b);
        EXPECT_EQ(request(blk), -1);
        EXPECT_EQ(blk.b[0], 0x33);
        EXPECT_EQ(blk.b[IFSTAT_BLOCK_SIZE - 1], 0x33);
    }
    Block blk;
    EXPECT_EQ(statsRequest(-1, SIOSTATIF, blk.b, sizeof blk.b), -1);
    EXPECT_EQ(statsRequest(socket_, SIOSTATIF + 1, blk.b, sizeof blk.b), -1);
    EXPECT_EQ(statsRequest(socket_, SIOSTATIF, blk.b, sizeof blk.b - 1), -1);
}

TEST(StatsRequestSystem, RealSystemListsTheLoopback) {
    int s = statsSocketOpen();
    ASSERT_GE(s, 0);
    Block blk;
    ASSERT_EQ(statsRequest(s, SIOSTATIF, blk.b, sizeof blk.b), 0);
    statsSocketClose(s);
    bool found = false;
    for (ULONG i = 0; i < IFSTAT_ENTRIES; ++i) found = found || blk.name(i) == "lo";
    EXPECT_TRUE(found);
}
