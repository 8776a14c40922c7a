// Notifications delivered to a real notification service (dunst) on a private session bus.
#include "pm/shl/notifications.h"

#include <gtest/gtest.h>

#include "tests/session_bus.h"

namespace {

bool haveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// Polls until the service has n notifications up; the last count seen.
int waitForDisplayed(const PrivateSessionBus& bus, int n) {
    int seen = -1;
    for (int i = 0; i < 200 && (seen = bus.displayed()) != n; ++i) PrivateSessionBus::pauseMs(25);
    return seen;
}

TEST(Notifications, ReachTheServiceAndOnesOfOneTagReplaceEachOther) {
    if (!haveDisplay()) GTEST_SKIP() << "dunst needs a display: run the tests through scripts/test";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    ASSERT_TRUE(bus.startService());
    bus.watch();
    pm::postNotification({"2 new messages", "mail.example.org", "mail"});
    pm::postNotification({"host.example", "Does not answer: connectivity lost", "site:host.example"});
    pm::postNotification({"host.example", "Answers again", "site:host.example"});
    pm::postNotification({"other.example", "Does not answer: connectivity lost", "site:other.example"});
    EXPECT_EQ(pm::waitForNotificationsSent(10000), 4u);
    // The site's second notification took the place of its first: three up, not four.
    EXPECT_EQ(waitForDisplayed(bus, 3), 3);
    std::string log = bus.watched();
    for (const char* text : {"\"2 new messages\"", "\"mail.example.org\"", "\"Answers again\"", "\"Tarvex Monitor\"",
                             "\"desktop-entry\""})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

TEST(Notifications, PostingNeverWaitsForTheServiceAndAMissingBusIsTriedAgain) {
    if (!haveDisplay()) GTEST_SKIP() << "dunst needs a display: run the tests through scripts/test";
    // No bus at all: nothing is delivered, and nothing fails.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvex-bus", 1);
    pm::postNotification({"lost", "", ""});
    EXPECT_EQ(pm::waitForNotificationsSent(10000), 0u);

    // Then a bus with a service that holds still: posting returns at once and the notification
    // waits for the service, not the poster.
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    ASSERT_TRUE(bus.startService());
    bus.freezeService(true);
    pm::postNotification({"3 new messages", "mail.example.org", "mail"});
    EXPECT_EQ(pm::waitForNotificationsSent(300), 0u) << "delivered to a service that cannot answer";
    bus.freezeService(false);
    EXPECT_EQ(pm::waitForNotificationsSent(10000), 1u);
    EXPECT_EQ(waitForDisplayed(bus, 1), 1);
}

}  // namespace
