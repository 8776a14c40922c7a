// The POP3 check against a real Dovecot on the loopback interface: STLS where it is offered.
#include <gtest/gtest.h>

#include <string>

#include "dovecot_server.h"
#include "net/pop3_client.h"
#include "netns.h"
#include "pm/tcpip/tcpip.h"

namespace {

struct Pop3Dovecot : ::testing::Test {
    void TearDown() override { tcpipSetTrustFile(nullptr); }
    static LONG check(dovecot::Server& server, const std::string& port, ULONG rule, BOOL* inClear,
                      const char* password = "secret") {
        tcpipSetTrustFile(server.trustFile().c_str());
        char why[160] = "";
        return pop3CheckMailbox("127.0.0.1", port.c_str(), "joe", password, 10000, rule, why, sizeof why, inClear);
    }
};

}  // namespace

TEST_F(Pop3Dovecot, StlsIsUsedWhereOfferedAndThePasswordGoesInClearOnlyWhereNot) {
    dovecot::Server withTls;
    START_DOVECOT(withTls);
    ASSERT_TRUE(withTls.deliver("one"));
    ASSERT_TRUE(withTls.deliver("two"));
    BOOL inClear = TRUE;
    EXPECT_EQ(check(withTls, withTls.pop3Port(), POP3_TLS_OFFERED, &inClear), withTls.mailboxValue("messages"));
    EXPECT_FALSE(inClear);
    auto logins = withTls.logins(1);
    ASSERT_EQ(logins.size(), 1u) << withTls.log();
    EXPECT_NE(logins[0].find("pop3-login"), std::string::npos) << logins[0];
    EXPECT_NE(logins[0].find(", TLS"), std::string::npos) << logins[0];
    EXPECT_EQ(check(withTls, withTls.pop3Port(), POP3_TLS_OFFERED, &inClear, "wrong"), -1);

    dovecot::Options plain;
    plain.tls = false;
    dovecot::Server without(plain);
    START_DOVECOT(without);
    ASSERT_TRUE(without.deliver("one"));
    EXPECT_EQ(check(without, without.pop3Port(), POP3_TLS_OFFERED, &inClear), 1);
    EXPECT_TRUE(inClear) << "no TLS was offered: the check still runs, and says so";
    logins = without.logins(1);
    ASSERT_EQ(logins.size(), 1u) << without.log();
    EXPECT_EQ(logins[0].find(", TLS"), std::string::npos) << logins[0];
}

TEST_F(Pop3Dovecot, TheUsualPlainPortAsksForStls) {
    // Port 110 in a network namespace of the test's own, where nothing else listens on it.
    RUN_IN_NETNS([]() -> std::string {
        // Dovecot runs its parts under users of their own, which a namespace made by another
        // user (its one id mapped to root) does not have.
        if (getuid() == 0 && !dovecot::realRoot()) return "SKIP:Dovecot needs the real root in a private namespace";
        dovecot::Options o;
        o.pop3Port = POP3_PLAIN_PORT;
        dovecot::Server server(o);
        if (!server.started()) {
            if (access(dovecot::kDovecot, X_OK) != 0 && !std::getenv("CI")) return "SKIP:" + server.why();
            return server.why();
        }
        if (!server.deliver("one")) return "no delivery";
        BOOL inClear = TRUE;
        LONG n = check(server, "110", POP3_TLS_BY_PORT, &inClear);
        if (n != 1) return "count " + std::to_string(n);
        if (inClear) return "the password went in clear";
        auto logins = server.logins(1);
        if (logins.size() != 1 || logins[0].find(", TLS") == std::string::npos) return "no TLS login:\n" + server.log();
        tcpipSetTrustFile(nullptr);
        return "";
    });
}
