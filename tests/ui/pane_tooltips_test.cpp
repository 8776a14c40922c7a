/*
 * Checks the text that paneToolTip builds for the mail, traffic, CPU and memory panes. Each test
 * puts known values into the global Settings, the meter status or the site watch, asks for the
 * tip, and looks for fragments of it, printing the whole tip when one is missing. That state
 * outlives a test, so tests start from a reset or from values they set themselves, and put values
 * back at the end.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ids.h"
#include "core/meter_status.h"
#include "core/settings.h"
#include "net/mail_monitor.h"
#include "net/site_watch.h"
#include "ui/meter_painting.h"
#include "ui/pane_tooltips.h"

namespace {
bool holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
}  // namespace

TEST(PaneToolTips, MailTellsTheCountTheServerAndWhyChecksFail) {
    // Without this reset a reading reported by an earlier test could stand where "Not checked yet"
    // is expected.
    resetMeterStatus(Meter::mail);
    Settings.cMailServ = "mail.example.net";
    std::string tip = paneToolTip(ID_MAIL_PANE);
    EXPECT_TRUE(holds(tip, "mail.example.net")) << tip;
    EXPECT_TRUE(holds(tip, "Not checked yet")) << tip;

    Settings.mailCount = 10000;
    reportReadingOk(Meter::mail);
    tip = paneToolTip(ID_MAIL_PANE);
    EXPECT_TRUE(holds(tip, "10,000 messages waiting at mail.example.net")) << tip;
    EXPECT_TRUE(holds(tip, "Last checked at ")) << tip;

    // A failure must not wipe the last good figure: the 10,000 stays in the tip, marked as coming
    // from the last good check, beside the reason for the failure.
    reportReadingFailed(Meter::mail, "the server refused the login: -ERR no");
    tip = paneToolTip(ID_MAIL_PANE);
    EXPECT_TRUE(holds(tip, "10,000 messages")) << tip;
    EXPECT_TRUE(holds(tip, "Checks failing since ")) << tip;
    EXPECT_TRUE(holds(tip, "the server refused the login: -ERR no")) << tip;
    EXPECT_TRUE(holds(tip, "from the last good check")) << tip;
    resetMeterStatus(Meter::mail);
    Settings.mailCount = 0;
    Settings.cMailServ = "pop.example.com";
}

TEST(PaneToolTips, MailSaysUnseenForImapAndWarnsOfAPasswordInClear) {
    resetMeterStatus(Meter::mail);
    Settings.cMailServ = "imap.example.net";
    Settings.iMailProtocol = MAIL_PROTOCOL_IMAP;
    // A count of 1 exercises the singular "message"; the test above covers the plural.
    Settings.mailCount = 1;
    mailPasswordInClear = 0;
    reportReadingOk(Meter::mail);
    std::string tip = paneToolTip(ID_MAIL_PANE);
    EXPECT_TRUE(holds(tip, "1 unseen message in INBOX at imap.example.net")) << tip;
    EXPECT_FALSE(holds(tip, "in clear")) << tip;
    // Only the flag changes here and no new reading is reported, so the warning has to follow the
    // flag at the moment the tip is built.
    mailPasswordInClear = 1;
    tip = paneToolTip(ID_MAIL_PANE);
    EXPECT_TRUE(holds(tip, "The server offers no TLS: the password travels in clear")) << tip;
    mailPasswordInClear = 0;
    Settings.iMailProtocol = MAIL_PROTOCOL_POP3;
    Settings.mailCount = 0;
    Settings.cMailServ = "pop.example.com";
    resetMeterStatus(Meter::mail);
}

TEST(PaneToolTips, TrafficNamesTheSitesThatDoNotAnswerOrWhyNoneIsProbed) {
    siteWatchReset();
    siteWatchStartCycle("a.example\nb.example\nc.example\n");
    siteWatchNote("a.example", true, 100);
    siteWatchNote("b.example", false, 100);
    siteWatchNote("c.example", true, 100);
    std::string tip = paneToolTip(ID_TRAFFIC_PANE);
    EXPECT_TRUE(holds(tip, "Watched sites: 2 of 3 answer")) << tip;
    EXPECT_TRUE(holds(tip, "b.example does not answer, since ")) << tip;
    EXPECT_FALSE(holds(tip, "a.example")) << tip;

    // The capture keeps anything printed by the next call out of the test log; its text is fetched
    // only to end the capture.
    testing::internal::CaptureStderr();
    siteWatchNoRights();
    testing::internal::GetCapturedStderr();
    tip = paneToolTip(ID_TRAFFIC_PANE);
    EXPECT_TRUE(holds(tip, "net.ipv4.ping_group_range")) << tip;
    EXPECT_TRUE(holds(tip, "cap_net_raw")) << tip;
    // Once probing is not permitted, the earlier failure of b.example must no longer be shown.
    EXPECT_FALSE(holds(tip, "does not answer")) << tip;
    siteWatchReset();
    resetMeterStatus(Meter::sites);
}

TEST(PaneToolTips, CpuAndMemoryGiveTheExactFigures) {
    Settings.processorCount = 8;
    Settings.iCPUAll = 1;
    Settings.cpuLoad[0] = 37;
    Settings.cpuLoad[1] = 92;
    Settings.cpuBusiest = 5;
    std::string tip = paneToolTip(ID_CPU_PANE);
    EXPECT_TRUE(holds(tip, "37% of all 8 processors")) << tip;
    EXPECT_TRUE(holds(tip, "number 5")) << tip;
    EXPECT_TRUE(holds(tip, "92%")) << tip;

    // The ull suffix keeps the product in 64 bits, as it exceeds 32. In GiB, 22,309,268 /
    // 1,048,576 is 21.28, shown as 21.3.
    Settings.freeMemory = 22309268ull * 1024;
    Settings.totalMemory = 32ull << 30;
    Settings.uptime.days = 0;
    Settings.uptime.hours = 1;
    Settings.uptime.minutes = 5;
    tip = paneToolTip(ID_MEMORY_PANE);
    EXPECT_TRUE(holds(tip, "21.3 GiB of 32.0 GiB (22,309,268 KiB)")) << tip;
    EXPECT_TRUE(holds(tip, "Up 1 hour, 5 minutes")) << tip;
    Settings.processorCount = 1;
    Settings.iCPUAll = 1;
    Settings.cpuLoad[0] = 0;
    Settings.cpuLoad[1] = 0;
    Settings.freeMemory = 0;
    Settings.totalMemory = 0;
}
