// TCP/IP services: host lookup, stream sockets with an optional TLS layer, and the sockets that
// carry ICMP echo requests. Addresses and ports are in network byte order throughout.
//
// Every socket made here is close-on-exec, so a program we start never inherits one.
#pragma once

#include <cstddef>

#include "pm/types.h"

inline constexpr ULONG TCPIP_INADDR_NONE = 0xFFFFFFFFu;

// An IPv4 socket address: the address and the port, both in network byte order.
struct TCPIPADDR {
    ULONG address = 0;
    USHORT port = 0;
};

// The address a dotted text names (as inet_addr reads it), or TCPIP_INADDR_NONE.
ULONG tcpipDottedAddress(PCSZ text);
// Looks the name up with the system's resolver and stores the first IPv4 address found.
// FALSE when the name does not resolve to any IPv4 address.
BOOL tcpipLookupHost(PCSZ name, ULONG* address);
USHORT tcpipHostToNetShort(USHORT value);

// ---- stream sockets ---------------------------------------------------------------------------

// A new TCP socket, or -1.
LONG tcpipStreamSocket();
// Connects the socket. budgetMs bounds the connection and every later send, receive and TLS step
// on this socket together: once it has passed, each of them fails. 0 on success, -1 on failure.
LONG tcpipConnect(LONG s, const TCPIPADDR* to, ULONG budgetMs);
// Runs a TLS handshake over the connected socket. The server's certificate must verify against
// the trust anchors (the system's store unless tcpipSetTrustFile named others, read again when
// their files change) and must be issued for host (a name or a dotted address). From then on
// send and receive go through TLS.
// 0 on success, -1 when the handshake or the verification failed.
LONG tcpipStartTls(LONG s, PCSZ host);
// Sends all length bytes. The count sent, or -1 on failure.
LONG tcpipSend(LONG s, const void* data, ULONG length);
// Receives up to length bytes: the count received, 0 at the end of the stream, -1 on failure.
LONG tcpipReceive(LONG s, void* data, ULONG length);
// Receives up to and including the first line feed, at most length bytes, leaving what follows
// for the next receive. The count received (which ends in the line feed unless length was
// reached or the stream ended), 0 at the end of the stream, -1 on failure.
LONG tcpipReceiveLine(LONG s, void* data, ULONG length);
// Bounds the socket's further steps by budgetMs from now, in place of what was left of the budget
// tcpipConnect gave it: a connection kept open for a long time renews its budget before each wait.
// 0, or -1 for a socket that is not a connected stream.
LONG tcpipSetBudget(LONG s, ULONG budgetMs);
// Shuts the socket down in both directions (ending a TLS session first).
LONG tcpipShutdown(LONG s);
// Closes the socket and releases everything attached to it.
LONG tcpipClose(LONG s);

// Replaces the trust anchors used by tcpipStartTls with the certificates in a PEM file;
// nullptr goes back to the system's store.
void tcpipSetTrustFile(PCSZ pemFile);

// ---- ICMP echo ---------------------------------------------------------------------------------

// A socket for ICMP echo: the unprivileged ping socket where the system allows it (its
// net.ipv4.ping_group_range admits our group), else a raw ICMP socket; -1 when neither opens.
// identifier is the echo identifier as its two bytes appear on the wire; a ping socket asks the
// stack to use it (the stack chooses another when it is taken).
LONG tcpipEchoSocket(const BYTE identifier[2]);
// The two identifier bytes that the stack puts into requests sent on a ping socket (valid after
// the first send). Returns FALSE on a raw socket, where requests go out exactly as written.
BOOL tcpipEchoIdentifier(LONG s, BYTE identifier[2]);
// Sends one datagram. The count sent, or -1.
LONG tcpipSendTo(LONG s, const void* data, ULONG length, const TCPIPADDR* to);
// Waits until the socket is readable: 1 readable, 0 time-out, -1 failure.
LONG tcpipWaitReadable(LONG s, ULONG timeoutMs);
// Receives one ICMP message into buffer, without its IP header, and stores the sender. An error
// that the stack reports for a request sent on a ping socket arrives as the ICMP error message
// itself: type, code, a checksum that verifies (the stack checked the message it received), four
// unused bytes, the IPv4 header of our request (protocol ICMP, destination the probed address)
// and the first 8 bytes of the request. A raw socket's messages come as they arrived, unchecked.
// The length stored (cut to capacity; 0 when nothing usable was waiting), or -1.
LONG tcpipReceiveIcmp(LONG s, void* buffer, ULONG capacity, ULONG* from);
