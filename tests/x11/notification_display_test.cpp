// The running monitor tells of new mail on the desktop: its first check of a local POP3 server
// reaches a real notification service (dunst) on a private session bus.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/net/pop3_server.h"
#include "tests/session_bus.h"
#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Replaces the stored value's text, keeping what follows it (a string's "size 262").
void setValue(const std::filesystem::path& profile, const std::string& key, const std::string& stored) {
    std::string text = readFile(profile);
    text = std::regex_replace(text, std::regex(key + " = (int32 -?[0-9]+|\"[^\"]*\")"), key + " = " + stored);
    std::ofstream(profile) << text;
}

TEST(NotificationDisplay, TheMonitorsNewMailReachesTheNotificationService) {
    const char* disp = std::getenv("DISPLAY");
    if (!disp || !*disp) GTEST_SKIP() << "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
    Display* d = XOpenDisplay(disp);
    ASSERT_NE(d, nullptr);
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    ASSERT_TRUE(bus.startService());
    bus.watch();

    // A first run writes the profile; then mail checking is turned on for the local server.
    auto dir = x11test::testFolder("notify-mail");
    {
        x11test::Monitor first(dir);
        Window w = x11test::startAndFind(d, first);
        ASSERT_NE(w, 0u);
        x11test::closeAndWait(d, first, w);
    }
    auto profile = dir / "tarvex-monitor.ini";
    // The server waits for one connection, for a while: made just before the monitor starts.
    Pop3TestServer server([](Pop3TestServer::Link& link) {
        link.send("+OK ready\r\n");
        link.answer("+OK\r\n");          // USER
        link.answer("+OK\r\n");          // PASS
        link.answer("+OK 3 4096\r\n");   // STAT
        link.answer("+OK bye\r\n");      // QUIT
    });
    ASSERT_TRUE(server.bound());
    setValue(profile, "iMailEnabled", "int32 1");
    setValue(profile, "cMailServ", "\"127.0.0.1\"");
    setValue(profile, "cMailPort", "\"" + server.port() + "\"");
    x11test::Monitor mon(dir);
    Window w = x11test::startAndFind(d, mon);
    ASSERT_NE(w, 0u);
    std::string log;
    EXPECT_TRUE(x11test::waitUntil("the notification on the bus", [&] {
        return (log = bus.watched()).find("string \"3 new messages\"") != std::string::npos;
    }, 15s));
    std::string said;
    for (const auto& l : server.lines()) said += l + "\n";
    EXPECT_NE(log.find("string \"3 new messages\""), std::string::npos) << log << "\nthe server heard:\n" << said
                                                                       << readFile(profile);
    EXPECT_NE(log.find("string \"127.0.0.1\""), std::string::npos) << log;
    EXPECT_NE(log.find("member=Notify"), std::string::npos) << log;
    // The service answered: it shows the notification.
    int up = -1;
    EXPECT_TRUE(x11test::waitUntil("the service to show the notification", [&] { return (up = bus.displayed()) == 1; }));
    EXPECT_EQ(up, 1);
    x11test::closeAndWait(d, mon, w);
    XCloseDisplay(d);
}

}  // namespace
