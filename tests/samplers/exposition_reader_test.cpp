/*
 * Checks a parser of metric text pages in two layers. The first half feeds short pages to the line
 * reader through read(), whose callback record() turns each sample into a Seen, so that a test can
 * compare the samples with the counts returned beside them. The second half starts from the sample
 * page kPage, passes it whole or altered through figuresOf(), and checks the figures built from
 * it: processor times, memory, uptime and network devices. Both halves pin the same rule: bad
 * input costs the line or figure it touches, and the rest is still read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "samplers/exposition_reader.h"
#include "samplers/node_figures.h"

namespace {

// One sample as the callback got it, with its labels flattened into a single string so that a case
// can state them as a literal.
struct Seen {
    int family;
    std::string labels;  // name=value;...
    double value;
};

// The callback given to readExposition(). The context must point to a std::vector<Seen>, since the
// cast back from void* is unchecked. The labels are joined in the order delivered, each closed by
// a semicolon, so {x="1",y="two"} becomes "x=1;y=two;" and a line without labels gives "".
void record(void* context, const ExpositionSample& s) {
    std::string labels;
    for (int i = 0; i < s.labelCount; ++i)
        labels += std::string(s.labels[i].name) + "=" + std::string(s.labels[i].value) + ";";
    static_cast<std::vector<Seen>*>(context)->push_back({s.family, labels, s.value});
}

// A sample's family is its index here: 0 for node_a, 1 for node_b_total. Cases use the near misses
// node_ab and node_b to show that a name must match whole, neither a longer name nor a prefix
// being enough.
constexpr std::string_view kFamilies[] = {"node_a", "node_b_total"};

// Parses the page with a fresh result vector, so calls share nothing. When counts is given it is
// overwritten, not added to, and therefore describes the latest call alone.
std::vector<Seen> read(std::string_view page, ExpositionCounts* counts = nullptr) {
    std::vector<Seen> seen;
    // The 2 is the number of entries in kFamilies and has to change with it.
    ExpositionCounts c = readExposition(page, kFamilies, 2, record, &seen);
    if (counts) *counts = c;
    return seen;
}

// Each line alone: what it gives (family -1: skipped without a word, -2: counted as malformed).
struct LineCase {
    const char* line;
    int family;
    // Written in the form record() builds; for the negative families neither this nor the value is
    // compared.
    const char* labels;
    double value;
};

TEST(ExpositionReader, ReadsEachFormOfLine) {
    // In quoted values the escapes for quote, backslash and newline are decoded, while \t makes
    // the line malformed. The last case has nine labels and is otherwise well formed, so it is
    // their number that gets it refused.
    const LineCase cases[] = {
        {"node_a 1", 0, "", 1},
        {"node_a 1.5e+09", 0, "", 1.5e9},
        {"node_a\t-2.25 1700000000000", 0, "", -2.25},
        {"node_a +Inf", 0, "", INFINITY},
        {"node_a -Inf", 0, "", -INFINITY},
        {"node_b_total{x=\"1\",y=\"two\"} 7", 1, "x=1;y=two;", 7},
        {"node_b_total{x=\"1\",} 7", 1, "x=1;", 7},
        {"node_b_total{} 7", 1, "", 7},
        {"node_b_total{ x = \"a b\" } 3   ", 1, "x=a b;", 3},
        {"node_b_total{d=\"q\\\"uo\\\\te\\nx\"} 4", 1, "d=q\"uo\\te\nx;", 4},
        {"node_a 5\r", 0, "", 5},
        {"   node_a 6", 0, "", 6},
        // Other families, comments and blank lines are passed over.
        {"node_ab 1", -1, "", 0},
        {"node_b 1", -1, "", 0},
        {"# TYPE node_a gauge", -1, "", 0},
        {"# HELP node_a \"anything\" {", -1, "", 0},
        {"", -1, "", 0},
        {"node_other{a=\"unclosed 1", -1, "", 0},
        // Lines of a family read that say nothing sure.
        {"node_a", -2, "", 0},
        {"node_a ", -2, "", 0},
        {"node_a one", -2, "", 0},
        {"node_a 1 2 3", -2, "", 0},
        {"node_a 1 12x", -2, "", 0},
        {"node_a ++1", -2, "", 0},
        {"node_a 0x10", -2, "", 0},
        {"node_a{x=\"1\"}7", -2, "", 0},
        {"node_b_total{x=\"1\" 7", -2, "", 0},
        {"node_b_total{x=1} 7", -2, "", 0},
        {"node_b_total{x=\"1\"y=\"2\"} 7", -2, "", 0},
        {"node_b_total{x=\"\\t\"} 7", -2, "", 0},
        {"node_b_total{x:y=\"1\"} 7", -2, "", 0},
        {"node_b_total{=\"1\"} 7", -2, "", 0},
        {"node_b_total{a=\"1\",b=\"1\",c=\"1\",d=\"1\",e=\"1\",f=\"1\",g=\"1\",h=\"1\",i=\"1\"} 7", -2, "", 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        ExpositionCounts counts;
        std::vector<Seen> seen = read(c.line, &counts);
        if (c.family == -2) {
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(counts.malformed, 1u);
        } else if (c.family == -1) {
            EXPECT_TRUE(seen.empty());
            EXPECT_EQ(counts.malformed, 0u);
        } else {
            // Must stop the test on failure, because the lines below index seen[0].
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].family, c.family);
            EXPECT_EQ(seen[0].labels, c.labels);
            // Exact comparison is meant: it also holds for the two infinities, which a tolerance
            // could not compare.
            EXPECT_EQ(seen[0].value, c.value);
            EXPECT_EQ(counts.samples, 1u);
        }
    }
    // NaN is a valid value for the reader, but it never equals itself, so it cannot go through the
    // table's comparison.
    std::vector<Seen> nan = read("node_a NaN");
    ASSERT_EQ(nan.size(), 1u);
    EXPECT_TRUE(std::isnan(nan[0].value));
}

TEST(ExpositionReader, GoesOnAfterABadLineAndReadsALastLineWithoutItsEnd) {
    ExpositionCounts counts;
    // The newline inside the quotes splits the third line in two. The first piece is malformed;
    // the second, starting with a quote, names no family read and is passed over, so the malformed
    // count is 2 and not 3.
    std::vector<Seen> seen = read("node_a 1\nnode_a {\nnode_b_total{x=\"\n\"} 2\nnode_a 3", &counts);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].value, 1);
    EXPECT_EQ(seen[1].value, 3);
    EXPECT_EQ(counts.malformed, 2u);  // the second line; the third's quote never closes on its line
}

TEST(ExpositionReader, LabelValuesLongerThanItsRoomAreRefused) {
    std::string fits = "node_b_total{x=\"" + std::string(kExpositionLabelRoom, 'v') + "\"} 1";
    // One value of room - 1 characters and one of 2 make room + 1 together, though each would fit
    // alone: the room is shared by all the values of a line.
    std::string over = "node_b_total{x=\"" + std::string(kExpositionLabelRoom - 1, 'v') + "\",y=\"vv\"} 1";
    ExpositionCounts counts;
    EXPECT_EQ(read(fits, &counts).size(), 1u);
    EXPECT_TRUE(read(over, &counts).empty());
    EXPECT_EQ(counts.malformed, 1u);
}

// ---- the figures of a node exporter's page ---------------------------------------------------

// The head of a real page, cut down to two processors and two devices, with families around
// those read that begin like them.
constexpr char kPage[] = R"(# HELP node_boot_time_seconds Node boot time, in unixtime.
# TYPE node_boot_time_seconds gauge
node_boot_time_seconds 1.797819093e+09
# HELP node_cpu_guest_seconds_total Seconds the CPUs spent in guests (VMs) for each mode.
node_cpu_guest_seconds_total{cpu="0",mode="nice"} 99
node_cpu_seconds_total{cpu="0",mode="idle"} 407.4
node_cpu_seconds_total{cpu="0",mode="iowait"} 0.26
node_cpu_seconds_total{cpu="0",mode="irq"} 0
node_cpu_seconds_total{cpu="0",mode="nice"} 0
node_cpu_seconds_total{cpu="0",mode="softirq"} 0.63
node_cpu_seconds_total{cpu="0",mode="steal"} 4.21
node_cpu_seconds_total{cpu="0",mode="system"} 11.82
node_cpu_seconds_total{cpu="0",mode="user"} 71.53
node_cpu_seconds_total{cpu="1",mode="idle"} 392.27
node_cpu_seconds_total{cpu="1",mode="iowait"} 0.15
node_cpu_seconds_total{cpu="1",mode="irq"} 0
node_cpu_seconds_total{cpu="1",mode="nice"} 1
node_cpu_seconds_total{cpu="1",mode="softirq"} 0.47
node_cpu_seconds_total{cpu="1",mode="steal"} 3.01
node_cpu_seconds_total{cpu="1",mode="system"} 11.1
node_cpu_seconds_total{cpu="1",mode="user"} 88.21
# TYPE node_memory_MemAvailable_bytes gauge
node_memory_MemAvailable_bytes 2.2013698048e+10
node_memory_MemFree_bytes 1e+09
node_network_receive_bytes_total{device="eth0"} 7.8598236e+07
node_network_receive_bytes_total{device="lo"} 5000
node_network_receive_packets_total{device="eth0"} 12
node_network_speed_bytes{device="eth0"} 1.25e+08
node_network_speed_bytes{device="lo"} -125000
node_network_transmit_bytes_total{device="eth0"} 88638
node_network_transmit_bytes_total{device="lo"} 5000
node_time_seconds 1.7978195878780997e+09
)";

// Drops the result of readNodeFigures(), so the tests using this judge a page by the flags and
// figures it leaves.
std::unique_ptr<NodeFigures> figuresOf(std::string_view page) {
    auto f = std::make_unique<NodeFigures>();
    readNodeFigures(page, *f);
    return f;
}

TEST(NodeFigures, ReadsTheMetersFiguresFromAPage) {
    auto f = figuresOf(kPage);
    ASSERT_TRUE(f->cpuValid);
    EXPECT_EQ(f->listed, 2);
    // Milliseconds, summed as the local counters are; steal counts in the time alone.
    EXPECT_EQ(f->processors[0].time, 407400u + 260 + 630 + 4210 + 11820 + 71530);
    EXPECT_EQ(f->processors[0].busy, 11820u + 71530);
    // Idle includes iowait: 407400 + 260.
    EXPECT_EQ(f->processors[0].idle, 407660u);
    EXPECT_EQ(f->processors[0].interrupt, 630u);
    EXPECT_EQ(f->processors[1].busy, 1000u + 11100 + 88210);
    EXPECT_EQ(f->total.time, f->processors[0].time + f->processors[1].time);
    EXPECT_EQ(f->total.busy, f->processors[0].busy + f->processors[1].busy);
    CPUUTIL u;
    nodeProcessorRecord(*f, 1, u);
    EXPECT_EQ(u.ulBusyLow, 100310u);
    // The record still holds processor 1's figures, so the zero below shows that an absent
    // processor overwrites it.
    nodeProcessorRecord(*f, 5, u);
    EXPECT_EQ(u.ulTimeLow, 0u);  // not on the page: absent

    ASSERT_TRUE(f->hasMemory);
    EXPECT_EQ(f->memAvailable, 22013698048u);
    ASSERT_TRUE(f->hasUptime);
    // The difference is 494.878 s; the fraction is dropped, not rounded.
    EXPECT_EQ(f->uptimeSeconds, 494u);  // 1797819587.878 - 1797819093
    EXPECT_NEAR(f->timeSeconds, 1797819587.878, 1e-3);

    ASSERT_EQ(f->deviceCount, 2);
    const NodeDevice* eth = findNodeDevice(*f, "eth0");
    ASSERT_NE(eth, nullptr);
    EXPECT_EQ(eth->received, 78598236u);
    EXPECT_EQ(eth->sent, 88638u);
    EXPECT_EQ(eth->speedBytes, 125000000u);
    const NodeDevice* lo = findNodeDevice(*f, "lo");
    ASSERT_NE(lo, nullptr);
    EXPECT_EQ(lo->speedBytes, 0u);  // the exporter's word for an unknown speed
    // The negative speed of lo counts as unknown, not as a rejected value.
    EXPECT_EQ(f->rejected, 0u);
}

// A page's fault takes out the figure it touches and no other.
struct FaultCase {
    const char* name;
    const char* from;  // replaced in kPage
    const char* to;
    bool cpu, memory, uptime;
};

// Each case makes one edit to kPage and expects just the figure concerned to go. A fault in one
// processor's line makes the processor figures invalid as a whole, not for that processor alone.
TEST(NodeFigures, AFaultyFigureIsLeftOutAlone) {
    const FaultCase cases[] = {
        {"NaN processor time", "{cpu=\"1\",mode=\"user\"} 88.21", "{cpu=\"1\",mode=\"user\"} NaN", false, true, true},
        {"negative time", "{cpu=\"0\",mode=\"idle\"} 407.4", "{cpu=\"0\",mode=\"idle\"} -1", false, true, true},
        {"a mode twice", "{cpu=\"1\",mode=\"irq\"} 0", "{cpu=\"1\",mode=\"user\"} 0", false, true, true},
        {"no idle", "{cpu=\"0\",mode=\"idle\"} 407.4", "{cpu=\"0\",mode=\"other\"} 407.4", false, true, true},
        {"no cpu label", "{cpu=\"0\",mode=\"irq\"} 0", "{mode=\"irq\"} 0", false, true, true},
        {"cpu label not a number", "{cpu=\"0\",mode=\"irq\"}", "{cpu=\"x\",mode=\"irq\"}", false, true, true},
        {"memory infinite", "MemAvailable_bytes 2.2013698048e+10", "MemAvailable_bytes +Inf", true, false, true},
        {"memory twice", "node_memory_MemFree_bytes", "node_memory_MemAvailable_bytes", true, false, true},
        {"boot after the time", "1.797819093e+09", "1.9e+09", true, true, false},
        {"no time", "node_time_seconds 1.7978195878780997e+09", "", true, true, false},
        {"time NaN", "node_time_seconds 1.7978195878780997e+09", "node_time_seconds NaN", true, true, false},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string page = kPage;
        size_t at = page.find(c.from);
        // Guards against a case whose text no longer occurs in kPage, which would otherwise test
        // nothing.
        ASSERT_NE(at, std::string::npos);
        page.replace(at, std::strlen(c.from), c.to);
        auto f = figuresOf(page);
        EXPECT_EQ(f->cpuValid, c.cpu);
        EXPECT_EQ(f->hasMemory, c.memory);
        EXPECT_EQ(f->hasUptime, c.uptime);
        EXPECT_EQ(f->deviceCount, 2);
    }
}

// A second value for a counter also discards the first, since nothing tells which is right; the
// same device's other counter stays. The NaN likewise unsets lo's earlier good value, and the
// empty device name adds no device. Each of the three added lines counts as rejected.
TEST(NodeFigures, ADeviceCounterGivenTwiceOrNotACountIsNotTaken) {
    std::string page = kPage;
    page += "node_network_receive_bytes_total{device=\"eth0\"} 1\n";
    page += "node_network_transmit_bytes_total{device=\"lo\"} NaN\n";
    page += "node_network_transmit_bytes_total{device=\"\"} 1\n";
    auto f = figuresOf(page);
    const NodeDevice* eth = findNodeDevice(*f, "eth0");
    ASSERT_NE(eth, nullptr);
    EXPECT_FALSE(eth->hasReceived);
    EXPECT_TRUE(eth->hasSent);
    const NodeDevice* lo = findNodeDevice(*f, "lo");
    ASSERT_NE(lo, nullptr);
    EXPECT_FALSE(lo->hasSent);
    EXPECT_TRUE(lo->hasReceived);
    EXPECT_EQ(f->deviceCount, 2);
    EXPECT_EQ(f->rejected, 3u);
}

// Reuses one NodeFigures for three pages to show that each reading clears the one before. The
// second page also shows that idle, user and system are enough for valid processor figures.
TEST(NodeFigures, AReadingStartsFromNothing) {
    auto f = std::make_unique<NodeFigures>();
    ASSERT_TRUE(readNodeFigures(kPage, *f));
    // A later page with one processor and no devices: nothing of the first is left over.
    EXPECT_TRUE(readNodeFigures("node_cpu_seconds_total{cpu=\"0\",mode=\"idle\"} 1\n"
                                "node_cpu_seconds_total{cpu=\"0\",mode=\"user\"} 2\n"
                                "node_cpu_seconds_total{cpu=\"0\",mode=\"system\"} 3\n",
                                *f));
    EXPECT_TRUE(f->cpuValid);
    EXPECT_EQ(f->listed, 1);
    // 1 + 2 + 3 seconds, in milliseconds.
    EXPECT_EQ(f->total.time, 6000u);
    EXPECT_EQ(f->processors[1].time, 0u);
    EXPECT_FALSE(f->hasMemory);
    EXPECT_FALSE(f->hasUptime);
    EXPECT_EQ(f->deviceCount, 0);
    // With no figure found the call returns false, and the valid flag of the previous page is
    // cleared too.
    EXPECT_FALSE(readNodeFigures("<html>garbage</html>\n\x01\x02", *f));
    EXPECT_FALSE(f->cpuValid);
}

// Goes five past each table's size. The surplus is dropped without making the rest invalid.
TEST(NodeFigures, ManyProcessorsAndDevicesStayInsideTheirTables) {
    std::string page;
    for (int cpu = 0; cpu < kNodeMaxProcessors + 5; ++cpu)
        for (const char* mode : {"idle", "user", "system"})
            page += "node_cpu_seconds_total{cpu=\"" + std::to_string(cpu) + "\",mode=\"" + mode + "\"} 1\n";
    for (int d = 0; d < kNodeMaxDevices + 5; ++d)
        page += "node_network_receive_bytes_total{device=\"d" + std::to_string(d) + "\"} 1\n";
    auto f = figuresOf(page);
    EXPECT_TRUE(f->cpuValid);
    EXPECT_EQ(f->listed, kNodeMaxProcessors);
    // Each processor has three modes of 1 s, so 3000 ms. The total covers the listed processors;
    // counting the surplus five would add 15000.
    EXPECT_EQ(f->total.time, 3000u * kNodeMaxProcessors);
    EXPECT_EQ(f->deviceCount, kNodeMaxDevices);
}

}  // namespace
