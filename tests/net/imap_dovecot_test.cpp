// The IMAP check and the idling session against a real Dovecot on the loopback interface.
#include <gtest/gtest.h>

#include <string>

#include "dovecot_server.h"
#include "net/imap_client.h"
#include "pm/tcpip/tcpip.h"

namespace {

// The trust file set by tcpipSetTrustFile stays in force between calls, so TearDown takes it back;
// otherwise a later test would still trust the authority of a server that is gone.
struct Dovecot : ::testing::Test {
    void SetUp() override {}
    void TearDown() override { tcpipSetTrustFile(nullptr); }
    // The check against server on port, trusting the server's authority; its TLS port (which is
    // not 993 here) runs TLS from the start.
    static LONG check(dovecot::Server& server, const std::string& port, ImapMailboxStatus* status,
                      const char* user = "joe", const char* password = "secret") {
        // Set anew for each check, because a test may run two servers, and each is asked for its
        // own trust file.
        tcpipSetTrustFile(server.trustFile().c_str());
        return imapMailboxStatusWithin("127.0.0.1", port.c_str(), user, password, 10000, tlsRule(server, port), status);
    }
    static ULONG tlsRule(dovecot::Server& server, const std::string& port) {
        return port == server.imapsPort() ? IMAP_TLS_ALWAYS : IMAP_TLS_BY_PORT;
    }
};

}  // namespace

TEST_F(Dovecot, UnseenCountAndNextUidAgreeWithDoveadm) {
    dovecot::Server server;
    START_DOVECOT(server);
    ImapMailboxStatus empty;
    // The empty mailbox is the baseline: no unseen messages, but already a next UID, which is
    // compared with what the server reports rather than with a fixed number.
    ASSERT_EQ(check(server, server.imapsPort(), &empty), 0);
    EXPECT_EQ(empty.unseen, 0);
    EXPECT_EQ(empty.uidNext, static_cast<ULONG>(server.mailboxValue("uidnext")));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(server.deliver("message " + std::to_string(i)));
    // Four delivered and one read leave 4 - 1 = 3 unseen. Reading does not change the next UID, so
    // the two figures move apart and a mix-up would show.
    ASSERT_TRUE(server.markSeen(2));
    // Over TLS from the start (the TLS port) and over STARTTLS (the plain port).
    for (const std::string& port : {server.imapsPort(), server.imapPort()}) {
        // A fresh status for each port, so values from the TLS port cannot pass for those of the
        // plain one.
        ImapMailboxStatus s;
        ASSERT_EQ(check(server, port, &s), 0) << port;
        EXPECT_EQ(server.mailboxValue("unseen"), 3);
        EXPECT_EQ(s.unseen, server.mailboxValue("unseen")) << port;
        EXPECT_EQ(s.uidNext, static_cast<ULONG>(server.mailboxValue("uidnext"))) << port;
        EXPECT_TRUE(s.idle) << "Dovecot announces IDLE";
        EXPECT_FALSE(s.inClear) << port;
    }
}

TEST_F(Dovecot, StartTlsIsUsedWhereOfferedAndThePasswordGoesInClearOnlyWhereNot) {
    dovecot::Server withTls;
    START_DOVECOT(withTls);
    ImapMailboxStatus s;
    ASSERT_EQ(check(withTls, withTls.imapPort(), &s), 0);
    EXPECT_FALSE(s.inClear);
    auto logins = withTls.logins(1);
    ASSERT_EQ(logins.size(), 1u) << withTls.log();
    // The server's log confirms from its side what inClear says from the client's.
    EXPECT_NE(logins[0].find(", TLS"), std::string::npos) << logins[0];

    dovecot::Options plain;
    plain.tls = false;
    dovecot::Server without(plain);
    START_DOVECOT(without);
    ImapMailboxStatus p;
    ASSERT_EQ(check(without, without.imapPort(), &p), 0);
    EXPECT_TRUE(p.inClear) << "no TLS was offered: the check still runs, and says so";
    logins = without.logins(1);
    ASSERT_EQ(logins.size(), 1u) << without.log();
    EXPECT_EQ(logins[0].find(", TLS"), std::string::npos) << logins[0];
}

TEST_F(Dovecot, AWrongPasswordOrUserFailsTheLogin) {
    dovecot::Server server;
    START_DOVECOT(server);
    ImapMailboxStatus s;
    // A value that no check here would produce, so that an overwrite during a failed check is
    // noticed.
    s.unseen = 77;
    EXPECT_EQ(check(server, server.imapsPort(), &s, "joe", "wrong"), IMAP_FAILED_LOGIN);
    EXPECT_EQ(check(server, server.imapsPort(), &s, "nobody-here", "secret"), IMAP_FAILED_LOGIN);
    EXPECT_EQ(s.unseen, 77) << "a failed check reports nothing";
}

TEST_F(Dovecot, PasswordsWithQuotesBackslashesAndOtherBytesLogIn) {
    // Quoted strings carry quotes and backslashes escaped; 8-bit bytes go as a literal.
    const char* passwords[] = {"pa\"ss", "back\\slash", "\\\"\\\"", "with space", "p\xc3\xa4ssw\xc3\xb6rd", "{5}"};
    dovecot::Options o;
    // Gives each password an account of its own, user0 to user5, so that one server serves the
    // whole list. The last, {5}, looks like a literal's announcement but is ordinary text inside a
    // quoted string.
    for (size_t i = 0; i < std::size(passwords); ++i) o.others.emplace_back("user" + std::to_string(i), passwords[i]);
    dovecot::Server server(o);
    START_DOVECOT(server);
    for (size_t i = 0; i < std::size(passwords); ++i) {
        std::string user = "user" + std::to_string(i);
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, server.imapsPort(), &s, user.c_str(), passwords[i]), 0) << passwords[i] << "\n"
                                                                                         << server.log();
        // A wrong password must fail for each account, or the success above would prove little;
        // this one is the first password cut short by one character.
        EXPECT_EQ(check(server, server.imapsPort(), &s, user.c_str(), "pa\"s"), IMAP_FAILED_LOGIN) << passwords[i];
    }
}

// Calls imapMailboxStatusWithin directly, because the fixture's check would install the server's
// trust file. Both failures must come before the login.
TEST_F(Dovecot, TheCertificateIsVerified) {
    dovecot::Server server;
    START_DOVECOT(server);
    ImapMailboxStatus s;
    // The system's store does not know the test authority: neither TLS nor STARTTLS goes on.
    tcpipSetTrustFile(nullptr);
    EXPECT_EQ(imapMailboxStatusWithin("127.0.0.1", server.imapsPort().c_str(), "joe", "secret", 10000,
                                      IMAP_TLS_ALWAYS, &s),
              IMAP_FAILED_TLS);
    EXPECT_EQ(imapMailboxStatusWithin("127.0.0.1", server.imapPort().c_str(), "joe", "secret", 10000,
                                      IMAP_TLS_BY_PORT, &s),
              IMAP_FAILED_TLS);
    EXPECT_TRUE(server.logins().empty()) << "no password reached the server";
}

TEST_F(Dovecot, IdleReportsADeliveryAndAMessageReadElsewhere) {
    dovecot::Server server;
    START_DOVECOT(server);
    tcpipSetTrustFile(server.trustFile().c_str());
    ImapIdleSession* session = imapIdleCreate();
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(imapIdleStart(session, "127.0.0.1", server.imapsPort().c_str(), "joe", "secret", 10000, IMAP_TLS_ALWAYS),
              0);
    // 0 is a wait that ran out without news. It shows that the 1 after the delivery belongs to
    // that delivery and not to the login.
    EXPECT_EQ(imapIdleWait(session, 200), 0) << "nothing has happened yet";
    ASSERT_TRUE(server.deliver("pushed"));
    EXPECT_EQ(imapIdleWait(session, 20000), 1) << "the delivery is reported";
    ASSERT_TRUE(server.markSeen(1));
    EXPECT_EQ(imapIdleWait(session, 20000), 1) << "so is a message read elsewhere";
    // Renewing IDLE keeps the session; what comes after is reported as before.
    EXPECT_GE(imapIdleRenew(session, 10000), 0);
    EXPECT_TRUE(imapIdleOpen(session));
    // imapIdleOpen alone would not show that the server is still pushing; a new delivery reported
    // after the renewal does.
    ASSERT_TRUE(server.deliver("after renewal"));
    EXPECT_EQ(imapIdleWait(session, 20000), 1);
    imapIdleDestroy(session);
}
