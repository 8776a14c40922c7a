/*
 * Checks the connectivity monitor from its text handling up to real processes. Pure tests feed
 * templates and site lists to the argument builder and the entry counter. The cycle tests hand
 * connectivityCycle a table of fake functions that log each call into one global trace, so the
 * exact order of copy, ping, beep, run and sleep can be compared without network or waiting. The
 * last tests use the real platform table and start programs, watching children and threads through
 * /proc. Settings, the trace and the site watch are global, so tests set what they need beforehand
 * and put back what they changed.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../pm/spawn_record.h"
#include "core/meter_status.h"
#include "core/settings.h"
#include "net/connectivity_monitor.h"
#include "net/echo_probe.h"
#include "net/site_watch.h"

namespace {
using Words = std::vector<std::string>;

// Calls the builder with guards around its output. The 16 extra '#' bytes reveal a write beyond
// the capacity, and the pointer slots start as a non-null value, so a nullptr at args[n] can only
// have been written by the builder. The words are copied into strings because the buffer ends with
// this function.
Words expand(const char* templ, const char* site, ULONG capacity = CONN_PARM_SIZE, ULONG maxArgs = CONN_MAX_ARGS) {
    std::vector<char> buffer(capacity + 16, '#');
    std::vector<PCSZ> args(maxArgs + 4, reinterpret_cast<PCSZ>(1));
    ULONG n = buildProgramArguments(templ, site, buffer.data(), capacity, args.data(), maxArgs);
    EXPECT_EQ(args[n], nullptr) << "the list ends with nullptr";
    for (ULONG i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#') << "written past the end at " << i;
    return Words(args.begin(), args.begin() + n);
}

// Records a cycle's calls in order.
struct Trace {
    std::string sites;  // the list the next copy returns
    bool noCopy = false;  // the copy fails (no memory): nullptr
    // Handed out in order, one for each ping; once they run out, each further ping gets 0, which
    // the cycle treats as unreachable.
    std::vector<int> pingAnswers;
    size_t nextAnswer = 0;
    std::vector<std::string> calls;
    std::vector<Words> programs;
    std::vector<std::string> released;
};
// Global because the functions in the table take no context argument through which a test could
// pass its own record.
Trace trace;

// The copy comes from strdup, so whoever ends up holding it must release it with free, as
// traceRelease and TearDown do.
char* traceCopy() {
    trace.calls.push_back("copy");
    return trace.noCopy ? nullptr : strdup(trace.sites.c_str());
}
// The text is saved before it is freed, and only up to its first NUL, which lets a test see
// whether the list was cut into entries.
void traceRelease(char* s) {
    trace.released.push_back(s);
    std::free(s);
}
LONG tracePing(PCSZ host, LONG tries, LONG size) {
    trace.calls.push_back("ping " + std::string(host) + " " + std::to_string(tries) + " " + std::to_string(size));
    return trace.nextAnswer < trace.pingAnswers.size() ? trace.pingAnswers[trace.nextAnswer++] : 0;
}
void traceBeep(ULONG hz, ULONG ms) { trace.calls.push_back("beep " + std::to_string(hz) + " " + std::to_string(ms)); }
// Returns at once, so an interval of 60 s costs no time; after false the cycle carries on with its
// next site.
bool traceSleep(ULONG ms) {
    trace.calls.push_back("sleep " + std::to_string(ms));
    return false;
}
// Walks to the closing nullptr and keeps copies, since the argument pointers lead into buffers
// that the next cycle may overwrite.
void traceRun(PCSZ path, const PCSZ* args) {
    trace.calls.push_back("run " + std::string(path));
    Words w;
    for (const PCSZ* a = args; *a; ++a) w.push_back(*a);
    trace.programs.push_back(w);
}
const ConnectivityIo traceIo = {traceCopy, traceRelease, tracePing, traceBeep, traceSleep, traceRun};

// Gives each test a fresh ConnectivityState, an empty trace and quiet settings: 60 s interval, no
// beep, no program.
struct Cycle : ::testing::Test {
    ConnectivityState state;
    void SetUp() override {
        trace = Trace{};
        Settings.iConnInterval = 60;
        Settings.iConnBeep = 0;
        Settings.iConnRunProg = 0;
        Settings.cConnRunProg = "/opt/alarm";
        Settings.cConnProgParm = "";
    }
    void TearDown() override {
        // The state still owns the last cycle's copy, because a copy is released only when another
        // cycle begins.
        if (state.sites) std::free(state.sites);
        state.sites = nullptr;
        Settings.iConnInterval = 60;
        Settings.iConnBeep = 0;
        Settings.iConnRunProg = 0;
        Settings.cConnRunProg = "";
        Settings.cConnProgParm = "";
    }
    std::vector<std::string> sleeps() const {
        std::vector<std::string> out;
        for (const auto& c : trace.calls)
            if (c.rfind("sleep", 0) == 0) out.push_back(c);
        return out;
    }
};
}  // namespace

// Both %s and %S take the site, while %% stays as written and shields the s after it, so "100%%s"
// is unchanged. Quotes group words only when they stand in the template; quotes, blanks and
// semicolons from the site never split a word. An empty site still yields an empty word.
TEST(ProgramArguments, Templates) {
    struct Case {
        const char* templ;
        const char* site;
        Words words;
    } cases[] = {
        {"", "host", {}},
        {"no placeholder here", "host", {"no", "placeholder", "here"}},
        {"-host %s -n 1", "example.org", {"-host", "example.org", "-n", "1"}},
        {"x%sy", "site", {"xsitey"}},
        {"%S", "site", {"site"}},
        {"50%", "site", {"50%"}},
        {"a %", "site", {"a", "%"}},
        {"100%%s", "site", {"100%%s"}},
        {"%x %%", "site", {"%x", "%%"}},
        {"%s %s", "two", {"two", "two"}},
        {"\"in %s quotes\"", "x y", {"in x y quotes"}},
        {"%\"a b\"", "site", {"%a b"}},
        {"-v %s", "", {"-v", ""}},
        {"%s", "a b  \"c\" 'd' $(e) ; f\\g", {"a b  \"c\" 'd' $(e) ; f\\g"}},
        {"pre%spost", "\"", {"pre\"post"}},
        {"%s", "host\r", {"host\r"}},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.templ, c.site), c.words) << c.templ << " / " << c.site;
}

TEST(ProgramArguments, ExpansionStopsAtTheEndOfItsRoom) {
    // Terminators count against the room: "abcdef" with its NUL uses 7 of 10 bytes, leaving 3 for
    // "ab" and its NUL. Likewise the closing nullptr takes one of the 3 argument slots further
    // down, so only two words remain.
    EXPECT_EQ(expand("%s %s", "abcdef", 10), (Words{"abcdef", "ab"}));
    EXPECT_EQ(expand("%s%s%s", "abcdef", 10), (Words{"abcdefabc"}));
    EXPECT_EQ(expand("a b c d", "", 64, 3), (Words{"a", "b"}));
    EXPECT_EQ(expand("abc", "", 1), (Words{""}));
    // The largest expansion the settings can make fits whole.
    std::string templ;
    while (templ.size() + 2 <= 261) templ += "%s";
    // The loop above stops at 260 characters, which is 130 placeholders, so the single word is 130
    // * 260 = 33800 characters long.
    std::string site(260, 's');
    Words w = expand(templ.c_str(), site.c_str());
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].size(), 130u * 260u);
}

// A newline ends an entry rather than opening another, so "a" and "a\n" both count 1, yet an empty
// line is an entry of its own: "a\n\nb\n" gives 3.
TEST(SiteEntries, Counted) {
    struct Case {
        const char* text;
        ULONG entries;
    } cases[] = {{nullptr, 0}, {"", 0}, {"a\n", 1}, {"a", 1}, {"a\nb", 2}, {"a\n\nb\n", 3}, {"\n", 1}, {"\n\n", 2}};
    for (const auto& c : cases) EXPECT_EQ(countSiteEntries(c.text), c.entries) << (c.text ? c.text : "(null)");
}

// The pause is the interval in milliseconds divided by the entries, rounded down and never under
// 32: 1000 / 7 gives 142, while 60000 / 2000 = 30 is raised to 32. An interval of 0 counts as one
// second.
TEST_F(Cycle, PauseSpreadsTheProbesOverTheInterval) {
    struct Case {
        int32_t interval;
        int entries;
        std::string pause;
    } cases[] = {
        {60, 1, "sleep 60000"}, {60, 3, "sleep 20000"}, {1, 7, "sleep 142"},
        {1, 40, "sleep 32"},    {60, 2000, "sleep 32"}, {0, 1, "sleep 1000"},
    };
    for (const auto& c : cases) {
        trace = Trace{};
        Settings.iConnInterval = c.interval;
        trace.sites.clear();
        for (int i = 0; i < c.entries; ++i) trace.sites += "h\n";
        trace.pingAnswers.assign(c.entries, 2);
        connectivityCycle(state, traceIo);
        EXPECT_EQ(sleeps(), std::vector<std::string>(c.entries, c.pause)) << c.interval << " s, " << c.entries;
    }
}

// A failed copy is handled like an empty list. The full sleep matters: without it, a caller
// repeating cycles would spin.
TEST_F(Cycle, EmptyListSleepsOneInterval) {
    for (bool noCopy : {false, true}) {
        trace = Trace{};
        trace.noCopy = noCopy;
        connectivityCycle(state, traceIo);
        EXPECT_EQ(trace.calls, (std::vector<std::string>{"copy", "sleep 60000"}));
    }
}

TEST_F(Cycle, EntriesAsWrittenAndTheCopyLivesUntilTheNextCycle) {
    // Four entries, so each gets 60000 / 4 = 15000 ms. The blank line is pinged as an empty host,
    // and the leading space and the carriage return reach the ping untouched.
    trace.sites = "a.example\n\n 10.0.0.1\r\nlast";
    trace.pingAnswers = {1, 2, 1, 2};
    connectivityCycle(state, traceIo);
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"copy", "ping a.example 2 56", "sleep 15000", "ping  2 56",
                                                     "sleep 15000", "ping  10.0.0.1\r 2 56", "sleep 15000",
                                                     "ping last 2 56", "sleep 15000"}));
    EXPECT_TRUE(trace.released.empty());
    trace.sites = "";
    connectivityCycle(state, traceIo);
    ASSERT_EQ(trace.released.size(), 1u) << "the previous copy goes at the start of the next cycle";
    EXPECT_EQ(trace.released[0], "a.example") << "cut in place at its entries";
}

// The reaction comes between the failed ping and that site's usual pause: two beeps 64 ms apart,
// then the program. The site fills both placeholders as plain text, so its quotes and semicolon
// add no words.
TEST_F(Cycle, UnreachableSiteBeepsAndStartsTheProgramWithTheSiteIntact) {
    Settings.iConnBeep = 1;
    Settings.iConnRunProg = 1;
    Settings.cConnProgParm = "--site %s --note \"down: %s\"";
    trace.sites = "up.example\nbad \"host\"; rm -rf ~\n";
    trace.pingAnswers = {1, 0};
    connectivityCycle(state, traceIo);
    EXPECT_EQ(trace.calls,
              (std::vector<std::string>{"copy", "ping up.example 2 56", "sleep 30000", "ping bad \"host\"; rm -rf ~ 2 56",
                                        "beep 2000 1", "sleep 64", "beep 2000 1", "run /opt/alarm", "sleep 30000"}));
    ASSERT_EQ(trace.programs.size(), 1u);
    EXPECT_EQ(trace.programs[0],
              (Words{"--site", "bad \"host\"; rm -rf ~", "--note", "down: bad \"host\"; rm -rf ~"}));
    // Nothing is remembered: the next cycle reacts again.
    trace.calls.clear();
    trace.pingAnswers = {1, 0};
    trace.nextAnswer = 0;
    connectivityCycle(state, traceIo);
    // The list of programs was not cleared along with the calls, so 2 means one start in each
    // cycle.
    EXPECT_EQ(trace.programs.size(), 2u);
}

TEST_F(Cycle, BeepOnlyOrProgramOnly) {
    // No ping answers are queued, so x fails in both cycles.
    trace.sites = "x\n";
    Settings.iConnBeep = 1;
    connectivityCycle(state, traceIo);
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"copy", "ping x 2 56", "beep 2000 1", "sleep 64", "beep 2000 1",
                                                     "sleep 60000"}));
    trace.calls.clear();
    Settings.iConnBeep = 0;
    Settings.iConnRunProg = 1;
    Settings.cConnProgParm = "";
    connectivityCycle(state, traceIo);
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"copy", "ping x 2 56", "run /opt/alarm", "sleep 60000"}));
    EXPECT_EQ(trace.programs.back(), Words{}) << "an empty template gives no arguments";
}

// ECHO_NO_SOCKET says that no probe could be made, which differs from 0, a site that stayed
// silent. Treating them alike would raise an alarm for each site in the list.
TEST_F(Cycle, WithoutEchoRightsNoSiteIsReportedUnreachable) {
    siteWatchReset();
    Settings.iConnBeep = 1;
    Settings.iConnRunProg = 1;
    trace.sites = "a.example\nb.example\n";
    trace.pingAnswers = {ECHO_NO_SOCKET, ECHO_NO_SOCKET, ECHO_NO_SOCKET, ECHO_NO_SOCKET};
    // The capture spans both cycles, so a message repeated by the second one would be caught;
    // equal first and last positions below prove a single mention.
    testing::internal::CaptureStderr();
    connectivityCycle(state, traceIo);
    connectivityCycle(state, traceIo);
    std::string said = testing::internal::GetCapturedStderr();
    for (const auto& c : trace.calls) EXPECT_TRUE(c.rfind("beep", 0) != 0 && c.rfind("run", 0) != 0) << c;
    EXPECT_TRUE(trace.programs.empty());
    SiteWatchReport report = siteWatchReport();
    EXPECT_TRUE(report.noRights);
    EXPECT_TRUE(report.sites.empty()) << "nothing is known of any site";
    EXPECT_TRUE(meterStatus(Meter::sites).stale);
    // Said once, with what to change.
    EXPECT_NE(said.find("net.ipv4.ping_group_range"), std::string::npos) << said;
    EXPECT_NE(said.find("cap_net_raw"), std::string::npos) << said;
    EXPECT_EQ(said.find("ping_group_range"), said.rfind("ping_group_range")) << said;
    siteWatchReset();
    resetMeterStatus(Meter::sites);
}

TEST_F(Cycle, TheSiteWatchKnowsWhichSitesAnswerAndSinceWhen) {
    siteWatchReset();
    // Static so that the lambda can read it without a capture, as a plain function pointer
    // requires.
    static int64_t now = 0;
    auto* saved = meterStatusClock;
    meterStatusClock = [] { return now; };
    trace.sites = "up\ndown\n";
    struct Round {
        int64_t at;
        // "up" answers at 100 and 160 and fails at 220, "down" does the reverse, so both change at
        // 220. A repeated result must leave since alone.
        std::vector<int> answers;
    } rounds[] = {{100, {2, 0}}, {160, {1, 0}}, {220, {0, 2}}};
    for (const auto& r : rounds) {
        now = r.at;
        trace.pingAnswers = r.answers;
        trace.nextAnswer = 0;
        connectivityCycle(state, traceIo);
    }
    SiteWatchReport report = siteWatchReport();
    ASSERT_EQ(report.sites.size(), 2u);
    EXPECT_EQ(report.sites[0].name, "up");
    EXPECT_FALSE(report.sites[0].answers);
    EXPECT_EQ(report.sites[0].since, 220);
    EXPECT_EQ(report.sites[1].name, "down");
    EXPECT_TRUE(report.sites[1].answers);
    EXPECT_EQ(report.sites[1].since, 220);
    // A site taken off the list is forgotten.
    trace.sites = "down\n";
    trace.nextAnswer = 0;
    trace.pingAnswers = {2};
    now = 280;
    connectivityCycle(state, traceIo);
    report = siteWatchReport();
    ASSERT_EQ(report.sites.size(), 1u);
    EXPECT_EQ(report.sites[0].name, "down");
    EXPECT_EQ(report.sites[0].since, 220) << "still answering since it started to";
    meterStatusClock = saved;
    siteWatchReset();
}

// Runs the whole path with a real process: template from the settings, built arguments, started
// program. The recorded list begins with the program's path, which the built arguments do not
// contain.
TEST(ConnectivityPlatform, TheStartedProgramReceivesTheSiteIntact) {
    RecordDir rec;
    Settings.cConnProgParm = "-s %s";
    const char* site = "two words \"and\" 'quotes' ; $(x)";
    char templ[StringSetting::kSize];
    Settings.cConnProgParm.copyTo(templ);
    ConnectivityState state;
    buildProgramArguments(templ, site, state.parameters, CONN_PARM_SIZE, state.arguments, CONN_MAX_ARGS);
    connectivityPlatform.runProgram(recordArgsPath().c_str(), state.arguments);
    auto r = rec.wait();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->args, (Words{recordArgsPath(), "-s", site}));
    Settings.cConnProgParm = "";
}

namespace {
// The processes this one started and has not reaped (ended ones too, until they are reaped).
std::vector<pid_t> ownChildren() {
    std::vector<pid_t> out;
    for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(t.path() / "children");
        for (pid_t p; in >> p;) out.push_back(p);
    }
    return out;
}
// Reads the count from the "Threads:" line, skipping its 8 characters; -1 if there is no such
// line.
int ownThreads() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}
// Checks first and sleeps after, for up to 500 rounds of 20 ms, about 10 seconds, and returns as
// soon as the condition holds.
bool waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(20)))
        if (done()) return true;
    return false;
}
}  // namespace

// A program for a site that does not answer may run long (a notifier waiting for a click): while
// it runs, the site's next failures start no other, and no thread waits for it; whatever ends is
// reaped at once, from one place.
TEST(ConnectivityPlatform, AProgramStillRunningForASiteIsNotStartedAgainAndEveryChildIsReaped) {
    // The counts below are absolute, so a child left by an earlier test would spoil them.
    ASSERT_TRUE(ownChildren().empty());
    // Takes the vector by value, so the added nullptr does not change the steps. No site is passed
    // on; the argument stands for it, "600" for one and "601" for another.
    auto run = [](std::vector<const char*> args) {
        args.push_back(nullptr);
        connectivityPlatform.runProgram("/bin/sleep", args.data());
    };
    struct Step {
        const char* what;
        std::vector<const char*> args;
        size_t running;  // children afterwards
    };
    const Step steps[] = {
        {"a site fails", {"600"}, 1},
        {"it fails again while its program runs", {"600"}, 1},
        {"and again", {"600"}, 1},
        {"another site fails", {"601"}, 2},
    };
    int threads = 0;  // with the first program running, and the thread that reaps it
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        run(s.args);
        // On a repeat the count is already right, so an extra child appearing late could slip by
        // here; the last step would still catch it, needing exactly 2 while an extra one would run
        // for 600 s.
        EXPECT_TRUE(waitUntil([&] { return ownChildren().size() == s.running; })) << ownChildren().size();
        if (!threads) threads = ownThreads();
        EXPECT_LE(ownThreads(), threads) << "no thread waits for a program of its own";
    }
    // Programs that end at once, each for a site of its own.
    std::vector<std::string> quick;
    // The texts run from "0.00" to "0.019", all different, so none is held back as already
    // running, and each sleeps under a tenth of a second.
    for (int i = 0; i < 20; ++i) quick.push_back("0.0" + std::to_string(i));
    for (const std::string& q : quick) run({q.c_str()});
    EXPECT_LE(ownThreads(), threads) << "one thread reaps them all";
    // The two left are the long sleeps, 600 and 601.
    EXPECT_TRUE(waitUntil([] { return ownChildren().size() == 2; })) << "the ended ones are reaped";

    // The first site's program ends: its next failure starts it again.
    std::vector<pid_t> left = ownChildren();
    for (pid_t p : left) ::kill(p, SIGTERM);
    EXPECT_TRUE(waitUntil([] { return ownChildren().empty(); })) << "the ended programs are reaped";
    // The same arguments that were refused above start a child again, which shows that the ended
    // program is no longer counted as running.
    run({"600"});
    EXPECT_TRUE(waitUntil([] { return ownChildren().size() == 1; }));
    for (pid_t p : ownChildren()) ::kill(p, SIGTERM);
    EXPECT_TRUE(waitUntil([] { return ownChildren().empty(); }));
    EXPECT_LE(ownThreads(), threads);
}
