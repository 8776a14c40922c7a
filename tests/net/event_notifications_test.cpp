// The notifications the mail and connectivity monitors send: when, how many, with what, and that
// they reach a real notification service (dunst on a private session bus).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/meter_status.h"
#include "core/settings.h"
#include "net/connectivity_monitor.h"
#include "net/echo_probe.h"
#include "net/mail_monitor.h"
#include "net/site_watch.h"
#include "pm/shl/notifications.h"
#include "tests/session_bus.h"

namespace {

// ---- mail -----------------------------------------------------------------------------------

LONG nextCount = 0;
ULONG nextUidNext = 0;  // 0: a POP3 count
std::vector<int32_t> mailNotes;
LONG fakeCount(ULONG* uidNext, char* why, size_t whySize) {
    *uidNext = nextUidNext;
    if (nextCount < 0) std::snprintf(why, whySize, "connection refused");
    return nextCount;
}
void nothing() {}
void nothingFor(HWND) {}
void recordMail(int32_t n) { mailNotes.push_back(n); }

void resetMail() {
    mailNotes.clear();
    Settings.mailCount = 0;
    mailPrevCount = 0;
    mailPrevUidNext = 0;
    nextUidNext = 0;
    mailRepeatAlert = 0;
    Settings.iMailBeep = 0;
    Settings.iMailLoop = 0;
    Settings.iMailRun = 0;
    Settings.iMailNotify = 1;
    resetMeterStatus(Meter::mail);
}

TEST(MailNotification, TellsOfEveryRiseOfTheCountByHowMuchItRose) {
    resetMail();
    const MailCheckIo io = {fakeCount, nothing, nothingFor, nothing, recordMail};
    struct Step {
        LONG count;
        bool notify;
        std::vector<int32_t> after;
    };
    const Step steps[] = {
        {3, true, {3}},         // the first check finds three
        {3, true, {3}},         // no change
        {-1, true, {3}},        // a failed check is no news
        {5, true, {3, 2}},      // compared with the last success: two new
        {1, true, {3, 2}},      // fewer: read elsewhere
        {2, false, {3, 2}},     // switched off on the Mail page
        {4, true, {3, 2, 2}},
    };
    for (const Step& s : steps) {
        Settings.iMailNotify = s.notify ? 1 : 0;
        nextCount = s.count;
        checkMailWith(0, io);
        EXPECT_EQ(mailNotes, s.after) << "after a check of " << s.count;
    }
}

TEST(MailNotification, OverImapTellsOfTheMessagesThatArrivedWhileUnseen) {
    resetMail();
    const MailCheckIo io = {fakeCount, nothing, nothingFor, nothing, recordMail};
    struct Step {
        LONG unseen;
        ULONG uidNext;
        std::vector<int32_t> after;
    };
    const Step steps[] = {
        {2, 10, {2}},      // the first check: the unseen ones
        {1, 10, {2}},      // one read elsewhere: nothing arrived
        {3, 12, {2, 2}},   // two arrived
        {0, 13, {2, 2}},   // one arrived and everything is read: no news
    };
    for (const Step& s : steps) {
        nextCount = s.unseen;
        nextUidNext = s.uidNext;
        checkMailWith(0, io);
        EXPECT_EQ(mailNotes, s.after) << "after " << s.unseen << " unseen, next UID " << s.uidNext;
    }
}

// ---- connectivity -------------------------------------------------------------------------

std::string siteList;
std::vector<std::pair<std::string, LONG>> answers;  // what the next pings answer, per site
std::vector<std::string> connNotes;
char* copySites() { return strdup(siteList.c_str()); }
void releaseSites(char* s) { std::free(s); }
LONG fakePing(PCSZ host, LONG, LONG) {
    for (auto& [site, answer] : answers)
        if (site == host) return answer;
    return 0;
}
void noBeep(ULONG, ULONG) {}
bool noSleep(ULONG) { return false; }
void noRun(PCSZ, const PCSZ*) {}
void recordSite(PCSZ site, bool answers) { connNotes.push_back(std::string(answers ? "found " : "lost ") + site); }

TEST(SiteNotification, OneWhenASiteIsLostAndOneWhenItAnswersAgain) {
    Settings.iConnBeep = 0;
    Settings.iConnRunProg = 0;
    Settings.iConnInterval = 1;
    siteWatchReset();
    const ConnectivityIo io = {copySites, releaseSites, fakePing, noBeep, noSleep, noRun, recordSite};
    ConnectivityState state;
    siteList = "a.example\nb.example\n";
    struct Cycle {
        LONG a, b;
        bool notify;
        std::vector<std::string> notes;  // this cycle's
    };
    const Cycle cycles[] = {
        {1, 0, true, {"lost b.example"}},                    // never answered since the start
        {1, 0, true, {}},                                    // still lost: told once
        {0, 1, true, {"lost a.example", "found b.example"}},
        {0, ECHO_NO_SOCKET, true, {}},                       // nothing could be asked of b
        {1, 0, false, {}},                                   // switched off: neither found nor lost
        {1, 0, true, {"lost b.example"}},                    // on again, b is still down
    };
    for (size_t i = 0; i < std::size(cycles); ++i) {
        const Cycle& c = cycles[i];
        Settings.iConnNotify = c.notify ? 1 : 0;
        answers = {{"a.example", c.a}, {"b.example", c.b}};
        connNotes.clear();
        connectivityCycle(state, io);
        EXPECT_EQ(connNotes, c.notes) << "cycle " << i;
    }
    // A site taken off the list is forgotten: listed again and answering, it is no news.
    siteList = "a.example\n";
    connectivityCycle(state, io);
    siteList = "a.example\nb.example\n";
    answers = {{"a.example", 1}, {"b.example", 1}};
    connNotes.clear();
    connectivityCycle(state, io);
    EXPECT_EQ(connNotes, std::vector<std::string>{});
    releaseSites(state.sites);
}

// ---- the real service -----------------------------------------------------------------------

TEST(EventNotifications, NewMailAndASiteLostAndFoundReachTheNotificationService) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "dunst needs a display: run the tests through scripts/test";
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    ASSERT_TRUE(bus.startService());
    bus.watch();

    resetMail();
    Settings.cMailServ = "pop.example.org";
    const MailCheckIo mailIo = {fakeCount, nothing, nothingFor, nothing, mailCheckPlatform.notify};
    nextCount = 4;
    checkMailWith(0, mailIo);

    Settings.iConnNotify = 1;
    siteWatchReset();
    const ConnectivityIo connIo = {copySites, releaseSites, fakePing, noBeep, noSleep, noRun, connectivityPlatform.notify};
    ConnectivityState state;
    siteList = "host.example\n";
    answers = {{"host.example", 0}};
    connectivityCycle(state, connIo);
    answers = {{"host.example", 1}};
    connectivityCycle(state, connIo);
    releaseSites(state.sites);

    EXPECT_EQ(pm::waitForNotificationsSent(10000), 3u);
    // The mail's and the site's: the site's second took the place of its first.
    int up = -1;
    for (int i = 0; i < 200 && (up = bus.displayed()) != 2; ++i) PrivateSessionBus::pauseMs(25);
    EXPECT_EQ(up, 2);
    std::string log = bus.watched();
    for (const char* text : {"string \"4 new messages\"", "string \"pop.example.org\"", "string \"host.example\"",
                             "string \"Does not answer: connectivity lost\"", "string \"Answers again\""})
        EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
}

}  // namespace
