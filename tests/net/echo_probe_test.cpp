/*
 * Tests the ICMP echo code in steps: the checksum against known bytes, a request sent over a
 * loopback datagram socket, then whole probes of 127.0.0.1. For the forged answers, a responder
 * thread watches a raw socket, records the request and lets the case's react function reply, while
 * the main thread waits in pingHostWithin. expectProbe then compares the result and the recorded
 * request with what the case foresees. The probe helpers return an empty string for success, a
 * text for a failure, and a text starting with SKIP: where the environment does not permit the
 * test.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/echo_probe.h"
#include "netns.h"
#include "pm/dos/dos.h"
#include "pm/tcpip/tcpip.h"

namespace {
using Bytes = std::vector<BYTE>;

Bytes checksumBytes(const Bytes& message) {
    USHORT c = icmpChecksum(message.data(), static_cast<ULONG>(message.size()));
    Bytes out(2);
    std::memcpy(out.data(), &c, 2);
    return out;
}
}  // namespace

// The second row by hand: 0x0102 + 0x0300 = 0x0402, whose complement is 0xFBFD. In the third,
// 0xFFFF + 0xFFFF + 0x0002 = 0x20000; the carry 2 is added back to give 0x0002, and the complement
// is 0xFFFD.
TEST(IcmpChecksum, KnownVectors) {
    struct Case {
        const char* what;
        Bytes message;
        Bytes wire;  // the checksum as it goes into the message
    } cases[] = {
        {"the example of RFC 1071", {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, {0x22, 0x0D}},
        {"odd length: the last byte padded with zero", {0x01, 0x02, 0x03}, {0xFB, 0xFD}},
        {"carries folded", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02}, {0xFF, 0xFD}},
        {"nothing", {}, {0xFF, 0xFF}},
        {"an echo request, id 0x1234, sequence 1", {8, 0, 0, 0, 0x12, 0x34, 0x00, 0x01}, {0xE5, 0xCA}},
    };
    for (const auto& c : cases) EXPECT_EQ(checksumBytes(c.message), c.wire) << c.what;
}

TEST(IcmpChecksum, AMessageWithItsChecksumVerifies) {
    Bytes m = {8, 0, 0, 0, 0x41, 0x42, 0x07, 0x00, 0x5A, 0x5A, 0x5A};
    Bytes c = checksumBytes(m);
    m[2] = c[0];
    m[3] = c[1];
    EXPECT_EQ(icmpChecksum(m.data(), static_cast<ULONG>(m.size())), 0);
}

TEST(SendEchoRequest, BytesOnTheWireAndSequenceNumbers) {
    // A datagram socket on loopback stands in for the echo socket: it receives exactly the bytes sent.
    int rx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    getsockname(rx, reinterpret_cast<sockaddr*>(&sa), &len);
    int tx = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    TCPIPADDR to;
    to.address = sa.sin_addr.s_addr;
    to.port = sa.sin_port;

    PID pid = DosQueryProcessId();
    struct Case {
        // The counter's value before the call is the one sent: 0x1234 goes out as 0x34, 0x12 and
        // leaves 0x1235. The last row shows the 16-bit counter wrapping from 0xFFFF to 0.
        USHORT before;
        BYTE seqLo, seqHi;
        USHORT after;
    } cases[] = {{0, 0, 0, 1}, {1, 1, 0, 2}, {0x1234, 0x34, 0x12, 0x1235}, {0xFFFF, 0xFF, 0xFF, 0}};
    for (const auto& c : cases) {
        echoSequence = c.before;
        BYTE request[56 + 28];
        std::memset(request, 0x5A, sizeof request);
        // This must stop the test on failure, since the recv below has no timeout and would block
        // for good if nothing had been sent.
        ASSERT_EQ(sendEchoRequest(tx, &to, request, 56), 0);
        BYTE got[256];
        ssize_t n = recv(rx, got, sizeof got, 0);
        ASSERT_EQ(n, 64) << "8 header bytes and 56 payload bytes";
        EXPECT_EQ(got[0], 8);
        EXPECT_EQ(got[1], 0);
        EXPECT_EQ(got[4], pid & 0xFF) << "identifier, least significant byte first";
        EXPECT_EQ(got[5], (pid >> 8) & 0xFF);
        EXPECT_EQ(got[6], c.seqLo) << "sequence, least significant byte first";
        EXPECT_EQ(got[7], c.seqHi);
        for (int i = 8; i < 64; ++i) ASSERT_EQ(got[i], 0x5A) << "payload byte " << i;
        EXPECT_EQ(icmpChecksum(got, 64), 0) << "the checksum verifies";
        EXPECT_EQ(std::memcmp(got, request, 64), 0) << "the header is written into the request buffer";
        EXPECT_EQ(echoSequence.load(), c.after);
    }
    EXPECT_EQ(sendEchoRequest(-1, &to, nullptr, 56), -1);
    BYTE request[84] = {};
    EXPECT_EQ(sendEchoRequest(-1, &to, request, 56), -1) << "a send error";
    close(rx);
    close(tx);
}

// ---- probes in a namespace of their own -------------------------------------------------------

namespace {

enum class Socket { ping, raw };

struct Packet {
    Bytes ip;  // the whole IP packet as a raw socket sees it
    // The low four bits of the first byte give the header length in 32-bit words: 0x45 means 5 * 4
    // = 20 bytes to skip. The packet must hold at least that header, or the range is invalid.
    Bytes icmp() const { return Bytes(ip.begin() + (ip[0] & 0x0F) * 4, ip.end()); }
};

int rawSocket(const char* bindTo = nullptr) {
    int s = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (s >= 0 && bindTo) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        inet_pton(AF_INET, bindTo, &sa.sin_addr);
        bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    return s;
}

// Sends the message with its checksum filled in; with damaged, with a checksum one off.
void sendIcmp(int raw, Bytes m, bool damaged = false) {
    // The checksum is computed with its own field zero, so a value copied from the request must go
    // first. m is a copy, which leaves the caller's message untouched; it needs at least 4 bytes.
    m[2] = m[3] = 0;
    USHORT c = icmpChecksum(m.data(), static_cast<ULONG>(m.size()));
    if (damaged) c ^= 0x0100;
    std::memcpy(&m[2], &c, 2);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(raw, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

// An echo reply is the request with type 0 in place of 8; identifier, sequence and payload come
// back as sent. The checksum is stale until sendIcmp renews it.
Bytes replyTo(const Bytes& request) {
    Bytes r = request;
    r[0] = 0;
    return r;
}

// An ICMP error quotes the IP header and the first 8 bytes behind it. Those are the whole echo
// header, so identifier and sequence are there for matching. With a 20-byte IP header the message
// has 8 + 20 + 8 = 36 bytes.
Bytes unreachableAbout(const Packet& p) {
    size_t ihl = (p.ip[0] & 0x0F) * 4;
    Bytes m(8 + ihl + 8, 0);
    m[0] = 3;  // destination unreachable
    m[1] = 1;  // host unreachable
    std::memcpy(m.data() + 8, p.ip.data(), ihl + 8);
    return m;
}

// The crafted answers to one echo request.
struct Forgers {
    int local;  // sends from 127.0.0.1
    int other;  // sends from 127.0.0.2
};
using React = std::function<void(const Forgers&, const Packet&)>;

// Probes 127.0.0.1 once with the given socket kind; when react is set the stack does not answer
// echo requests itself and react answers the request instead. Returns the probe's result and
// stores the request as it went out.
std::string probe(Socket kind, const React& react, ULONG waitMs, LONG* result, Bytes* request) {
    // A lower bound above the upper one makes an empty group range, so nobody may open a ping
    // socket and the raw kind is what remains.
    std::string e = netns::set("net/ipv4/ping_group_range", kind == Socket::ping ? "0 2147483647" : "1 0");
    if (!e.empty()) return "SKIP:" + e;
    e = netns::set("net/ipv4/icmp_echo_ignore_all", react ? "1" : "0");
    if (!e.empty()) return "SKIP:" + e;
    BYTE id[2] = {0, 0};
    LONG s = tcpipEchoSocket(id);
    if (s < 0) return "SKIP:no echo socket";
    int type = 0;
    socklen_t tl = sizeof type;
    getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &tl);
    tcpipClose(s);
    // Checks the kind actually obtained before probing, because a fallback to the other kind would
    // let the cases pass without testing the intended path.
    if (type != (kind == Socket::ping ? SOCK_DGRAM : SOCK_RAW)) return "the echo socket is of the wrong kind";

    Forgers f{rawSocket(), rawSocket("127.0.0.2")};
    // Opened before the ping is sent, so the kernel queues the request here even if the responder
    // thread has not reached its poll yet.
    int watch = rawSocket();
    if (f.local < 0 || f.other < 0 || watch < 0) return "SKIP:no raw socket for the responder";
    std::atomic<bool> seen{false};
    std::thread responder([&] {
        pollfd p{watch, POLLIN, 0};
        while (poll(&p, 1, 3000) > 0) {
            BYTE buf[2048];
            ssize_t n = recv(watch, buf, sizeof buf, 0);
            if (n <= 20) continue;
            Packet pk{Bytes(buf, buf + n)};
            Bytes icmp = pk.icmp();
            if (icmp.empty() || icmp[0] != 8) continue;
            *request = icmp;
            seen = true;
            if (react) react(f, pk);
            return;
        }
    });
    *result = pingHostWithin("127.0.0.1", 56, waitMs);
    // Joining first keeps the sockets open while react may still send, and makes the request
    // written by the thread visible to the caller.
    responder.join();
    close(f.local);
    close(f.other);
    close(watch);
    return seen ? "" : "the request was never seen";
}

// Checks a probe's outcome; "" when it is as expected.
std::string expectProbe(Socket kind, const React& react, bool answered) {
    LONG result = -2;
    Bytes request;
    // Read before the probe, because sending moves the counter on.
    USHORT seq = echoSequence.load();
    // An answered probe gets a generous limit against a slow machine; an unanswered one may have
    // to wait out its limit, so that is short.
    std::string e = probe(kind, react, answered ? 3000 : 800, &result, &request);
    if (!e.empty()) return e;
    if (answered && result < 0) return "an answered probe failed";
    if (!answered && result != -1) return "a probe without its answer gave " + std::to_string(result);
    if (request.size() != 64) return "the request is " + std::to_string(request.size()) + " bytes";
    if (request[6] != (seq & 0xFF) || request[7] != (seq >> 8)) return "the request has the wrong sequence";
    for (size_t i = 8; i < 64; ++i)
        if (request[i] != 0x5A) return "the payload is not all 0x5A";
    if (icmpChecksum(request.data(), 64) != 0) return "the request's checksum does not verify";
    PID pid = DosQueryProcessId();
    // Checked for raw sockets only: on a ping socket Linux replaces the identifier with the
    // socket's own.
    if (kind == Socket::raw && (request[4] != (pid & 0xFF) || request[5] != ((pid >> 8) & 0xFF)))
        return "the request's identifier is not the process id";
    return "";
}

// Every kind of datagram that is not the answer to our request.
void sendForeign(const Forgers& f, const Packet& p) {
    // The three altered replies each differ from the right one in a single field, so that leaving
    // out one comparison in the prober shows up.
    Bytes req = p.icmp();
    Bytes wrongId = replyTo(req);
    wrongId[4] ^= 0xFF;
    Bytes wrongSeq = replyTo(req);
    wrongSeq[6] ^= 0x01;
    Bytes badCode = replyTo(req);
    badCode[1] = 1;
    Bytes timestamp(56, 0);
    timestamp[0] = 13;
    Bytes aboutAnother = unreachableAbout(p);
    // Behind the 8-byte ICMP header and the quoted IP header, byte 6 of the quoted echo header is
    // the low sequence byte: offset 8 + 20 + 6 = 34 without IP options.
    aboutAnother[8 + (p.ip[0] & 0x0F) * 4 + 6] ^= 0x01;  // quotes another sequence number
    sendIcmp(f.local, wrongId);
    sendIcmp(f.local, wrongSeq);
    sendIcmp(f.local, badCode);
    sendIcmp(f.local, timestamp);
    sendIcmp(f.local, req);  // an echo request, as our own request looks on a raw socket
    sendIcmp(f.local, aboutAnother);
    sendIcmp(f.other, replyTo(req));  // the right reply from another address
}

struct ProbeCase {
    const char* what;
    React react;
    bool answered;
};

// The null react of the first row leaves the answer to the stack. Where a reply follows foreign or
// damaged messages, those have to be passed over; in the last row the intact error about our
// request has to end the probe as failed, although a right reply comes after it.
std::vector<ProbeCase> probeCases() {
    return {
        {"the stack's own reply", nullptr, true},
        {"nothing at all", [](const Forgers&, const Packet&) {}, false},
        {"only foreign datagrams", sendForeign, false},
        {"foreign datagrams, then the reply",
         [](const Forgers& f, const Packet& p) {
             sendForeign(f, p);
             sendIcmp(f.local, replyTo(p.icmp()));
         },
         true},
        {"a reply with a wrong checksum",
         [](const Forgers& f, const Packet& p) { sendIcmp(f.local, replyTo(p.icmp()), true); }, false},
        {"an error about the request with a wrong checksum, then the reply",
         [](const Forgers& f, const Packet& p) {
             sendIcmp(f.local, unreachableAbout(p), true);
             sendIcmp(f.local, replyTo(p.icmp()));
         },
         true},
        {"an ICMP error about the request, then the reply",
         [](const Forgers& f, const Packet& p) {
             sendIcmp(f.local, unreachableAbout(p));
             sendIcmp(f.local, replyTo(p.icmp()));
         },
         false},
    };
}

std::string runProbeCases(Socket kind) {
    std::string failures;
    for (const auto& c : probeCases()) {
        std::string e = expectProbe(kind, c.react, c.answered);
        if (e.rfind("SKIP:", 0) == 0) return e;
        if (!e.empty()) failures += std::string(c.what) + ": " + e + "; ";
    }
    return failures;
}

}  // namespace

TEST(PingHost, OverThePingSocket) { RUN_IN_NETNS([] { return runProbeCases(Socket::ping); }); }

TEST(PingHost, OverARawSocket) { RUN_IN_NETNS([] { return runProbeCases(Socket::raw); }); }

TEST(PingCount, EveryTryIsMadeAndAnsweredOnesCounted) {
    RUN_IN_NETNS([]() -> std::string {
        std::string e = netns::set("net/ipv4/ping_group_range", "0 2147483647");
        if (!e.empty()) return "SKIP:" + e;
        USHORT before = echoSequence.load();
        if (pingCount("127.0.0.1", 2, 56) != 2) return "two answered tries were not both counted";
        if (echoSequence.load() != static_cast<USHORT>(before + 2)) return "not every try sent a request";
        if (pingCount("127.0.0.1", 0, 56) != 0) return "no tries counted something";
        if (pingCount("", 2, 56) != 0) return "an empty host answered";
        if (pingCount("255.255.255.255", 1, 56) != 0) return "the all-ones address was probed";
        // Still two beyond the start: the calls with zero tries, an empty host and the all-ones
        // address took no sequence number.
        if (echoSequence.load() != static_cast<USHORT>(before + 2)) return "a host without address was sent to";
        return "";
    });
}

TEST(PingCount, WithoutRightsNothingIsSentAndNoSocketIsSaid) {
    RUN_IN_NETNS([]() -> std::string {
        // Has to be written while the process still has its rights. Below, the group is given up
        // before the user, because after setuid the process could no longer change its group.
        std::string e = netns::set("net/ipv4/ping_group_range", "1 0");
        if (!e.empty()) return "SKIP:" + e;
        // An unprivileged user: no raw socket, and no group is allowed ping sockets.
        if (setgid(65534) != 0 || setuid(65534) != 0) return "SKIP:cannot become an unprivileged user";
        USHORT before = echoSequence.load();
        LONG n = pingCount("127.0.0.1", 2, 56);
        if (n != ECHO_NO_SOCKET) return "pingCount gave " + std::to_string(n) + " without a socket";
        if (echoSequence.load() != before) return "a request was made without a socket";
        return "";
    });
}

TEST(PingHost, LoopbackAnswersHere) {
    BYTE id[2] = {0, 0};
    LONG s = tcpipEchoSocket(id);
    if (s < 0) GTEST_SKIP() << "neither a ping socket (net.ipv4.ping_group_range) nor a raw socket is permitted";
    tcpipClose(s);
    EXPECT_GE(pingHostWithin("127.0.0.1", 56, 3000), 0);
}
