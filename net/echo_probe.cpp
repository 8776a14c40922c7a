/*
 * Sends ICMP echo requests and measures how long a host takes to answer. pingCount repeats
 * pingHost, which is pingHostWithin with the standard wait; that function resolves the host, sends
 * through sendEchoRequest and hands each arriving message to judgeEchoMessage until one settles
 * the probe or time runs out. Each thread keeps one socket for its probes, while all threads draw
 * sequence numbers from the shared echoSequence, which tell a probe's own reply from late ones.
 */
#include "net/echo_probe.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "net/echo_reply.h"
#include "pm/dos/dos.h"
#include "pm/dos/dos_perf.h"

// Wraps from 65535 to 0, so a number comes back only after 65536 requests.
std::atomic<USHORT> echoSequence{0};

namespace {
constexpr BYTE kEchoRequest = 8;
constexpr BYTE kPayloadByte = 0x5A;

double ticks(const QWORD& t) { return t.ulHi * 4294967296.0 + t.ulLo; }

// Each probing thread keeps its echo socket from one probe to the next. What a past probe left
// unread (a late reply, an error about it) carries that probe's sequence number and is passed
// over by the next one.
struct KeptEchoSocket {
    LONG s = -1;
    ~KeptEchoSocket() {
        if (s >= 0) tcpipClose(s);
    }
};

// The identifier matters only when the socket is opened; later calls on the same thread return the
// kept one. A failed open leaves -1, so the next probe tries again.
LONG keptEchoSocket(const BYTE identifier[2]) {
    thread_local KeptEchoSocket kept;
    if (kept.s < 0) kept.s = tcpipEchoSocket(identifier);
    return kept.s;
}
}  // namespace

USHORT icmpChecksum(const void* bytes, ULONG length) {
    const auto* p = static_cast<const BYTE*>(bytes);
    uint32_t sum = 0;
    ULONG i = 0;
    for (; i + 1 < length; i += 2) {
        uint16_t word;
        // Copying the two bytes avoids an unaligned read, as the buffer may start at an odd
        // address.
        std::memcpy(&word, p + i, 2);
        sum += word;
    }
    if (i < length) {
        BYTE last[2] = {p[i], 0};
        uint16_t word;
        std::memcpy(&word, last, 2);
        sum += word;
    }
    // Carries are folded back in twice because the first fold can carry again: 0x1FFFF becomes
    // 0x10000, then 0x10001, whose low 16 bits are 1.
    sum = (sum >> 16) + (sum & 0xFFFFu);
    sum += sum >> 16;
    return static_cast<USHORT>(~sum & 0xFFFFu);
}

// The request must have room for 8 + size bytes, with the payload already filled in, since the
// checksum covers it.
LONG sendEchoRequest(LONG socket, const TCPIPADDR* destination, BYTE* request, LONG size) {
    if (!request || size < 0) return -1;
    USHORT sequence = echoSequence.fetch_add(1, std::memory_order_relaxed);
    PID pid = DosQueryProcessId();
    request[0] = kEchoRequest;
    request[1] = 0;
    // The checksum field has to be zero while the sum is taken; the result is stored over it
    // afterwards.
    request[2] = 0;
    request[3] = 0;
    request[4] = static_cast<BYTE>(pid & 0xFF);
    request[5] = static_cast<BYTE>((pid >> 8) & 0xFF);
    request[6] = static_cast<BYTE>(sequence & 0xFF);
    request[7] = static_cast<BYTE>(sequence >> 8);
    USHORT checksum = icmpChecksum(request, static_cast<ULONG>(8 + size));
    std::memcpy(request + 2, &checksum, 2);
    return tcpipSendTo(socket, request, static_cast<ULONG>(8 + size), destination) < 0 ? -1 : 0;
}

LONG pingHostWithin(PCSZ host, LONG size, ULONG waitMs) {
    if (!host || size < 0) return -1;
    ULONG frequency = 0;
    DosTmrQueryFreq(&frequency);
    // The frequency is the divisor of the time calculations below.
    if (frequency == 0) return -1;
    PID pid = DosQueryProcessId();
    const BYTE identifier[2] = {static_cast<BYTE>(pid & 0xFF), static_cast<BYTE>((pid >> 8) & 0xFF)};
    LONG s = keptEchoSocket(identifier);
    if (s < 0) return ECHO_NO_SOCKET;

    TCPIPADDR destination;
    destination.port = tcpipHostToNetShort(7);
    destination.address = tcpipDottedAddress(host);
    if (destination.address == TCPIP_INADDR_NONE) {
        ULONG resolved = TCPIP_INADDR_NONE;
        if (tcpipLookupHost(host, &resolved)) destination.address = resolved;
    }
    if (destination.address == TCPIP_INADDR_NONE) return -1;

    ULONG requestSize = static_cast<ULONG>(size) + 28;
    // Room for the largest message that can concern us whole, an error quoting our request
    // behind an IP header with options; a message cut to the buffer cannot verify its checksum.
    ULONG replySize = static_cast<ULONG>(size) + 8 + 60 + 8 + 8;
    std::unique_ptr<BYTE[]> request(new BYTE[requestSize]);
    std::unique_ptr<BYTE[]> reply(new BYTE[replySize]);
    std::memset(request.get(), kPayloadByte, requestSize);

    QWORD t0;
    // The clock starts after the name lookup, so a slow lookup neither uses up the wait nor counts
    // as round-trip time.
    DosTmrQueryTime(&t0);
    sendEchoRequest(s, &destination, request.get(), size);
    BYTE id[2] = {request[4], request[5]};
    tcpipEchoIdentifier(s, id);  // a ping socket's stack may have put its own identifier in
    const BYTE seq[2] = {request[6], request[7]};

    LONG result = -1;
    for (;;) {
        QWORD now;
        DosTmrQueryTime(&now);
        // Time is measured from the send on each pass, so a stream of foreign messages cannot
        // prolong the wait.
        double elapsedMs = (ticks(now) - ticks(t0)) * 1000.0 / frequency;
        if (elapsedMs >= waitMs) break;
        // The added 1 makes up for the cut-off fraction: with 0.4 ms left the cast gives 0, which
        // would not wait at all.
        if (tcpipWaitReadable(s, static_cast<ULONG>(waitMs - elapsedMs) + 1) != 1) break;
        ULONG from = 0;
        LONG n = tcpipReceiveIcmp(s, reply.get(), replySize, &from);
        if (n < 0) break;
        EchoVerdict v = judgeEchoMessage(reply.get(), n, from, destination.address, id, seq);
        if (v == EchoVerdict::refused) break;
        if (v == EchoVerdict::answered) {
            QWORD t1;
            DosTmrQueryTime(&t1);
            // Fractions are dropped, so a reply after 0.7 ms gives 0. Zero is thus a success, and
            // callers must test for r >= 0.
            result = static_cast<LONG>((ticks(t1) - ticks(t0)) * 1000.0 / frequency);
            break;
        }
    }
    return result;
}

LONG pingHost(PCSZ host, LONG size) { return pingHostWithin(host, size, ECHO_WAIT_MS); }

LONG pingCount(PCSZ host, LONG tries, LONG size) {
    LONG successes = 0;
    for (LONG i = 0; i < tries; ++i) {
        LONG r = pingHost(host, size);
        // Discards successes already counted, so the caller sees either a full count or this code.
        // A silent host can hold the caller for about 20 seconds with two tries, as each may wait
        // ECHO_WAIT_MS.
        if (r == ECHO_NO_SOCKET) return ECHO_NO_SOCKET;
        DosSleep(32);
        if (r >= 0) ++successes;
    }
    return successes;
}
