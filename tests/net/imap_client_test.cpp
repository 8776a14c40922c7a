// The IMAP dialogue against scripted servers, for what a real server seldom says: literals in
// odd places, other commands' tags, a refused literal, LOGINDISABLED, a bad STARTTLS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/imap_client.h"
#include "pm/tcpip/tcpip.h"
#include "pop3_server.h"

namespace {

using Lines = std::vector<std::string>;
// Offers neither STARTTLS nor LOGINDISABLED, so the client goes straight to LOGIN in clear; since
// the greeting lists capabilities, it need not ask for them and LOGIN gets the tag t1.
const std::string kReady = "* OK [CAPABILITY IMAP4rev1 IDLE AUTH=PLAIN] ready\r\n";

LONG check(Pop3TestServer& server, ImapMailboxStatus* status, const char* user = "joe",
           const char* password = "secret") {
    // The scripted server listens on a port of its own, so IMAP_TLS_BY_PORT starts in clear here
    // and turns to TLS only when STARTTLS is offered.
    LONG rc = imapMailboxStatusWithin("127.0.0.1", server.port().c_str(), user, password, 3000, IMAP_TLS_BY_PORT,
                                      status);
    server.finish();
    return rc;
}

// Logs in with t1 and answers STATUS (t2) with the given responses, then LOGOUT (t3).
Pop3TestServer::Script statusScript(const std::string& statusResponses) {
    // The text is captured by value because the script runs later, on the server's side. Each
    // answer pairs with one line from the client, so the number and order of answers must follow
    // the dialogue.
    return [statusResponses](Pop3TestServer::Link& l) {
        l.send(kReady);
        l.answer("t1 OK logged in\r\n");
        l.answer(statusResponses);
        l.answer("* BYE\r\nt3 OK\r\n");
    };
}

}  // namespace

TEST(ImapCheck, ReadsStatusResponsesWithLiteralsAndMatchesTheTag) {
    // The counts in braces must match the bytes exactly: {24} covers the two fake lines of 10
    // characters plus CR LF, 2 * 12 = 24, and the closing parenthesis comes after it. 2147483648
    // is one more than a signed 32-bit number holds.
    struct Case {
        const char* what;
        std::string responses;
        LONG rc;
        LONG unseen;
        ULONG uidNext;
    } cases[] = {
        {"plain", "* STATUS INBOX (UNSEEN 4 UIDNEXT 9)\r\nt2 OK\r\n", 0, 4, 9},
        {"quoted name, other order, more items", "* STATUS \"inbox\" (MESSAGES 7 UIDNEXT 12 UNSEEN 3)\r\nt2 OK done\r\n",
         0, 3, 12},
        {"the name as a literal", "* STATUS {5}\r\nINBOX (UNSEEN 2 UIDNEXT 5)\r\nt2 OK\r\n", 0, 2, 5},
        {"another mailbox's status is not ours",
         "* STATUS Archive (UNSEEN 50 UIDNEXT 60)\r\n* STATUS INBOX (UNSEEN 1 UIDNEXT 2)\r\nt2 OK\r\n", 0, 1, 2},
        // A literal may hold anything, a line that looks like our tagged reply included.
        {"a literal that holds a fake tagged reply",
         "* 1 FETCH (BODY[] {24}\r\nt2 OK fake\r\nt2 NO fake\r\n)\r\n* STATUS INBOX (UNSEEN 6 UIDNEXT 7)\r\nt2 OK\r\n", 0, 6,
         7},
        {"another command's tag does not end ours",
         "t1 OK late\r\nt9 NO other\r\n* STATUS INBOX (UNSEEN 8 UIDNEXT 9)\r\nt2 OK\r\n", 0, 8, 9},
        {"a refusal", "t2 NO no such mailbox\r\n", IMAP_FAILED_MAILBOX, 0, 0},
        {"an answer without UIDNEXT", "* STATUS INBOX (UNSEEN 4)\r\nt2 OK\r\n", IMAP_FAILED_SERVER, 0, 0},
        {"an unseen count beyond a signed count", "* STATUS INBOX (UNSEEN 2147483648 UIDNEXT 9)\r\nt2 OK\r\n",
         IMAP_FAILED_SERVER, 0, 0},
        {"the server says goodbye instead", "* BYE shutting down\r\n", IMAP_FAILED_SERVER, 0, 0},
    };
    for (const auto& c : cases) {
        Pop3TestServer server(statusScript(c.responses));
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s), c.rc) << c.what;
        if (c.rc == 0) {
            EXPECT_EQ(s.unseen, c.unseen) << c.what;
            EXPECT_EQ(s.uidNext, c.uidNext) << c.what;
            EXPECT_TRUE(s.idle) << c.what;
            EXPECT_TRUE(s.inClear) << c.what << ": no STARTTLS was offered";
        }
        Lines lines = server.lines();
        ASSERT_GE(lines.size(), 2u) << c.what;
        EXPECT_EQ(lines[0], "t1 LOGIN \"joe\" \"secret\"\r\n") << c.what;
        EXPECT_EQ(lines[1], "t2 STATUS INBOX (UNSEEN UIDNEXT)\r\n") << c.what;
    }
}

TEST(ImapCheck, QuotesTheAccountAndSendsOtherBytesAsLiteralsAfterTheGoAhead) {
    {
        Pop3TestServer server(statusScript("* STATUS INBOX (UNSEEN 0 UIDNEXT 1)\r\nt2 OK\r\n"));
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s, "j\"o\\e", "a \"b\" \\c"), 0);
        // Without the C++ escaping, the user j"o\e goes out as "j\"o\\e": a backslash is put
        // before each quote and each backslash.
        EXPECT_EQ(server.lines()[0], "t1 LOGIN \"j\\\"o\\\\e\" \"a \\\"b\\\" \\\\c\"\r\n");
    }
    {
        Pop3TestServer server([](Pop3TestServer::Link& l) {
            l.send(kReady);
            // This is the go-ahead for the announced literal; the tagged reply comes only after
            // the password line, so one LOGIN takes two answers.
            l.answer("+ go ahead\r\n");
            l.answer("t1 OK\r\n");
            l.answer("* STATUS INBOX (UNSEEN 1 UIDNEXT 2)\r\nt2 OK\r\n");
            l.answer("t3 OK\r\n");
        });
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s, "joe", "p\xc3\xa4ss"), 0);
        // The literal's length counts bytes, not characters: the a-umlaut is two bytes in UTF-8,
        // so the four letters give {5}. The user name is plain ASCII and stays quoted.
        EXPECT_EQ(server.lines(), (Lines{"t1 LOGIN \"joe\" {5}\r\n", "p\xc3\xa4ss\r\n",
                                         "t2 STATUS INBOX (UNSEEN UIDNEXT)\r\n", "t3 LOGOUT\r\n"}));
    }
    {
        // Refused instead of the go-ahead: the password is never sent.
        Pop3TestServer server([](Pop3TestServer::Link& l) {
            l.send(kReady);
            l.answer("t1 NO literal too long\r\n");
        });
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s, "joe", "p\xc3\xa4ss"), IMAP_FAILED_LOGIN);
        EXPECT_EQ(server.lines(), (Lines{"t1 LOGIN \"joe\" {5}\r\n"}));
    }
}

TEST(ImapCheck, LoginDisabledUsesAuthenticatePlainOrStops) {
    {
        Pop3TestServer server([](Pop3TestServer::Link& l) {
            l.send("* OK [CAPABILITY IMAP4rev1 LOGINDISABLED AUTH=PLAIN] ready\r\n");
            // An empty challenge, the server's cue for the credentials: 1 + 3 + 1 + 6 = 11 bytes,
            // which base64 turns into 16 characters with one = as padding.
            l.answer("+ \r\n");
            // The greeting named no IDLE, so the flag checked below can come only from the list in
            // this reply.
            l.answer("t1 OK [CAPABILITY IMAP4rev1 IDLE] in\r\n");
            l.answer("* STATUS INBOX (UNSEEN 3 UIDNEXT 4)\r\nt2 OK\r\n");
            l.answer("t3 OK\r\n");
        });
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s), 0);
        EXPECT_EQ(s.unseen, 3);
        EXPECT_TRUE(s.idle) << "the capabilities after the login count";
        // base64 of NUL "joe" NUL "secret"
        EXPECT_EQ(server.lines(),
                  (Lines{"t1 AUTHENTICATE PLAIN\r\n", "AGpvZQBzZWNyZXQ=\r\n", "t2 STATUS INBOX (UNSEEN UIDNEXT)\r\n",
                         "t3 LOGOUT\r\n"}));
    }
    {
        // Neither LOGIN nor AUTHENTICATE PLAIN is open here, so the client has to stop by itself
        // after the greeting; the script has no answer ready.
        Pop3TestServer server([](Pop3TestServer::Link& l) { l.send("* OK [CAPABILITY IMAP4rev1 LOGINDISABLED] hi\r\n"); });
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s), IMAP_FAILED_LOGIN);
        EXPECT_TRUE(server.lines().empty()) << "nothing of the account was sent";
    }
}

TEST(ImapCheck, GreetingsAndCapabilities) {
    {
        // No capabilities in the greeting: they are asked for.
        Pop3TestServer server([](Pop3TestServer::Link& l) {
            l.send("* OK hello\r\n");
            // The extra command shifts the tags by one: t1 asks for capabilities, t2 logs in, t3
            // is STATUS and t4 LOGOUT.
            l.answer("* CAPABILITY IMAP4rev1\r\nt1 OK\r\n");
            l.answer("t2 OK\r\n");
            l.answer("* STATUS INBOX (UNSEEN 0 UIDNEXT 3)\r\nt3 OK\r\n");
            l.answer("t4 OK\r\n");
        });
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s), 0);
        EXPECT_FALSE(s.idle);
        EXPECT_EQ(server.lines()[0], "t1 CAPABILITY\r\n");
    }
    {
        // Already logged in: no login at all.
        Pop3TestServer server([](Pop3TestServer::Link& l) {
            l.send("* PREAUTH [CAPABILITY IMAP4rev1] welcome\r\n");
            // Without a login, STATUS takes the first tag.
            l.answer("* STATUS INBOX (UNSEEN 5 UIDNEXT 6)\r\nt1 OK\r\n");
            l.answer("t2 OK\r\n");
        });
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s), 0);
        EXPECT_EQ(s.unseen, 5);
        EXPECT_EQ(server.lines()[0], "t1 STATUS INBOX (UNSEEN UIDNEXT)\r\n");
    }
    {
        // BYE in place of a greeting counts as a server failure, not a login failure, and no
        // command follows.
        Pop3TestServer server([](Pop3TestServer::Link& l) { l.send("* BYE too busy\r\n"); });
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s), IMAP_FAILED_SERVER);
        EXPECT_TRUE(server.lines().empty());
    }
}

TEST(ImapCheck, StartTlsThatCannotRunSendsNoPassword) {
    {
        // Bytes after the go-ahead for TLS came before it, unprotected: refused.
        Pop3TestServer server([](Pop3TestServer::Link& l) {
            l.send("* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n");
            // Both lines go out in one send, so the second can reach the client along with the
            // go-ahead, before a handshake could protect it. Taking it for a reply under TLS would
            // let plain text pose as protected.
            l.answer("t1 OK begin TLS\r\n* OK [CAPABILITY IMAP4rev1] injected\r\n");
        });
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s), IMAP_FAILED_SERVER);
        EXPECT_EQ(server.lines(), (Lines{"t1 STARTTLS\r\n"}));
    }
    {
        // A server that offers TLS and then cannot run it is not talked to in clear instead.
        Pop3TestServer server([](Pop3TestServer::Link& l) {
            l.send("* OK [CAPABILITY IMAP4rev1 STARTTLS] ready\r\n");
            l.answer("t1 OK begin TLS\r\n");
            l.send("this is no TLS handshake\r\n");
        });
        ImapMailboxStatus s;
        EXPECT_EQ(check(server, &s), IMAP_FAILED_TLS);
        // Only the first line is compared exactly, since bytes of the client's handshake may be
        // recorded after it; the loop then looks for the password in whatever arrived.
        EXPECT_EQ(server.lines().at(0), "t1 STARTTLS\r\n");
        for (const auto& line : server.lines()) EXPECT_EQ(line.find("secret"), std::string::npos);
    }
}
