// The mail monitor on an IMAP mailbox of a real Dovecot: what rings, and the count pushed by IDLE.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/globals.h"
#include "core/settings.h"
#include "dovecot_server.h"
#include "net/mail_monitor.h"
#include "net/mail_push.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/tcpip/tcpip.h"
#include "pm/win/win.h"

namespace {

// Polls every 10 ms until the deadline, then tests the condition once more, so a change that lands
// during the last sleep still counts as a success.
bool waitUntil(const std::function<bool()>& condition, int seconds = 20) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

struct ImapMail : ::testing::Test {
    dovecot::Server server;
    HAB testHab = 0;
    HMQ hmq = 0;
    void SetUp() override {
        START_DOVECOT(server);
        testHab = WinInitialize(0);
        hmq = WinCreateMsgQueue(testHab, 0);
        tcpipSetTrustFile(server.trustFile().c_str());
        Settings.iMailProtocol = MAIL_PROTOCOL_IMAP;
        Settings.cMailServ = "127.0.0.1";
        Settings.cMailPort = server.imapPort().c_str();  // STARTTLS
        Settings.cMailUser = "joe";
        Settings.cMailPass = "secret";
        Settings.iMailBeep = 1;
        Settings.iMailRun = 0;
        Settings.iMailLoop = 0;
        Settings.mailCount = 0;
        // The previous count and UIDNEXT are process-wide and outlive a test. Left alone, the
        // first check here would compare against another test's mailbox, and mail already waiting
        // might not ring.
        mailPrevCount = 0;
        mailPrevUidNext = 0;
        // Taking the beeps also empties the record, so what an earlier test rang is not counted
        // here.
        pm::nullTakeBeeps();
    }
    void TearDown() override {
        if (hmq) WinDestroyMsgQueue(hmq);
        if (testHab) WinTerminate(testHab);
    }
};

}  // namespace

TEST_F(ImapMail, NewMailRingsAndMailReadElsewhereDoesNot) {
    ASSERT_TRUE(server.deliver("first"));
    ASSERT_TRUE(checkMail(0));
    EXPECT_EQ(Settings.mailCount.load(), 1);
    EXPECT_EQ(pm::nullTakeBeeps().size(), 1u) << "mail waiting at the first check is new";
    EXPECT_EQ(mailPasswordInClear.load(), 0) << "STARTTLS ran";

    ASSERT_TRUE(server.markSeen(1));
    ASSERT_TRUE(checkMail(0));
    EXPECT_EQ(Settings.mailCount.load(), 0);
    EXPECT_TRUE(pm::nullTakeBeeps().empty()) << "read elsewhere: nothing rings";

    // Two deliveries between checks make one alert: message 1 is already read, so the unseen count
    // goes from 0 to 2 while a single beep is expected.
    ASSERT_TRUE(server.deliver("second"));
    ASSERT_TRUE(server.deliver("third"));
    ASSERT_TRUE(checkMail(0));
    EXPECT_EQ(Settings.mailCount.load(), server.mailboxValue("unseen"));
    EXPECT_EQ(pm::nullTakeBeeps().size(), 1u);
}

TEST_F(ImapMail, AFailedCheckKeepsTheLastCount) {
    ASSERT_TRUE(server.deliver("one"));
    ASSERT_TRUE(checkMail(0));
    ASSERT_EQ(Settings.mailCount.load(), 1);
    pm::nullTakeBeeps();
    // A refused login still counts as a check that ran, so checkMail returns true. The failure
    // shows in what stays unchanged: the count of 1 and the silent beeper.
    Settings.cMailPass = "wrong";
    ASSERT_TRUE(checkMail(0));
    EXPECT_EQ(Settings.mailCount.load(), 1);
    EXPECT_TRUE(pm::nullTakeBeeps().empty());
}

TEST_F(ImapMail, TheServerPushesADeliveryIntoThePaneWithoutWaitingForTheInterval) {
    // The interval is far longer than the test: only the push can bring the new count.
    Settings.iMailInterval = 999;
    Settings.iMailEnabled = 1;
    monitorsRunning = 1;
    // The monitor thread runs until the process ends, as it does in the program.
    std::thread(mailMonitor, HWND(0)).detach();
    // The delivery has to wait until the push is active. Mail delivered earlier could be found by
    // the monitor's first check, and the test would then prove nothing about the push.
    ASSERT_TRUE(waitUntil([] { return mailPushActive.load() == 1; })) << server.log();
    ASSERT_TRUE(server.deliver("pushed"));
    EXPECT_TRUE(waitUntil([] { return Settings.mailCount.load() == 1; })) << "the delivery reached the count";
    ASSERT_TRUE(server.markSeen(1));
    EXPECT_TRUE(waitUntil([] { return Settings.mailCount.load() == 0; })) << "so did the message read elsewhere";
    // The beeps are taken once, after both changes, so the single one covers the rise to 1 and the
    // fall back to 0.
    EXPECT_EQ(pm::nullTakeBeeps().size(), 1u) << "only the delivery rang";
    // Switching the account off ends the idling connection; the monitor no longer counts on it.
    Settings.iMailEnabled = 0;
    EXPECT_TRUE(waitUntil([] { return mailPushActive.load() == 0; }));
}
