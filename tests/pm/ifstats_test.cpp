#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include <string>

#include "pm/tcpip/ifstats.h"
#include "tests/fixture_tree.h"
#include "tests/net/netns.h"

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

TEST_F(StatsRequest, SlotsGoByTheOrderOfTheFileAndSpeedsAreBitsPerSecond) {
    addInterface(tree, "lo", "1\n", nullptr);             // no speed file
    addInterface(tree, "wlan0", "3\n", "-1\n");           // speed unknown
    addInterface(tree, "eth0", "4\n", "1000\n");
    addInterface(tree, "big0", "5\n", "10000\n");         // 10 Gbit/s does not fit 32 bits
    addInterface(tree, "veth9", "50\n", "10000\n");       // a system index far beyond 42
    addInterface(tree, "ghost", nullptr, nullptr);        // no files under /sys at all
    tree.write("/proc/net/dev", std::string(kHead) + devLine("lo", 3267, 3268) + devLine("wlan0", 10, 20) +
                                    devLine("eth0", 5000000000ull, 72897) + devLine("big0", 1, 2) +
                                    devLine("veth9", 1, 1) + devLine("ghost", 1, 1));
    Block blk;
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.b[0] | (blk.b[1] << 8), 6);
    const char* names[] = {"lo", "wlan0", "eth0", "big0", "veth9", "ghost"};
    for (ULONG s = 0; s < 6; ++s) EXPECT_EQ(blk.name(s), names[s]) << s;
    for (ULONG s = 6; s < IFSTAT_ENTRIES; ++s) EXPECT_EQ(blk.name(s), "") << s;
    EXPECT_EQ(blk.u32(0, IFE_RECEIVED), 3267u);
    EXPECT_EQ(blk.u32(0, IFE_SENT), 3268u);
    // Counters keep 32-bit wrap-around in the entry and their full width beside it.
    EXPECT_EQ(blk.u32(2, IFE_RECEIVED), static_cast<ULONG>(5000000000ull & 0xFFFFFFFFu));
    EXPECT_EQ(blk.u64(2, IFE_RECEIVED64), 5000000000ull);
    EXPECT_EQ(blk.u64(2, IFE_SENT64), 72897u);
    // Nothing is shown yet: no speed is read at all.
    for (ULONG s = 0; s < 6; ++s) EXPECT_EQ(blk.u64(s, IFE_SPEED64), 0u) << s;
    // The speed of the interface shown, and of no other.
    struct Case {
        const char* shown;
        ULONG slot;
        ULONG speed;
        uint64_t speed64;
    } cases[] = {
        {"eth0", 2, 1000000000u, 1000000000u},
        {"lo", 0, 0u, 0u},
        {"wlan0", 1, 0u, 0u},
        {"big0", 3, 0xFFFFFFFFu, 10000000000ull},
        {"ghost", 5, 0u, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(statsKeepSlot(c.shown), static_cast<LONG>(c.slot));
        ASSERT_EQ(request(blk), 0);
        for (ULONG s = 0; s < 6; ++s) {
            EXPECT_EQ(blk.u32(s, IFE_SPEED), s == c.slot ? c.speed : 0u) << s;
            EXPECT_EQ(blk.u64(s, IFE_SPEED64), s == c.slot ? c.speed64 : 0u) << s;
        }
    }
}

namespace {
// The speed files this process holds open, by the names of their interfaces.
std::vector<std::string> openSpeedFiles() {
    std::vector<std::string> names;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
        const std::string tail = "/speed";
        if (ec || target.size() < tail.size() || target.compare(target.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        std::string dir = target.substr(0, target.size() - tail.size());
        names.push_back(dir.substr(dir.rfind('/') + 1));
    }
    return names;
}
}  // namespace

// With many interfaces (a container host) only the shown one's speed file is opened, and it is
// closed again when that interface goes away or another is shown.
TEST_F(StatsRequest, OnlyTheShownInterfaceHasItsSpeedFileOpen) {
    std::string dev = kHead;
    for (int i = 0; i < 101; ++i) {
        std::string name = "veth" + std::to_string(i);
        addInterface(tree, name, nullptr, "10000\n");
        dev += devLine(name, 1, 1);
    }
    tree.write("/proc/net/dev", dev);
    Block blk;
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(openSpeedFiles(), std::vector<std::string>{});
    ASSERT_EQ(statsKeepSlot("veth7"), 7);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(openSpeedFiles(), std::vector<std::string>{"veth7"});
    EXPECT_EQ(blk.u64(7, IFE_SPEED64), 10000000000ull);
    // Past the slots: the shown interface takes the last slot and still gets its speed.
    ASSERT_EQ(statsKeepSlot("veth90"), static_cast<LONG>(IFSTAT_ENTRIES) - 1);
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.name(IFSTAT_ENTRIES - 1), "veth90");
    EXPECT_EQ(blk.u64(IFSTAT_ENTRIES - 1, IFE_SPEED64), 10000000000ull);
    EXPECT_EQ(blk.u64(7, IFE_SPEED64), 0u);
    EXPECT_EQ(openSpeedFiles(), std::vector<std::string>{"veth90"});
    // The shown interface goes away: its file is closed; it comes back: read afresh.
    tree.write("/proc/net/dev", std::string(kHead) + devLine("veth0", 1, 1));
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(openSpeedFiles(), std::vector<std::string>{});
    tree.write("/sys/class/net/veth90/speed", "100\n");
    tree.write("/proc/net/dev", std::string(kHead) + devLine("veth0", 1, 1) + devLine("veth90", 1, 1));
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.u64(IFSTAT_ENTRIES - 1, IFE_SPEED64), 100000000u);
    EXPECT_EQ(openSpeedFiles(), std::vector<std::string>{"veth90"});
}

// A re-created interface gets a new system index but keeps its name, and with it its slot; a new
// name takes a slot no interface has had, so the one that went away finds its slot free.
TEST_F(StatsRequest, AnInterfaceKeepsItsSlotByNameWhileItComesAndGoes) {
    auto devWith = [](std::initializer_list<const char*> names) {
        std::string text = kHead;
        for (const char* n : names) text += devLine(n, 5, 5);
        return text;
    };
    struct Step {
        std::initializer_list<const char*> present;
        std::vector<std::string> slots;  // names of slots 0, 1, ...
    } steps[] = {
        {{"lo", "eth0", "usb0"}, {"lo", "eth0", "usb0"}},
        {{"lo", "eth0"}, {"lo", "eth0", ""}},                      // usb0 unplugged
        {{"lo", "eth0", "tun0"}, {"lo", "eth0", "", "tun0"}},      // a new name: a fresh slot
        {{"usb0", "lo", "eth0", "tun0"}, {"lo", "eth0", "usb0", "tun0"}},  // back, listed first
        {{"lo", "tun0"}, {"lo", "", "", "tun0"}},
        {{"eth0", "lo", "tun0", "wg0"}, {"lo", "eth0", "", "tun0", "wg0"}},
    };
    int n = 0;
    for (const Step& st : steps) {
        SCOPED_TRACE(n++);
        tree.write("/proc/net/dev", devWith(st.present));
        Block blk;
        ASSERT_EQ(request(blk), 0);
        for (size_t i = 0; i < st.slots.size(); ++i) EXPECT_EQ(blk.name(static_cast<ULONG>(i)), st.slots[i]) << i;
        EXPECT_EQ(blk.name(static_cast<ULONG>(st.slots.size())), "");
    }
    char name[32];
    ASSERT_TRUE(statsNameOfSlot(2, name, sizeof name)) << "the slot still belongs to usb0 while it is away";
    EXPECT_STREQ(name, "usb0");
    EXPECT_FALSE(statsNameOfSlot(5, name, sizeof name));
    EXPECT_EQ(statsSlotOfName("usb0", false), 2);
    EXPECT_EQ(statsSlotOfName("ppp0", false), -1);
    // A name asked for before it appears is kept a slot of its own, where it then lands.
    EXPECT_EQ(statsSlotOfName("ppp0", true), 5);
    tree.write("/proc/net/dev", devWith({"lo", "ppp0", "vpn1"}));
    Block blk;
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.name(5), "ppp0");
    EXPECT_EQ(blk.name(6), "vpn1");
}

TEST_F(StatsRequest, MoreInterfacesThanSlotsOverTime) {
    // 42 names, all gone again, then 43 at once: the 43 take the 42 slots (the first 42 listed,
    // each in the slot of one that is gone) and the last one waits for a free slot.
    std::string first = kHead, second = kHead;
    for (int i = 0; i < 42; ++i) first += devLine("a" + std::to_string(i), 1, 1);
    for (int i = 0; i < 43; ++i) second += devLine("b" + std::to_string(i), 1, 1);
    Block blk;
    tree.write("/proc/net/dev", first);
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.name(41), "a41");
    tree.write("/proc/net/dev", std::string(kHead));
    ASSERT_EQ(request(blk), 0);
    tree.write("/proc/net/dev", second);
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.b[0] | (blk.b[1] << 8), 42);
    std::set<std::string> listed;
    for (ULONG s = 0; s < IFSTAT_ENTRIES; ++s) listed.insert(blk.name(s));
    EXPECT_EQ(listed.size(), 42u);
    EXPECT_EQ(listed.count("b42"), 0u);
    EXPECT_EQ(listed.count("a0"), 0u);
}

TEST_F(StatsRequest, FollowsChangesBetweenRequests) {
    addInterface(tree, "eth0", "2\n", "100\n");
    addInterface(tree, "eth1", "3\n", "100\n");
    tree.write("/proc/net/dev", std::string(kHead) + devLine("eth0", 1, 1) + devLine("eth1", 5, 5));
    statsKeepSlot("eth0");
    Block blk;
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.name(0), "eth0");
    EXPECT_EQ(blk.u32(0, IFE_SPEED), 100000000u);
    // New counters, a new speed, eth1 gone.
    tree.write("/sys/class/net/eth0/speed", "1000\n");
    tree.write("/proc/net/dev", std::string(kHead) + devLine("eth0", 900, 800));
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.name(0), "eth0");
    EXPECT_EQ(blk.name(1), "");
    EXPECT_EQ(blk.u32(0, IFE_RECEIVED), 900u);
    // The speed is read again within a few requests, not at every one.
    int requests = 1;
    while (blk.u32(0, IFE_SPEED) != 1000000000u && requests < 10) {
        ASSERT_EQ(request(blk), 0);
        ++requests;
    }
    EXPECT_EQ(blk.u32(0, IFE_SPEED), 1000000000u);
    EXPECT_GT(requests, 1);
    EXPECT_LE(requests, 5);
    // The link goes down: the speed reads as unknown.
    tree.write("/sys/class/net/eth0/speed", "-1\n");
    for (int i = 0; i < 5; ++i) ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(blk.u32(0, IFE_SPEED), 0u);
    EXPECT_EQ(blk.u64(0, IFE_SPEED64), 0u);
}

TEST_F(StatsRequest, TheInterfaceForAFirstStart) {
    const std::string routeHead = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    auto route = [](const char* iface, const char* dest, const char* flags, int metric, const char* mask) {
        return std::string(iface) + "\t" + dest + "\t0101A8C0\t" + flags + "\t0\t0\t" + std::to_string(metric) + "\t" +
               mask + "\t0\t0\t0\n";
    };
    struct Case {
        const char* name;
        std::string routes;
        const char* wlanFlags;  // eth0 is always down, lo always the loopback
        const char* expected;
    } cases[] = {
        {"the default route's", routeHead + route("wlan0", "0000A8C0", "0001", 0, "00FFFFFF") +
                                    route("eth0", "00000000", "0003", 100, "00000000") +
                                    route("wlan0", "00000000", "0003", 600, "00000000"),
         "0x1003\n", "eth0"},
        {"the lower metric", routeHead + route("eth0", "00000000", "0003", 700, "00000000") +
                                 route("wlan0", "00000000", "0003", 600, "00000000"),
         "0x1003\n", "wlan0"},
        {"a route that is down does not count", routeHead + route("eth0", "00000000", "0002", 0, "00000000"),
         "0x1003\n", "wlan0"},
        {"no default route: the first up that is not the loopback", routeHead + route("wlan0", "0000A8C0", "0001", 0, "00FFFFFF"),
         "0x1003\n", "wlan0"},
        {"nothing up: the loopback", routeHead, "0x1002\n", "lo"},
        {"no route file either", "", "0x1002\n", "lo"},
    };
    tree.write("/proc/net/dev", std::string(kHead) + devLine("lo", 1, 1) + devLine("eth0", 1, 1) + devLine("wlan0", 1, 1));
    tree.write("/sys/class/net/lo/flags", "0x9\n");
    tree.write("/sys/class/net/eth0/flags", "0x1002\n");
    Block blk;
    ASSERT_EQ(request(blk), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.routes.empty())
            tree.remove("/proc/net/route");
        else
            tree.write("/proc/net/route", c.routes);
        tree.write("/sys/class/net/wlan0/flags", c.wlanFlags);
        LONG slot = statsPreferredSlot();
        ASSERT_GE(slot, 0);
        EXPECT_EQ(blk.name(static_cast<ULONG>(slot)), c.expected);
    }
    // An interface listed in the route table but not in the statistics is not chosen.
    tree.write("/proc/net/route", routeHead + route("ppp0", "00000000", "0003", 0, "00000000"));
    tree.write("/sys/class/net/wlan0/flags", "0x1002\n");
    EXPECT_EQ(blk.name(static_cast<ULONG>(statsPreferredSlot())), "lo");
}

TEST_F(StatsRequest, ASlotFromTheSystemIndexOfAnOlderProfile) {
    addInterface(tree, "lo", "1\n", nullptr);
    addInterface(tree, "eth0", "7\n", nullptr);
    tree.write("/proc/net/dev", std::string(kHead) + devLine("eth0", 1, 1) + devLine("lo", 1, 1));
    Block blk;
    ASSERT_EQ(request(blk), 0);
    EXPECT_EQ(statsSlotOfIndex(7), 0);
    EXPECT_EQ(statsSlotOfIndex(1), 1);
    EXPECT_EQ(statsSlotOfIndex(2), -1);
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

// The kernel hands /proc/net/dev out about a page per read: with many interfaces (container hosts,
// tunnels) the later lines come only from further reads.
TEST(StatsRequestSystem, InterfacesPastTheFirstPageOfTheFileAreListed) {
    RUN_IN_NETNS([]() -> std::string {
        int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        for (int i = 0; i < 45; ++i) {
            char name[IFNAMSIZ];
            std::snprintf(name, sizeof name, "br%d", i);
            if (ioctl(s, SIOCBRADDBR, name) != 0) {
                close(s);
                return "SKIP:cannot create bridge interfaces here";
            }
        }
        close(s);
        // A root of its own: the reader opens the namespace's file afresh, not one kept from before.
        pm::setSysRoot("/");
        std::ifstream dev("/proc/net/dev");
        std::string text((std::istreambuf_iterator<char>(dev)), std::istreambuf_iterator<char>());
        if (text.size() <= 4096) return "the statistics file is no longer than a page";
        int st = statsSocketOpen();
        Block blk;
        int rc = statsRequest(st, SIOSTATIF, blk.b, sizeof blk.b);
        statsSocketClose(st);
        if (rc != 0) return "the request failed";
        int listed = blk.b[0] | (blk.b[1] << 8);
        if (listed != 42) return "listed " + std::to_string(listed) + " interfaces of 46, not the 42 slots";
        if (blk.name(41).rfind("br", 0) != 0) return "slot 41 holds '" + blk.name(41) + "'";
        return "";
    });
}
