#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/globals.h"
#include "app/settings.h"
#include "net/mail_monitor.h"
#include "pm/null_driver.h"
#include "pm/win.h"
#include "pop3_server.h"
#include "ui/run_program.h"

namespace {

// Records what the checks did.
struct Recorder {
    std::vector<int32_t> counts;
    size_t next = 0;
    int beeps = 0;
    int invalidates = 0;
    int posts = 0;
    HWND pane = 0;
};
Recorder rec;

LONG fakeCount() { return rec.next < rec.counts.size() ? rec.counts[rec.next++] : 0; }
void fakeBeep() { ++rec.beeps; }
void fakeInvalidate(HWND pane) {
    ++rec.invalidates;
    rec.pane = pane;
}
void fakeRequestProgram() { ++rec.posts; }
const MailCheckIo fakeIo = {fakeCount, fakeBeep, fakeInvalidate, fakeRequestProgram};

void resetMailState() {
    rec = Recorder{};
    Settings.mailCount = 0;
    mailPrevCount = 0;
    mailRepeatAlert = 0;
    Settings.iMailBeep = 0;
    Settings.iMailLoop = 0;
    Settings.iMailRun = 0;
}

struct Check {
    int32_t count;
    bool beepSet, loopSet, runSet;
    int beeps, invalidates, posts;
    int32_t repeatAfter;
};

}  // namespace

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
        {"a failed check between two successes starts the program again",
         {{3, 1, 0, 1, 1, 1, 1, 0}, {0, 1, 0, 1, 1, 1, 0, 0}, {3, 1, 0, 1, 1, 1, 1, 0}}},
        {"repeat switched off while armed beeps once more, then stops",
         {{3, 1, 1, 0, 1, 1, 0, 1}, {3, 1, 0, 0, 1, 0, 0, 0}, {3, 1, 0, 0, 0, 0, 0, 0}}},
        {"a fall to a non-zero count arms the repeat",
         {{5, 0, 1, 0, 0, 1, 0, 1}, {2, 0, 1, 0, 1, 1, 0, 1}, {2, 0, 1, 0, 1, 0, 0, 1}}},
        {"a change without the beep setting still repaints", {{4, 0, 0, 0, 0, 1, 0, 0}}},
        {"the program starts only on a rise with run set",
         {{3, 0, 0, 0, 0, 1, 0, 0}, {5, 0, 0, 1, 0, 1, 1, 0}, {1, 0, 0, 1, 0, 1, 0, 0}}},
    };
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
            if (c.invalidates) {
                EXPECT_EQ(rec.pane, pane) << where;
            }
        }
    }
    resetMailState();
}

namespace {
// A count that waits until the test lets it go, so a check can be held open.
std::mutex gateLock;
std::condition_variable gateCv;
bool gateOpen = false;
std::atomic<int> heldChecks{0};
std::atomic<int> finishedChecks{0};

LONG heldCount() {
    ++heldChecks;
    std::unique_lock<std::mutex> g(gateLock);
    gateCv.wait(g, [] { return gateOpen; });
    return 6;
}
void countFinished(HWND) { ++finishedChecks; }
void ignoreBeep() {}
void ignoreRequest() {}
const MailCheckIo heldIo = {heldCount, ignoreBeep, countFinished, ignoreRequest};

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
    ASSERT_TRUE(waitUntil([] { return heldChecks.load() == 1; }));
    EXPECT_FALSE(requestMailCheckWith(7, heldIo)) << "a second request is folded into the running check";
    EXPECT_FALSE(checkMailWith(7, heldIo)) << "the periodic check is folded into it too";
    {
        std::lock_guard<std::mutex> g(gateLock);
        gateOpen = true;
    }
    gateCv.notify_all();
    ASSERT_TRUE(waitUntil([] { return finishedChecks.load() == 1; }));
    EXPECT_EQ(Settings.mailCount.load(), 6);
    EXPECT_EQ(heldChecks.load(), 1) << "the folded requests ran no exchange of their own";
    // Once the check is over a new one may start.
    ASSERT_TRUE(waitUntil([] { return checkMailWith(7, heldIo) == TRUE; }));
    EXPECT_EQ(heldChecks.load(), 2);
    resetMailState();
}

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
    EXPECT_EQ(PVOIDFROMMP(requests[0].first), static_cast<void*>(&Settings.cMailRun));
    EXPECT_EQ(requests[0].second, MPVOID) << "no parameters";
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"USER joe\r\n", "PASS secret\r\n", "STAT\r\n"}));
}

TEST_F(PlatformMail, AFailedCheckIsAFallToZero) {
    mailPrevCount = 2;
    Settings.mailCount = 2;
    Settings.cMailServ = "127.0.0.1";
    Settings.cMailPort = "0";
    Settings.iMailBeep = 1;
    Settings.iMailRun = 1;
    ASSERT_TRUE(checkMail(frame));
    EXPECT_EQ(Settings.mailCount.load(), 0);
    EXPECT_EQ(mailPrevCount.load(), 0);
    EXPECT_EQ(pm::nullTakeBeeps().size(), 1u);
    EXPECT_TRUE(takeRunRequests().empty());
}
