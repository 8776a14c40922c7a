/*
 * Checks how a mail check turns a message count into a shown count, a stale mark, beeps, repaints
 * and program starts. Most tests hand checkMailWith a MailCheckIo whose functions replay scripted
 * counts and record the reactions, and step it through tables in which one check's outcome is the
 * starting point of the next. Another set holds a check open on a gate to show that overlapping
 * requests are folded into it. The last tests run checkMail against a scripted POP3 server and a
 * window on the null driver. Settings, the previous count, the repeat flag and the meter status
 * are process-wide, so resetMailState has to run between scenarios.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/meter_status.h"
#include "core/settings.h"
#include "net/mail_monitor.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/win/win.h"
#include "pop3_server.h"
#include "core/run_program.h"

namespace {

// Records what the checks did.
struct Recorder {
    // Replies handed out one per check, in order. Once they run out fakeCount answers 0, which a
    // check takes for an empty mailbox and not for a failure.
    std::vector<int32_t> counts;
    std::vector<ULONG> uidNexts;  // what an IMAP dialogue reports with each count; none for POP3
    // Index shared by counts and uidNexts, so entry n of both describes the same check. Tests that
    // refill the vectors must set it back to 0.
    size_t next = 0;
    int beeps = 0;
    int invalidates = 0;
    int posts = 0;
    HWND pane = 0;
};
Recorder rec;

// A negative count in the script is a failed check.
LONG fakeCount(ULONG* uidNext, char* why, size_t whySize) {
    // UIDNEXT is read before the next line moves the index on, which keeps it paired with its
    // count. With uidNexts empty *uidNext is left untouched, and that is how a check looks for
    // POP3. It is also written for a failing reply, as an IMAP scenario below needs.
    if (rec.next < rec.uidNexts.size()) *uidNext = rec.uidNexts[rec.next];
    int32_t c = rec.next < rec.counts.size() ? rec.counts[rec.next++] : 0;
    if (c < 0) std::snprintf(why, whySize, "scripted failure");
    return c;
}
void fakeBeep() { ++rec.beeps; }
void fakeInvalidate(HWND pane) {
    ++rec.invalidates;
    rec.pane = pane;
}
void fakeRequestProgram() { ++rec.posts; }
// The initialiser is positional: the count, the beep, the repaint, then the request to start the
// program.
const MailCheckIo fakeIo = {fakeCount, fakeBeep, fakeInvalidate, fakeRequestProgram};

// Puts the process-wide mail state back to that of a program that has not checked yet. The three
// reaction settings end up off, so a test must switch on what it needs after this call. The check
// interval is not touched.
void resetMailState() {
    rec = Recorder{};
    Settings.mailCount = 0;
    mailPrevCount = 0;
    mailRepeatAlert = 0;
    mailPrevUidNext = 0;
    Settings.iMailBeep = 0;
    Settings.iMailLoop = 0;
    Settings.iMailRun = 0;
    resetMeterStatus(Meter::mail);
}

// One row of the reaction table: the count and the three settings going in, then the calls
// expected from that single check, and last the value mailRepeatAlert must hold afterwards.
struct Check {
    int32_t count;
    bool beepSet, loopSet, runSet;
    int beeps, invalidates, posts;
    int32_t repeatAfter;
};

}  // namespace

TEST(CheckMail, AFailedCheckKeepsTheCountAndTheNextSuccessComparesWithTheLastSuccess) {
    // Count, then what the mail meter and the reactions look like after the check.
    struct Step {
        int32_t reply;  // negative: the check failed
        int32_t shown;
        bool stale;
        int beeps, invalidates, posts;
    };
    // Steps build on each other. With 3, failure, 5 the last check must compare 5 with 3, the last
    // success, and give one alert. With 3, failure, 3 it finds no change, so the single repaint
    // comes from the stale mark going away. In the last scenario nothing has succeeded yet, so the
    // count stays at its initial 0 and the following 0 rings nothing.
    struct Scenario {
        const char* what;
        std::vector<Step> steps;
    } scenarios[] = {
        {"server down, then back with the same count: no alert",
         {{3, 3, false, 1, 1, 1}, {-1, 3, true, 0, 1, 0}, {-1, 3, true, 0, 1, 0}, {3, 3, false, 0, 1, 0}}},
        {"server down, then back with more mail: one alert",
         {{3, 3, false, 1, 1, 1}, {-1, 3, true, 0, 1, 0}, {5, 5, false, 1, 1, 1}}},
        {"server down, then back with less mail: a repaint, no program",
         {{3, 3, false, 1, 1, 1}, {-1, 3, true, 0, 1, 0}, {1, 1, false, 1, 1, 0}}},
        {"failing from the start shows no count", {{-1, 0, true, 0, 1, 0}, {0, 0, false, 0, 1, 0}}},
    };
    for (const auto& s : scenarios) {
        resetMailState();
        Settings.iMailBeep = 1;
        Settings.iMailRun = 1;
        int n = 0;
        for (const auto& st : s.steps) {
            std::string where = std::string(s.what) + ", check " + std::to_string(++n);
            // The script is reduced to one reply and the recorder's counters are cleared, so the
            // expectations hold for this check alone. The mail state itself is kept, because the
            // next step depends on it.
            rec.counts = {st.reply};
            rec.next = 0;
            rec.beeps = rec.invalidates = rec.posts = 0;
            ASSERT_TRUE(checkMailWith(0x99, fakeIo));
            MeterStatus status = meterStatus(Meter::mail);
            EXPECT_EQ(Settings.mailCount.load(), st.shown) << where;
            EXPECT_EQ(status.stale, st.stale) << where;
            // The text fakeCount writes on a failure must arrive in the meter status, and a later
            // success must clear it again.
            EXPECT_EQ(status.reason, st.stale ? "scripted failure" : "") << where;
            EXPECT_EQ(rec.beeps, st.beeps) << where;
            EXPECT_EQ(rec.invalidates, st.invalidates) << where;
            EXPECT_EQ(rec.posts, st.posts) << where;
        }
    }
    resetMailState();
}

TEST(CheckMail, StaleSinceIsTheFirstFailureOfARun) {
    resetMailState();
    // Static, because the clock hook is a plain function pointer: the lambda can convert to one
    // only if it captures nothing, and it can still read a static variable.
    static int64_t now = 1000;
    auto* saved = meterStatusClock;
    meterStatusClock = [] { return now; };
    // With the times below this gives a success at 1000, failures at 1010 and 1020, a success at
    // 1030 and a failure at 1040. The second failure must keep staleSince at 1010, while the one
    // at 1040 starts a new run and reports 1030 as the last success.
    rec.counts = {4, -1, -1, 4, -1};
    for (int64_t t : {1000, 1010, 1020, 1030, 1040}) {
        now = t;
        ASSERT_TRUE(checkMailWith(0x99, fakeIo));
        MeterStatus st = meterStatus(Meter::mail);
        if (t == 1000 || t == 1030) {
            EXPECT_FALSE(st.stale);
            EXPECT_EQ(st.lastSuccess, t);
        } else {
            EXPECT_TRUE(st.stale);
            EXPECT_EQ(st.staleSince, t == 1040 ? 1040 : 1010) << t;
            EXPECT_EQ(st.lastSuccess, t == 1040 ? 1030 : 1000) << t;
        }
    }
    // The hook is process-wide; without this, later tests would go on reading the frozen time.
    meterStatusClock = saved;
    resetMailState();
}

// In the armed repeat scenario, 3 with the loop set beeps, repaints and arms the flag. The same 3
// then beeps again without a repaint, and 0 beeps for the change and disarms, so a second 0 is
// silent. Switching the loop off while armed still gives one more beep, because the flag from the
// check before is acted on before it is cleared.
TEST(CheckMail, ReactionTable) {
    struct Scenario {
        const char* what;
        std::vector<Check> checks;
    } scenarios[] = {
        {"first check with an empty mailbox", {{0, 1, 1, 1, 0, 0, 0, 0}}},
        {"0 to 3 with beep and run, no repeat", {{3, 1, 0, 1, 1, 1, 1, 0}, {3, 1, 0, 1, 0, 0, 0, 0}}},
        {"3 to 2: beep and repaint, no program", {{3, 1, 0, 1, 1, 1, 1, 0}, {2, 1, 0, 1, 1, 1, 0, 0}}},
        {"repeat armed until the mailbox is empty",
         {{3, 1, 1, 1, 1, 1, 1, 1},
          {3, 1, 1, 1, 1, 0, 0, 1},
          {3, 1, 1, 1, 1, 0, 0, 1},
          {0, 1, 1, 1, 1, 1, 0, 0},
          {0, 1, 1, 1, 0, 0, 0, 0}}},
        {"repeat without the change beep starts at the next check",
         {{3, 0, 1, 0, 0, 1, 0, 1}, {3, 0, 1, 0, 1, 0, 0, 1}}},
        {"an emptied mailbox between two rises starts the program again",
         {{3, 1, 0, 1, 1, 1, 1, 0}, {0, 1, 0, 1, 1, 1, 0, 0}, {3, 1, 0, 1, 1, 1, 1, 0}}},
        {"repeat switched off while armed beeps once more, then stops",
         {{3, 1, 1, 0, 1, 1, 0, 1}, {3, 1, 0, 0, 1, 0, 0, 0}, {3, 1, 0, 0, 0, 0, 0, 0}}},
        {"a fall to a non-zero count arms the repeat",
         {{5, 0, 1, 0, 0, 1, 0, 1}, {2, 0, 1, 0, 1, 1, 0, 1}, {2, 0, 1, 0, 1, 0, 0, 1}}},
        {"a change without the beep setting still repaints", {{4, 0, 0, 0, 0, 1, 0, 0}}},
        {"the program starts only on a rise with run set",
         {{3, 0, 0, 0, 0, 1, 0, 0}, {5, 0, 0, 1, 0, 1, 1, 0}, {1, 0, 0, 1, 0, 1, 0, 0}}},
    };
    // A recognisable handle, so the comparison below shows that the pane given to the check is the
    // one passed to the repaint.
    const HWND pane = 0x1234;
    for (const auto& s : scenarios) {
        resetMailState();
        int step = 0;
        for (const auto& c : s.checks) {
            ++step;
            rec.counts = {c.count};
            rec.next = 0;
            rec.beeps = rec.invalidates = rec.posts = 0;
            Settings.iMailBeep = c.beepSet;
            Settings.iMailLoop = c.loopSet;
            Settings.iMailRun = c.runSet;
            ASSERT_TRUE(checkMailWith(pane, fakeIo));
            std::string where = std::string(s.what) + ", check " + std::to_string(step);
            EXPECT_EQ(rec.beeps, c.beeps) << where;
            EXPECT_EQ(rec.invalidates, c.invalidates) << where;
            EXPECT_EQ(rec.posts, c.posts) << where;
            EXPECT_EQ(mailRepeatAlert.load(), c.repeatAfter) << where;
            EXPECT_EQ(Settings.mailCount.load(), c.count) << where;
            EXPECT_EQ(mailPrevCount.load(), c.count) << where;
            // The recorder learns the pane from a repaint alone. Before the first one in a
            // scenario it still holds 0, so a check without a repaint has nothing to compare.
            if (c.invalidates) {
                EXPECT_EQ(rec.pane, pane) << where;
            }
        }
    }
    resetMailState();
}

// With IMAP a beep needs a UIDNEXT that rose and mail left unseen. From 2 unseen at UIDNEXT 10 to
// 2 unseen at 11 the count is equal, yet it rings and starts the program, without a repaint. From
// 0 at 10 to 0 at 11 nothing happens, since the new message was already read. A fall from 2 to 1
// at an unchanged 10 just repaints.
TEST(CheckMail, ImapRingsForNewMailOnlyAndAFailureKeepsTheCount) {
    // Each check: unseen count (negative: the dialogue failed), UIDNEXT, then what it did.
    struct ImapCheck {
        int32_t unseen;
        ULONG uidNext;
        int beeps, invalidates, posts;
        int32_t shown, repeatAfter;
    };
    struct Scenario {
        const char* what;
        bool loop;
        std::vector<ImapCheck> checks;
    } scenarios[] = {
        {"first check finds mail unseen", false, {{2, 10, 1, 1, 1, 2, 0}}},
        {"first check finds everything read", false, {{0, 10, 0, 0, 0, 0, 0}}},
        {"a message read elsewhere rings nothing",
         false,
         {{2, 10, 1, 1, 1, 2, 0}, {1, 10, 0, 1, 0, 1, 0}, {0, 10, 0, 1, 0, 0, 0}}},
        {"a new message rings even when another was read meanwhile",
         false,
         {{2, 10, 1, 1, 1, 2, 0}, {2, 11, 1, 0, 1, 2, 0}, {3, 12, 1, 1, 1, 3, 0}}},
        {"a message that arrived already read rings nothing", false, {{0, 10, 0, 0, 0, 0, 0}, {0, 11, 0, 0, 0, 0, 0}}},
        // The failure and the success after it repaint: the mark of a stale count comes and goes.
        {"a failed check keeps the count and rings nothing",
         false,
         {{3, 10, 1, 1, 1, 3, 0}, {-3, 0, 0, 1, 0, 3, 0}, {3, 10, 0, 1, 0, 3, 0}}},
        {"the repeat runs until everything is read",
         true,
         {{1, 5, 1, 1, 1, 1, 1}, {1, 5, 1, 0, 0, 1, 1}, {0, 5, 1, 1, 0, 0, 0}, {0, 5, 0, 0, 0, 0, 0}}},
    };
    for (const auto& s : scenarios) {
        resetMailState();
        Settings.mailCount = 0;
        int step = 0;
        for (const auto& c : s.checks) {
            ++step;
            rec.counts = {c.unseen};
            // A failing row reports UIDNEXT 0 along with its negative count. That 0 must not be
            // remembered: if it were, the unchanged 10 of the following success would look like
            // new mail and ring.
            rec.uidNexts = {c.uidNext};
            rec.next = 0;
            rec.beeps = rec.invalidates = rec.posts = 0;
            Settings.iMailBeep = 1;
            Settings.iMailLoop = s.loop;
            Settings.iMailRun = 1;
            ASSERT_TRUE(checkMailWith(0x99, fakeIo));
            std::string where = std::string(s.what) + ", check " + std::to_string(step);
            EXPECT_EQ(rec.beeps, c.beeps) << where;
            EXPECT_EQ(rec.invalidates, c.invalidates) << where;
            EXPECT_EQ(rec.posts, c.posts) << where;
            EXPECT_EQ(Settings.mailCount.load(), c.shown) << where;
            EXPECT_EQ(mailRepeatAlert.load(), c.repeatAfter) << where;
        }
    }
    resetMailState();
}

namespace {
// A count that waits until the test lets it go, so a check can be held open.
std::mutex gateLock;
std::condition_variable gateCv;
// Guarded by gateLock, and the predicate of the wait in heldCount. Once open it stays open, so
// later checks pass straight through.
bool gateOpen = false;
std::atomic<int> heldChecks{0};
std::atomic<int> finishedChecks{0};

// Counts itself before blocking, so a test can tell that a check has reached its exchange and is
// being held there. Once released it reports 6 messages.
LONG heldCount(ULONG*, char*, size_t) {
    ++heldChecks;
    std::unique_lock<std::mutex> g(gateLock);
    gateCv.wait(g, [] { return gateOpen; });
    return 6;
}
// Sits in the repaint slot and so marks the moment a check reports a changed count. It does not
// count checks whose result changes nothing.
void countFinished(HWND) { ++finishedChecks; }
void ignoreBeep() {}
void ignoreRequest() {}
const MailCheckIo heldIo = {heldCount, ignoreBeep, countFinished, ignoreRequest};

// Gives up after 1000 tries 10 ms apart, about ten seconds, so a check that hangs fails the test
// instead of blocking it.
bool waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
}  // namespace

TEST(RequestMailCheck, RunsOffTheCallingThreadAndFoldsRequestsIntoTheRunningCheck) {
    resetMailState();
    gateOpen = false;
    heldChecks = 0;
    finishedChecks = 0;
    ASSERT_TRUE(requestMailCheckWith(7, heldIo)) << "returns while the check waits for its server";
    // From here on the worker is known to sit inside the exchange, which makes the two refusals
    // below certain and not a matter of timing.
    ASSERT_TRUE(waitUntil([] { return heldChecks.load() == 1; }));
    EXPECT_FALSE(requestMailCheckWith(7, heldIo)) << "a second request is folded into the running check";
    EXPECT_FALSE(checkMailWith(7, heldIo)) << "the periodic check is folded into it too";
    {
        // The flag changes under the lock so that the waiter cannot test it, miss the notification
        // and then sleep for good.
        std::lock_guard<std::mutex> g(gateLock);
        gateOpen = true;
    }
    gateCv.notify_all();
    // The repaint is called from within the check, so seeing it does not yet mean the check has
    // let go. That is why the next check is tried repeatedly below.
    ASSERT_TRUE(waitUntil([] { return finishedChecks.load() == 1; }));
    EXPECT_EQ(Settings.mailCount.load(), 6);
    EXPECT_EQ(heldChecks.load(), 1) << "the folded requests ran no exchange of their own";
    // Once the check is over a new one may start.
    ASSERT_TRUE(waitUntil([] { return checkMailWith(7, heldIo) == TRUE; }));
    // Exactly 2, however many attempts the loop above needed: a refused attempt returns before it
    // calls the count.
    EXPECT_EQ(heldChecks.load(), 2);
    resetMailState();
}

// Settings below 10 give 10 and those above 999 give 999. The -5 case matters because the result
// is unsigned: converted before it is limited, it would become a huge number and end at 999.
TEST(MailInterval, KeptWithinItsRange) {
    struct Case {
        int32_t setting;
        ULONG seconds;
    } cases[] = {{30, 30}, {10, 10}, {999, 999}, {0, 10}, {-5, 10}, {1000, 999}, {0x7FFFFFFF, 999}};
    for (const auto& c : cases) {
        Settings.iMailInterval = c.setting;
        EXPECT_EQ(mailIntervalSeconds(), c.seconds) << c.setting;
    }
    Settings.iMailInterval = 30;
}

// ---- the platform's reactions on the window core's null driver -----------------------------------

namespace {
MRESULT quietProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

struct PlatformMail : ::testing::Test {
    HAB testHab = 0;
    HMQ hmq = 0;
    HWND frame = 0;
    void SetUp() override {
        testHab = WinInitialize(0);
        hmq = WinCreateMsgQueue(testHab, 0);
        ASSERT_NE(hmq, 0u);
        ASSERT_TRUE(WinRegisterClass(testHab, "NetTestFrame", quietProc, 0, 0));
        frame = WinCreateWindow(HWND_DESKTOP, "NetTestFrame", "", 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr, nullptr);
        ASSERT_NE(frame, 0u);
        // The run requests are looked for on this window. TearDown clears the global before
        // destroying the window, so it does not go on naming a handle that is gone.
        MainFrame = frame;
        resetMailState();
        pm::nullTakeBeeps();
    }
    void TearDown() override {
        MainFrame = 0;
        WinDestroyWindow(frame);
        WinDestroyMsgQueue(hmq);
        WinTerminate(testHab);
        resetMailState();
    }
    // Every UM_RUNPROGRAM waiting in our queue, as (mp1, mp2).
    std::vector<std::pair<MPARAM, MPARAM>> takeRunRequests() {
        std::vector<std::pair<MPARAM, MPARAM>> out;
        QMSG q;
        // Takes the messages off the queue without dispatching them, so the window procedure does
        // not see them. Other messages are dropped, and a second call returns just what was posted
        // since.
        while (WinPeekMsg(testHab, &q, 0, 0, 0, PM_REMOVE)) {
            if (q.msg == UM_RUNPROGRAM && q.hwnd == frame) out.emplace_back(q.mp1, q.mp2);
        }
        return out;
    }
};
}  // namespace

TEST_F(PlatformMail, NewMailBeepsAndAsksTheWindowThreadToStartTheLiveProgram) {
    Pop3TestServer server([](Pop3TestServer::Link& l) {
        l.send("+OK\r\n");
        l.answer("+OK\r\n");
        l.answer("+OK\r\n");
        l.answer("+OK 3 3000\r\n");
    });
    Settings.cMailServ = "127.0.0.1";
    Settings.cMailPort = server.port().c_str();
    Settings.cMailUser = "joe";
    Settings.cMailPass = "secret";
    Settings.iMailBeep = 1;
    Settings.iMailRun = 1;
    ASSERT_TRUE(checkMail(frame));
    server.finish();
    EXPECT_EQ(Settings.mailCount.load(), 3);
    EXPECT_EQ(pm::nullTakeBeeps(), (std::vector<std::pair<ULONG, ULONG>>{{3150, 1}}));
    auto requests = takeRunRequests();
    ASSERT_EQ(requests.size(), 1u);
    // The request carries the address of the setting itself, not of a copy, so the receiver sees
    // the program as it is set when it handles the message.
    EXPECT_EQ(PVOIDFROMMP(requests[0].first), static_cast<void*>(&Settings.cMailRun));
    EXPECT_EQ(requests[0].second, MPVOID) << "no parameters";
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"USER joe\r\n", "PASS secret\r\n", "STAT\r\n"}));
}

TEST_F(PlatformMail, AServerStoppedAndStartedAgainRaisesNoAlert) {
    Settings.cMailServ = "127.0.0.1";
    Settings.cMailUser = "joe";
    Settings.cMailPass = "secret";
    Settings.iMailBeep = 1;
    Settings.iMailRun = 1;
    // The count is captured by value because the returned script runs after this call has ended.
    auto serve = [](int count) {
        return [count](Pop3TestServer::Link& l) {
            l.send("+OK\r\n");
            l.answer("+OK\r\n");
            l.answer("+OK\r\n");
            l.answer("+OK " + std::to_string(count) + " 3000\r\n");
        };
    };
    // Declared outside the block so that the number outlives the server: the second check must
    // dial the same port once nobody listens there.
    std::string port;
    {
        Pop3TestServer server(serve(10000));
        port = server.port();
        Settings.cMailPort = port.c_str();
        ASSERT_TRUE(checkMail(frame));
        server.finish();
    }
    EXPECT_EQ(Settings.mailCount.load(), 10000);
    // Taking the beep and the request of the first check here lets the empty results further down
    // stand for the later checks alone.
    EXPECT_EQ(pm::nullTakeBeeps().size(), 1u);
    EXPECT_EQ(takeRunRequests().size(), 1u);

    // The server is gone: the port refuses.
    ASSERT_TRUE(checkMail(frame));
    MeterStatus down = meterStatus(Meter::mail);
    EXPECT_TRUE(down.stale);
    EXPECT_NE(down.reason.find("no connection"), std::string::npos) << down.reason;
    EXPECT_EQ(Settings.mailCount.load(), 10000) << "the last known count stays";
    EXPECT_TRUE(pm::nullTakeBeeps().empty());
    EXPECT_TRUE(takeRunRequests().empty());

    // Back, with the same mailbox.
    Pop3TestServer again(serve(10000));
    Settings.cMailPort = again.port().c_str();
    ASSERT_TRUE(checkMail(frame));
    again.finish();
    EXPECT_FALSE(meterStatus(Meter::mail).stale);
    EXPECT_EQ(Settings.mailCount.load(), 10000);
    EXPECT_TRUE(pm::nullTakeBeeps().empty()) << "nothing arrived";
    EXPECT_TRUE(takeRunRequests().empty());
}

// The reason joins the client's own words with the server's reply. The control byte 0x01 comes out
// as a question mark, and the line end is dropped.
TEST_F(PlatformMail, ARefusedLoginSaysWhyInPrintableText) {
    Pop3TestServer server([](Pop3TestServer::Link& l) {
        l.send("+OK\r\n");
        l.answer("+OK\r\n");
        l.answer("-ERR [AUTH] bad\x01 password\r\n");
    });
    Settings.cMailServ = "127.0.0.1";
    Settings.cMailPort = server.port().c_str();
    Settings.cMailUser = "joe";
    Settings.cMailPass = "wrong";
    ASSERT_TRUE(checkMail(frame));
    server.finish();
    MeterStatus st = meterStatus(Meter::mail);
    EXPECT_TRUE(st.stale);
    EXPECT_EQ(st.reason, "the server refused the login: -ERR [AUTH] bad? password");
}
