/*
 * Runs the POP3 client and the TCP and TLS calls beneath it against servers that replay a script
 * and record the lines they receive. A typical test builds a Pop3TestServer, lets check() run the
 * dialogue and finish the server, then compares both the returned count and the exact transcript,
 * since what must not be sent matters as much as the result. Later groups cover certificate checks
 * with a private authority, password remains on the stack, changes in the system trust store and
 * the STLS upgrade. The trust file and the certificate environment variables are process-wide, so
 * tests that set them put them back. Tests that need a fixed port or an unreachable resolver run
 * in a network namespace.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "net/pop3_client.h"
#include "netns.h"
#include "pm/tcpip/tcpip.h"
#include "pop3_server.h"
#include "samplers/interface_stats.h"
#include "test_pki.h"

namespace {

using Lines = std::vector<std::string>;
// The whole transcript of a successful login in clear or over TLS. Comparing for equality also
// proves that nothing follows STAT.
const Lines kLogin = {"USER joe\r\n", "PASS secret\r\n", "STAT\r\n"};

// A server that greets, accepts the login and answers STAT with statReply.
Pop3TestServer::Script standard(const std::string& statReply) {
    // Captures the reply by value, because the script runs on after this function has returned and
    // its argument is gone.
    return [statReply](Pop3TestServer::Link& l) {
        l.send("+OK POP3 ready\r\n");
        l.answer("+OK user\r\n");
        l.answer("+OK logged in\r\n");
        l.answer(statReply);
    };
}

// Runs one check and finishes the server before returning, so callers can read its lines straight
// away. The default rule picks TLS by port number, and a server here is on an arbitrary port, so
// the dialogue is in clear unless the caller asks otherwise.
LONG check(Pop3TestServer& server, const char* user = "joe", const char* password = "secret", ULONG budgetMs = 5000,
           ULONG tlsRule = POP3_TLS_BY_PORT, const char* host = "127.0.0.1") {
    LONG n = pop3MessageCountWithin(host, server.port().c_str(), user, password, budgetMs, tlsRule);
    server.finish();
    return n;
}

// A port on the loopback interface where nothing listens.
std::string closedPort() {
    // The address is bound with port 0, which makes the kernel pick a free port, and getsockname
    // tells which one. The socket never listens and is closed again, so a connection to that
    // number is refused.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
    close(s);
    return std::to_string(ntohs(sa.sin_port));
}

}  // namespace

// The number is read up to the first character that does not fit and then cut to 16 bits: 65536
// becomes 0, 65647 becomes 111 and -1 becomes 65535. In " - 5" a blank follows the sign, so no
// number is read and the port is 0.
TEST(TcpPort, ConvertedLikeTheDecimalConversion) {
    struct Case {
        const char* text;
        USHORT port;
    } cases[] = {
        {"110", 110}, {" \t110", 110}, {"+110", 110}, {"110abc", 110}, {"995", 995}, {"65535", 65535},
        {"65536", 0}, {"65647", 111}, {"-1", 65535}, {"", 0},          {"abc", 0},   {"0", 0},
        {" - 5", 0},  {nullptr, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(tcpPortFromText(c.text), c.port) << (c.text ? c.text : "(null)");
}

// The codes tell the stage that failed: -1 for the host, -2 for a port that converts to 0, -4 for
// a refused connection. The text 65536 belongs to the second group because its low 16 bits are 0.
TEST(TcpConnect, ErrorCodes) {
    EXPECT_EQ(tcpConnect(nullptr, "110"), -1);
    EXPECT_EQ(tcpConnect("127.0.0.1", ""), -2);
    EXPECT_EQ(tcpConnect("127.0.0.1", "0"), -2);
    EXPECT_EQ(tcpConnect("127.0.0.1", "65536"), -2);
    EXPECT_EQ(tcpConnect("127.0.0.1", closedPort().c_str()), -4);
    EXPECT_EQ(socketLibraryReady.load(), 1);
}

TEST(TcpConnect, AnUnresolvableHostWinsOverABadPort) {
    // In a namespace of its own the resolver cannot reach any name server, so the lookup fails
    // at once and nothing leaves the machine.
    RUN_IN_NETNS([]() -> std::string {
        if (tcpConnect("no-such-host.invalid", "0") != -1) return "a bad port was judged before the host";
        if (tcpConnect("no-such-host.invalid", "110") != -1) return "an unresolvable host connected";
        // pop3MessageCount has no code for a failure of its own: an unreachable server and an
        // empty mailbox both give 0.
        if (pop3MessageCount("no-such-host.invalid", "110", "u", "p") != 0) return "a count without a server";
        return "";
    });
}

TEST(TcpPrimitives, SendReceiveAndArgumentChecks) {
    Pop3TestServer server([](Pop3TestServer::Link& l) {
        l.send("+OK one\r\nsecond line without end");
        // The server waits for a line from the client before it closes its side. The client must
        // therefore send HELLO before reading the unfinished second line to its end, or both would
        // wait for each other.
        std::string line;
        l.readLine(line);
        l.closeWrite();
    });
    LONG s = tcpConnect("127.0.0.1", server.port().c_str());
    ASSERT_GE(s, 0);
    char buf[512];
    EXPECT_EQ(tcpReceiveLine(s, buf, 512), 9);
    EXPECT_STREQ(buf, "+OK one\r\n");
    EXPECT_EQ(tcpSendText(s, "HELLO\r\n"), 7);
    // Eight bytes hold seven characters and the terminating zero. The first seven of "second line
    // without end" are returned, and the remaining 16 must still be there for the next call.
    char small[8];
    EXPECT_EQ(tcpReceiveLine(s, small, 8), 7) << "cut at capacity - 1";
    EXPECT_STREQ(small, "second ");
    EXPECT_EQ(tcpReceiveLine(s, buf, 512), 16) << "the rest ends with the stream";
    EXPECT_STREQ(buf, "line without end");
    // 0 means that the stream has ended, with an empty string in the buffer. Bad arguments give -1
    // instead, so a caller can tell the two apart.
    EXPECT_EQ(tcpReceiveLine(s, buf, 512), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(tcpSendText(-1, "x"), -1);
    EXPECT_EQ(tcpSendText(s, nullptr), -1);
    EXPECT_EQ(tcpReceiveLine(-1, buf, 512), -1);
    EXPECT_EQ(tcpReceiveLine(s, nullptr, 512), -1);
    EXPECT_EQ(pop3Command(s, nullptr, 512), -1);
    EXPECT_EQ(tcpClose(s), 0);
    server.finish();
    EXPECT_EQ(server.lines(), (Lines{"HELLO\r\n"}));
}

// The count must be plain digits after blanks, ended by a blank or the line end, and at most
// 2147483647. Larger values are refused and not wrapped: 4294967297 cut to 32 bits would read as
// 1, and 4294967295 as -1.
TEST(Pop3MessageCount, StatReplies) {
    struct Case {
        const char* reply;
        LONG count;
    } cases[] = {
        {"+OK 0 0\r\n", 0},  {"+OK 12 345\r\n", 12}, {"+OK\r\n", 0},         {"+OK 5 900\r\n", 5},
        {"+OK  7\r\n", 7},   {"+OK 2147483647\r\n", 2147483647},   {"-ERR later\r\n", 0},  {"+OK 4294967295 1\r\n", 0},
        {"+OK\t7\t1\r\n", 7}, {"+OK 007 1\r\n", 7},
        // Not a plain decimal count in range: nothing is counted.
        {"+OK -5 100\r\n", 0}, {"+OK +5 100\r\n", 0}, {"+OK 4294967297\r\n", 0}, {"+OK 2147483648\r\n", 0},
        {"+OK 99999999999999999999 1\r\n", 0}, {"+OKx3 1\r\n", 0}, {"+OK 3x 1\r\n", 0}, {"+OK x 3\r\n", 0},
        {"+OK 5,900\r\n", 0},
    };
    for (const auto& c : cases) {
        Pop3TestServer server(standard(c.reply));
        EXPECT_EQ(check(server), c.count) << c.reply;
        EXPECT_EQ(server.lines(), kLogin) << "exactly these lines, and never QUIT: " << c.reply;
    }
}

// The sent column shows how far the dialogue got; after a refusal no further command goes out, so
// the password is not sent once USER was refused.
TEST(Pop3MessageCount, RefusedStepsEndTheDialogue) {
    struct Case {
        const char* what;
        Pop3TestServer::Script script;
        Lines sent;
    } cases[] = {
        {"greeting -ERR", [](Pop3TestServer::Link& l) { l.send("-ERR go away\r\n"); }, {}},
        {"empty greeting line", [](Pop3TestServer::Link& l) { l.send("\r\n"); }, {}},
        {"user refused",
         [](Pop3TestServer::Link& l) {
             l.send("+OK\r\n");
             l.answer("-ERR who\r\n");
         },
         {"USER joe\r\n"}},
        {"wrong password",
         [](Pop3TestServer::Link& l) {
             l.send("+OK\r\n");
             l.answer("+OK\r\n");
             l.answer("-ERR wrong password\r\n");
         },
         {"USER joe\r\n", "PASS secret\r\n"}},
        {"close after a greeting without line feed",
         [](Pop3TestServer::Link& l) {
             // An orderly close ends an unfinished line, so "+OK" counts as a whole greeting and
             // USER is sent. The dialogue then fails for want of a reply.
             l.send("+OK");
             l.closeWrite();
         },
         {"USER joe\r\n"}},
        {"close after a refusing greeting without line feed",
         [](Pop3TestServer::Link& l) {
             l.send("-ER");
             l.closeWrite();
         },
         {}},
        {"close after USER",
         [](Pop3TestServer::Link& l) {
             l.send("+OK\r\n");
             // Reading the line first puts USER in the transcript, so the close happens while the
             // client is waiting for its reply.
             std::string line;
             l.readLine(line);
             l.closeWrite();
         },
         {"USER joe\r\n"}},
    };
    for (auto& c : cases) {
        Pop3TestServer server(c.script);
        EXPECT_EQ(check(server), 0) << c.what;
        EXPECT_EQ(server.lines(), c.sent) << c.what;
    }
}

TEST(Pop3MessageCount, EachReplyIsOneLineHoweverLong) {
    // Lines longer than the client keeps: whatever follows the kept start on the same line is
    // no reply, though it looks like one at every cut.
    std::string pad = std::string(508, 'g');
    // "+OK" and the pad make 511 bytes, the length at which the client cuts. If the second
    // greeting were read in pieces, its parts would pass as the replies to the greeting, USER,
    // PASS and STAT, and the check would report 4242 in place of 3. In the fourth case just the
    // line end is left over, which read as a reply would be an empty line and a refusal.
    struct Case {
        const char* what;
        std::string greeting;
        std::string statReply;
        LONG count;
    } cases[] = {
        {"greeting of 600 bytes", "+OK" + std::string(597, 'g') + "\r\n", "+OK 9 9\r\n", 9},
        {"greeting whose tail holds replies", "+OK" + pad + "+OK" + pad + "+OK" + pad + "+OK 4242\r\n", "+OK 3 3\r\n", 3},
        {"greeting of exactly 511 bytes and its line end", "+OK" + std::string(506, 'g') + "\r\n", "+OK 4 4\r\n", 4},
        {"greeting of 511 bytes before its line end", "+OK" + pad + "\r\n", "+OK 6 6\r\n", 6},
        {"long STAT reply", "+OK hi\r\n", "+OK 8 " + std::string(1000, '1') + "\r\n", 8},
    };
    for (const auto& c : cases) {
        Pop3TestServer server([&c](Pop3TestServer::Link& l) {
            l.send(c.greeting);
            l.answer("+OK user\r\n");
            l.answer("+OK logged in\r\n");
            l.answer(c.statReply);
        });
        EXPECT_EQ(check(server), c.count) << c.what;
        EXPECT_EQ(server.lines(), kLogin) << c.what;
    }
}

TEST(Pop3MessageCount, BadPortMakesNoConnection) {
    Pop3TestServer server(standard("+OK 3 3\r\n"));
    EXPECT_EQ(pop3MessageCount("127.0.0.1", "", "joe", "secret"), 0);
    EXPECT_EQ(pop3MessageCount("127.0.0.1", "0", "joe", "secret"), 0);
    // Asked after both calls, so one look shows that neither an empty port nor port 0 led to a
    // connection.
    EXPECT_FALSE(server.connectionPending());
}

// A line break inside the name or password would end the command early and turn the rest, here
// DELE 1, into a command of its own. A lone carriage return is refused as well as a line feed.
TEST(Pop3MessageCount, LineBreakInTheAccountSendsNothing) {
    struct Case {
        const char* user;
        const char* password;
    } cases[] = {
        {"joe\r\nDELE 1", "secret"}, {"joe", "secret\nDELE 1"}, {"joe\r", "secret"}, {"joe", "\rsecret"},
    };
    for (const auto& c : cases) {
        Pop3TestServer server(standard("+OK 3 3\r\n"));
        EXPECT_EQ(pop3MessageCountWithin("127.0.0.1", server.port().c_str(), c.user, c.password, 5000,
                                         POP3_TLS_BY_PORT),
                  0);
        EXPECT_FALSE(server.connectionPending()) << "no connection at all";
    }
}

TEST(Pop3MessageCount, ASilentOrDrippingServerEndsWithinTheBound) {
    // Neither server ever finishes a reply; the check must give up when its time is over.
    Pop3TestServer silent([](Pop3TestServer::Link&) {});
    EXPECT_EQ(check(silent, "joe", "secret", 300), 0);
    EXPECT_EQ(silent.lines(), Lines{});

    Pop3TestServer dripping([](Pop3TestServer::Link& l) {
        l.send("+OK");
        // The drip could last 400 times 20 ms, about 8 seconds, against a limit of 300 ms. A time
        // limit that started again with each byte received would not end it; the limit has to
        // cover the whole dialogue. The loop stops early once send fails.
        for (int i = 0; i < 400 && l.send("."); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    EXPECT_EQ(check(dripping, "joe", "secret", 300), 0);
}

TEST(Pop3MessageCount, AReplyCutOffByTheTimeLimitOrAnErrorCountsNothing) {
    // Each server starts a STAT reply that would count, then never ends its line.
    struct Case {
        const char* what;
        std::function<void(Pop3TestServer::Link&)> rest;
    } cases[] = {
        {"silence after the digits", [](Pop3TestServer::Link&) { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }},
        {"digits dripping until the time limit",
         [](Pop3TestServer::Link& l) {
             // The digits would make 5111 if the unfinished line were taken for a reply. Three
             // pauses of 60 ms and the 400 ms of silence outlast the 300 ms limit, so the line is
             // still open when time runs out.
             for (int i = 0; i < 3 && l.send("1"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(60));
             std::this_thread::sleep_for(std::chrono::milliseconds(400));
         }},
        {"a reset after the digits", [](Pop3TestServer::Link& l) { l.reset(); }},
    };
    for (const auto& c : cases) {
        Pop3TestServer server([&c](Pop3TestServer::Link& l) {
            l.send("+OK POP3 ready\r\n");
            l.answer("+OK user\r\n");
            l.answer("+OK logged in\r\n");
            l.answer("+OK 5");
            c.rest(l);
        });
        EXPECT_EQ(check(server, "joe", "secret", 300), 0) << c.what;
        EXPECT_EQ(server.lines(), kLogin) << c.what;
    }
    // The same half line closed in order is a whole reply.
    Pop3TestServer closing([](Pop3TestServer::Link& l) {
        // Plays the usual dialogue on this link and then closes in order. The end of the stream
        // completes "+OK 5", so it counts 5, whereas the time limit or a reset at the same point
        // gives 0.
        standard("+OK 5")(l);
        l.closeWrite();
    });
    EXPECT_EQ(check(closing, "joe", "secret", 300), 5);
}

// ---- TLS -----------------------------------------------------------------------------------------

namespace {
// The context takes its own references to the certificate and the key, so the caller has to free
// both the context and the pair.
SSL_CTX* serverContext(testpki::KeyAndCert& kc) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, kc.cert);
    SSL_CTX_use_PrivateKey(ctx, kc.key);
    return ctx;
}

// Makes the test authority the trusted one for the length of a test. Passing null afterwards takes
// the setting back, so that later tests do not inherit a file belonging to this fixture.
struct TlsFixture : ::testing::Test {
    testpki::Pki pki;
    void SetUp() override { tcpipSetTrustFile(pki.trustFile().c_str()); }
    void TearDown() override { tcpipSetTrustFile(nullptr); }
};
}  // namespace

// An address is matched against the certificate's IP entries and a name against its DNS entries,
// so there is one case for each kind.
TEST_F(TlsFixture, VerifiedServerAnswersOverTls) {
    struct Case {
        const char* host;
        const char* names;
    } cases[] = {{"127.0.0.1", "IP:127.0.0.1"}, {"localhost", "DNS:localhost"}};
    for (const auto& c : cases) {
        auto kc = pki.server(c.names, true);
        SSL_CTX* ctx = serverContext(kc);
        Pop3TestServer server(standard("+OK 7 7000\r\n"), ctx);
        EXPECT_EQ(check(server, "joe", "secret", 5000, POP3_TLS_ALWAYS, c.host), 7) << c.host;
        EXPECT_EQ(server.lines(), kLogin);
        SSL_CTX_free(ctx);
        testpki::free(kc);
    }
}

namespace {
// Runs a check on a stack of our own and gives back the pieces of the password found on that
// stack afterwards. Replies overwrite the start of the line, so any sizeable piece counts.
std::vector<std::string> passwordLeftOnStack(Pop3TestServer& server, const std::string& password, ULONG tlsRule,
                                             LONG& count) {
    constexpr size_t kStack = 1 << 20;
    // The thread's stack is our own memory, so it stays readable after the thread has ended.
    // Starting from zeros means that whatever is found there was written during the call.
    std::vector<char> stack(kStack, 0);
    std::string port = server.port();
    // A thread's start routine takes a single pointer, so the arguments and the result travel in
    // one struct. It lives in this frame and stays valid because the thread is joined before the
    // function returns.
    struct Call {
        const char* port;
        const char* password;
        ULONG tlsRule;
        LONG count;
    } call{port.c_str(), password.c_str(), tlsRule, -1};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack.data(), kStack);
    pthread_t thread;
    if (pthread_create(
            &thread, &attr,
            [](void* arg) -> void* {
                auto* c = static_cast<Call*>(arg);
                c->count = pop3MessageCountWithin("127.0.0.1", c->port, "joe", c->password, 5000, c->tlsRule);
                return nullptr;
            },
            &call) != 0)
        return {"no thread"};
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    server.finish();
    count = call.count;
    std::vector<std::string> found;
    // Built from a pair of iterators because the stack is full of zero bytes, at which a C string
    // would end.
    std::string left(stack.begin(), stack.end());
    // Looks for the password in steps of 8 bytes. The 38 characters used below give pieces at 0,
    // 8, 16 and 24; one at 32 would reach 40, past the end, so the last six characters are not
    // searched for.
    for (size_t at = 0; at + 8 <= password.size(); at += 8)
        if (left.find(password.substr(at, 8)) != std::string::npos) found.push_back(password.substr(at, 8));
    return found;
}
}  // namespace

namespace {
// A server whose answer to the password takes its time when slow is set: the client waits for
// the reply.
Pop3TestServer::Script loginOf(bool slow) {
    return [slow](Pop3TestServer::Link& l) {
        l.send("+OK\r\n");
        l.answer("+OK\r\n");
        std::string pass;
        // Reads the PASS line itself instead of using answer(), which leaves room for the delay
        // between receiving the password and accepting it.
        l.readLine(pass);
        if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        l.send("+OK\r\n");
        l.answer("+OK 2 2\r\n");
    };
}

void expectNoPasswordLeft(SSL_CTX* tls) {
    const std::string password = "hunter2-Zq8w-and-longer-than-any-reply";
    // The slow server comes first because the linker binds a routine at its first call in the
    // process. After a prompt run the routines would already be bound, and the case described
    // below would not arise.
    for (bool slow : {true, false}) {
        SCOPED_TRACE(slow ? "a slow server" : "a prompt server");
        Pop3TestServer server(loginOf(slow), tls);
        LONG count = -1;
        EXPECT_EQ(passwordLeftOnStack(server, password, tls ? POP3_TLS_ALWAYS : POP3_TLS_BY_PORT, count),
                  std::vector<std::string>{});
        // Proves that the login went through. A check that failed before sending the password
        // would leave nothing on the stack either and would pass for the wrong reason.
        EXPECT_EQ(count, 2);
        EXPECT_EQ(server.lines(), (Lines{"USER joe\r\n", "PASS " + password + "\r\n", "STAT\r\n"}));
    }
}
}  // namespace

// Wherever the exchange leaves the password it is wiped when the check returns: its own line,
// and the vector registers the C library copied it through, which the dynamic linker saves on
// the stack when it binds a routine at its first call (in a fresh process, with a server slow to
// accept the password, that happens below the call).
TEST(Pop3MessageCount, ThePasswordDoesNotStayOnTheStack) { expectNoPasswordLeft(nullptr); }

TEST_F(TlsFixture, ThePasswordDoesNotStayOnTheStack) {
    auto kc = pki.server("IP:127.0.0.1", true);
    SSL_CTX* ctx = serverContext(kc);
    expectNoPasswordLeft(ctx);
    SSL_CTX_free(ctx);
    testpki::free(kc);
}

// Replies are read a line at a time however the server's sends cut them: several in one
// segment, one in pieces, pieces that span lines, a last line cut off by the end of the stream;
// in clear and over TLS.
TEST_F(TlsFixture, LinesAreReadWholeHoweverTheyArrive) {
    auto kc = pki.server("IP:127.0.0.1", true);
    SSL_CTX* ctx = serverContext(kc);
    // The chunks are what the server sends, one call each, and the lines are what the client must
    // read back. A lone line feed ends a line too, and line ends are kept in the result.
    struct Case {
        const char* what;
        Lines chunks;
        Lines lines;
    } cases[] = {
        {"a line per send", {"+OK a\r\n", "+OK b\r\n"}, {"+OK a\r\n", "+OK b\r\n"}},
        {"three lines in one send", {"+OK a\r\n+OK b\r\n.\r\n"}, {"+OK a\r\n", "+OK b\r\n", ".\r\n"}},
        {"a line in pieces", {"+O", "K 1", "2 3\r", "\n"}, {"+OK 12 3\r\n"}},
        {"pieces across lines", {"+OK a\r\n+O", "K b\r\n+OK c", "\r\n"}, {"+OK a\r\n", "+OK b\r\n", "+OK c\r\n"}},
        {"a last line without its end", {"+OK a\r\n", "tail"}, {"+OK a\r\n", "tail"}},
        {"empty lines", {"\n\n+OK\n"}, {"\n", "\n", "+OK\n"}},
    };
    // The cast gives both elements of the list the same type, which a bare nullptr next to a
    // context pointer would not.
    for (SSL_CTX* tls : {static_cast<SSL_CTX*>(nullptr), ctx}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tls ? "TLS: " : "in clear: ") + c.what);
            Pop3TestServer server(
                [&c](Pop3TestServer::Link& l) {
                    for (const std::string& chunk : c.chunks) {
                        l.send(chunk);
                        // apart, so that each arrives on its own
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    // Ends the stream, which is what completes the unfinished "tail" line and lets
                    // the reading loop see a 0.
                    l.closeWrite();
                },
                tls);
            LONG s = tcpConnect("127.0.0.1", server.port().c_str());
            ASSERT_GE(s, 0);
            if (tls) {
                ASSERT_EQ(tcpStartTls(s, "127.0.0.1"), 0);
            }
            Lines got;
            // Longer than any line in the table, so no line is cut for want of room and every
            // split seen here comes from the sends.
            char buf[64];
            // Stops at the end of the stream or on an error. The limit of 10 lines keeps a reader
            // that goes on returning data from looping without end.
            for (LONG n; got.size() < 10 && (n = tcpReceiveLine(s, buf, sizeof buf)) > 0;) {
                EXPECT_EQ(static_cast<size_t>(n), std::strlen(buf));
                got.push_back(buf);
            }
            EXPECT_EQ(got, c.lines);
            EXPECT_EQ(tcpReceiveLine(s, buf, sizeof buf), 0) << "the end of the stream";
            tcpClose(s);
            server.finish();
        }
    }
    SSL_CTX_free(ctx);
    testpki::free(kc);
}

TEST_F(TlsFixture, CertificatesThatFailVerificationFailTheCheck) {
    struct Case {
        const char* what;
        const char* host;
        const char* names;
        bool trusted;
    } cases[] = {
        {"unknown authority", "127.0.0.1", "IP:127.0.0.1,DNS:localhost", false},
        {"issued for another name", "localhost", "DNS:other.example,IP:127.0.0.1", true},
        {"issued for another address", "127.0.0.1", "DNS:localhost,IP:127.0.0.2", true},
    };
    for (const auto& c : cases) {
        auto kc = pki.server(c.names, c.trusted);
        SSL_CTX* ctx = serverContext(kc);
        Pop3TestServer server(standard("+OK 7 7000\r\n"), ctx);
        EXPECT_EQ(check(server, "joe", "secret", 5000, POP3_TLS_ALWAYS, c.host), 0) << c.what;
        EXPECT_TRUE(server.handshakeFailed()) << c.what;
        EXPECT_EQ(server.lines(), Lines{}) << "nothing of the account is sent: " << c.what;
        SSL_CTX_free(ctx);
        testpki::free(kc);
    }
}

TEST_F(TlsFixture, APlainServerFailsATlsCheck) {
    Pop3TestServer server(standard("+OK 7 7\r\n"));
    EXPECT_EQ(check(server, "joe", "secret", 2000, POP3_TLS_ALWAYS), 0);
    // The plain server may record bytes of the TLS handshake as lines, so the list need not be
    // empty. What counts is that no USER command is among them.
    for (const auto& line : server.lines()) EXPECT_EQ(line.find("USER"), std::string::npos) << "only the handshake";
}

TEST_F(TlsFixture, Port995ChoosesTlsAndOtherPortsStayPlain) {
    // Port 995 is bound in a namespace of our own, where the port is free and ours to take.
    std::string trust = pki.trustFile();
    auto kc = pki.server("IP:127.0.0.1", true);
    RUN_IN_NETNS([&]() -> std::string {
        tcpipSetTrustFile(trust.c_str());
        SSL_CTX* ctx = serverContext(kc);
        // Failures are collected as text because the body runs in a forked child: its returned
        // string is what reaches the parent, while a failed expectation there would be lost.
        std::string failure;
        {
            // The servers on 995 have a block each, so the first is destroyed and its port
            // released before the second binds the same number.
            Pop3TestServer tls(standard("+OK 4 400\r\n"), ctx, 995);
            if (!tls.bound()) return "SKIP:cannot bind port 995 in the namespace";
            LONG n = pop3MessageCount("127.0.0.1", "995", "joe", "secret");
            tls.finish();
            if (n != 4) failure += "TLS on 995 gave " + std::to_string(n) + "; ";
        }
        {
            Pop3TestServer plain(standard("+OK 4 400\r\n"), nullptr, 995);
            // The leading blank shows that TLS is chosen by the converted number and not by
            // comparing the text with "995". The plain server cannot complete a handshake, so the
            // count must be 0.
            LONG n = pop3MessageCount("127.0.0.1", " 995", "joe", "secret");
            plain.finish();
            if (n != 0) failure += "a plain server on 995 answered; ";
        }
        {
            // On 110 the check asks for STLS first; a server that knows no CAPA stays plain.
            Pop3TestServer plain(
                [](Pop3TestServer::Link& l) {
                    l.send("+OK POP3 ready\r\n");
                    l.answer("-ERR unknown command\r\n");
                    l.answer("+OK user\r\n");
                    l.answer("+OK logged in\r\n");
                    l.answer("+OK 6 600\r\n");
                },
                nullptr, 110);
            LONG n = pop3MessageCount("127.0.0.1", "110", "joe", "secret");
            plain.finish();
            if (n != 6) failure += "plain on 110 gave " + std::to_string(n) + "; ";
            Lines sent = {"CAPA\r\n"};
            sent.insert(sent.end(), kLogin.begin(), kLogin.end());
            if (plain.lines() != sent) failure += "plain on 110 sent other lines; ";
        }
        SSL_CTX_free(ctx);
        return failure;
    });
    testpki::free(kc);
}

// The system's store as update-ca-certificates leaves it: a bundle file and a folder of links
// named by subject hash, here in a folder of our own that SSL_CERT_FILE and SSL_CERT_DIR point at.
TEST(SystemTrustStore, ChangesAreSeenAtTheNextCheck) {
    testpki::Pki pki;
    char tmpl[] = "/tmp/tarvex-store-XXXXXX";
    const std::string store = mkdtemp(tmpl);
    const std::string bundle = store + "/ca-certificates.crt";
    const std::string folder = store + "/certs";
    std::filesystem::create_directory(folder);
    char hash[16];
    // OpenSSL finds a certificate in a folder by file name: the hash of the subject as eight hex
    // digits, then a dot and a number, 0 being the first with that hash.
    std::snprintf(hash, sizeof hash, "%08lx.0", X509_subject_name_hash(pki.authority()));
    const std::string link = folder + "/" + hash;
    const std::string authority = store + "/authority.pem";
    testpki::writeCert(authority, pki.authority());
    setenv("SSL_CERT_FILE", bundle.c_str(), 1);
    setenv("SSL_CERT_DIR", folder.c_str(), 1);
    tcpipSetTrustFile(nullptr);

    // Each change is stamped with its own modification time, as one made a while later would be.
    int stamp = 0;
    // The stamp grows by one second per call, so two changes made within the same clock tick still
    // differ in modification time. The first element of the list is evaluated before the second,
    // which gives both times the same value.
    auto touch = [&](const std::string& path) {
        timespec times[2] = {{1700000000 + ++stamp, 0}, {1700000000 + stamp, 0}};
        utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    // The new bundle is written beside the old one and renamed over it, so a reader finds either
    // the old file or the new one and no half-written state.
    auto writeBundle = [&](X509* cert) {
        testpki::writeCert(bundle + ".new", cert);
        std::rename((bundle + ".new").c_str(), bundle.c_str());
        touch(bundle);
    };
    // The steps are cumulative and their order matters. In the fourth the bundle holds just the
    // rogue authority, so a count of 7 can come from the folder's link alone; removing that link
    // in the fifth must therefore give 0.
    struct Step {
        const char* what;
        std::function<void()> change;
        LONG count;
    } steps[] = {
        {"the authority in the bundle", [&] { writeBundle(pki.authority()); }, 7},
        {"the authority removed from the bundle", [&] { writeBundle(pki.rogueAuthority()); }, 0},
        {"the authority added to the bundle again", [&] { writeBundle(pki.authority()); }, 7},
        {"the authority only in the folder",
         [&] {
             writeBundle(pki.rogueAuthority());
             std::filesystem::create_symlink(authority, link);
             touch(folder);
         },
         7},
        {"the authority's link removed from the folder",
         [&] {
             std::filesystem::remove(link);
             touch(folder);
         },
         0},
    };
    for (const auto& step : steps) {
        step.change();
        // The server's certificate comes from the same authority in each step, so the outcome
        // depends on the store and on nothing else.
        auto kc = pki.server("IP:127.0.0.1", true);
        SSL_CTX* ctx = serverContext(kc);
        Pop3TestServer server(standard("+OK 7 7000\r\n"), ctx);
        EXPECT_EQ(check(server, "joe", "secret", 5000, POP3_TLS_ALWAYS), step.count) << step.what;
        SSL_CTX_free(ctx);
        testpki::free(kc);
    }
    // The environment belongs to the whole process. Left set, the variables would point later
    // tests at a folder that is about to be deleted.
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    tcpipSetTrustFile(nullptr);
    std::filesystem::remove_all(store);
}

TEST(Pop3Stls, AnOfferedStlsMustRunBeforeTheLoginAndAServerWithoutCapaGoesOnInClear) {
    struct Case {
        const char* what;
        Pop3TestServer::Script script;
        // Here -1 marks a failed check, which pop3CheckMailbox keeps apart from an empty mailbox
        // with a count of 0, as the last case has.
        LONG count;
        BOOL inClear;
        Lines sent;
    } cases[] = {
        {"STLS refused after it was offered",
         [](Pop3TestServer::Link& l) {
             l.send("+OK ready\r\n");
             l.answer("+OK capabilities\r\nUSER\r\nSTLS\r\n.\r\n");
             // Once STLS has been offered, its refusal ends the dialogue: the transcript stops at
             // STLS and neither USER nor PASS goes out in clear.
             l.answer("-ERR not now\r\n");
         },
         -1, TRUE, {"CAPA\r\n", "STLS\r\n"}},
        {"no CAPA at all",
         [](Pop3TestServer::Link& l) {
             l.send("+OK ready\r\n");
             l.answer("-ERR unknown command\r\n");
             l.answer("+OK\r\n");
             l.answer("+OK\r\n");
             l.answer("+OK 2 200\r\n");
         },
         2, TRUE, {"CAPA\r\n", "USER joe\r\n", "PASS secret\r\n", "STAT\r\n"}},
        {"CAPA without STLS",
         [](Pop3TestServer::Link& l) {
             l.send("+OK ready\r\n");
             // STLSX merely begins with the wanted name. The capability has to match as a whole
             // word, or the client would send an STLS that this server did not offer.
             l.answer("+OK\r\nTOP\r\nUSER\r\nSTLSX\r\n.\r\n");
             l.answer("+OK\r\n");
             l.answer("+OK\r\n");
             l.answer("+OK 0 0\r\n");
         },
         0, TRUE, {"CAPA\r\n", "USER joe\r\n", "PASS secret\r\n", "STAT\r\n"}},
    };
    for (auto& c : cases) {
        Pop3TestServer server(c.script);
        // 7 is neither TRUE nor FALSE, so a successful check that left the flag unset would fail
        // the comparison below.
        BOOL inClear = 7;
        char why[160] = "";
        LONG n = pop3CheckMailbox("127.0.0.1", server.port().c_str(), "joe", "secret", 3000, POP3_TLS_OFFERED, why,
                                  sizeof why, &inClear);
        server.finish();
        EXPECT_EQ(n, c.count) << c.what << ": " << why;
        // The flag is compared for checks that succeeded; the value in the refused case's row is
        // not looked at.
        if (n >= 0) {
            EXPECT_EQ(inClear, c.inClear) << c.what;
        }
        EXPECT_EQ(server.lines(), c.sent) << c.what;
    }
}
