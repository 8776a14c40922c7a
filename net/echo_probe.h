// ICMP echo probe: one echo request to a host and the round-trip time of its reply.
#pragma once

#include <atomic>

#include "pm/tcpip/tcpip.h"
#include "pm/types.h"

// Sequence number of the next echo request; counts every request the process sends.
extern std::atomic<USHORT> echoSequence;

// What pingHost and pingCount return when no echo request can be sent at all: neither a ping
// socket nor a raw ICMP socket opens (no rights), so nothing is known about the host.
inline constexpr LONG ECHO_NO_SOCKET = -2;

// How long a probe waits for its reply.
inline constexpr ULONG ECHO_WAIT_MS = 10000;

// The Internet checksum (RFC 1071) of the bytes, in the byte order in which they were summed:
// stored back into the message as it is, it makes the message verify.
USHORT icmpChecksum(const void* bytes, ULONG length);

// Writes the echo request header into request (type 8, code 0, checksum, the low 16 bits of the
// process id and the next sequence number, each least significant byte first) and sends the
// 8 + size bytes to the destination. 0 unless the send reported an error, then -1.
LONG sendEchoRequest(LONG socket, const TCPIPADDR* destination, BYTE* request, LONG size);

// One probe with size payload bytes: the round-trip time in whole milliseconds, or -1
// (ECHO_NO_SOCKET when no socket for it opens). Each
// message that arrives is judged by judgeEchoMessage: only a checksummed echo reply from the
// probed address with this request's identifier and sequence number answers it; an ICMP error
// about this request fails it at once, and anything else is ignored until the wait is over.
LONG pingHost(PCSZ host, LONG size);
// pingHost waiting waitMs instead of ECHO_WAIT_MS.
LONG pingHostWithin(PCSZ host, LONG size, ULONG waitMs);

// Makes every one of the tries, 32 ms apart, and counts those that were answered;
// ECHO_NO_SOCKET, without further tries, when a try finds no socket to send on.
LONG pingCount(PCSZ host, LONG tries, LONG size);
