// TCP client and POP3 mailbox count: four small TCP operations and the POP3 dialogue on them.
#pragma once

#include <cstddef>

#include "pm/types.h"

// The whole exchange of one check, from the connection attempt to the last reply, is bounded
// by this many milliseconds; after that every step fails like a refused one.
inline constexpr ULONG POP3_EXCHANGE_MS = 15000;

// The POP3 port on which the dialogue runs over TLS from the first byte.
inline constexpr USHORT POP3_TLS_PORT = 995;

// The port a text names, converted like the standard decimal conversion (leading white space,
// an optional sign, digits up to the first other character) and kept to its low 16 bits.
USHORT tcpPortFromText(PCSZ port);

// Connects to host (looked up as given) at port, making the per-process socket set-up first when
// socketLibraryReady says it has not been made. The socket, or -1 the host did not resolve,
// -2 the port is 0, -3 no socket, -4 the connection failed.
LONG tcpConnect(PCSZ host, PCSZ port);
// The same with the exchange bounded by budgetMs instead of POP3_EXCHANGE_MS.
LONG tcpConnectWithin(PCSZ host, PCSZ port, ULONG budgetMs);
// Runs TLS over the connected socket with the server's certificate checked for host.
// 0, or -1 when the handshake or the verification failed.
LONG tcpStartTls(LONG socket, PCSZ host);
// Sends the whole text. Its length, -1 for a negative socket or no text, -2 when the send failed.
LONG tcpSendText(LONG socket, PCSZ text);
// Reads one line, a byte at a time, up to and including its line feed or capacity - 1 bytes; the
// server's orderly close also ends it. The buffer is always NUL-terminated. The count stored,
// -1 for a negative socket or no buffer, -2 when the receive failed or the time ran out first.
LONG tcpReceiveLine(LONG socket, char* buffer, LONG capacity);
// Shuts the socket down in both directions and closes it. 0.
LONG tcpClose(LONG socket);

// Sends the text in buffer and reads the reply line into it. A reply longer than the buffer
// keeps its start; the rest of that line is read and dropped. 1 for a reply starting "+OK",
// 0 for any other reply, negative when sending or receiving failed or there is no buffer.
LONG pop3Command(LONG socket, char* buffer, LONG capacity);

// Logs in and asks STAT: the number of messages waiting, or 0 on any failure. The count is the
// plain decimal word after "+OK", at most 2^31 - 1; a reply with anything else counts nothing.
// The greeting and every reply are read as whole lines, however long. The line that carried the
// password is wiped once its reply is in. The dialogue ends by
// closing the connection, never with QUIT, so nothing in the mailbox changes. A user name or
// password that holds a carriage return or line feed fails the check before anything is sent.
// On POP3_TLS_PORT the dialogue runs over TLS; on POP3_PLAIN_PORT it runs STLS first where the
// server's CAPA offers it.
LONG pop3MessageCount(PCSZ server, PCSZ port, PCSZ user, PCSZ password);

// The usual plain POP3 port, on which the dialogue asks for STLS.
inline constexpr USHORT POP3_PLAIN_PORT = 110;

// How pop3MessageCountWithin chooses the transport.
inline constexpr ULONG POP3_TLS_BY_PORT = 0;  // TLS on POP3_TLS_PORT, STLS on POP3_PLAIN_PORT, else plain
inline constexpr ULONG POP3_TLS_ALWAYS = 1;
inline constexpr ULONG POP3_TLS_OFFERED = 2;  // STLS where the server offers it, whatever the port

// pop3MessageCount with its time bound and transport rule given.
LONG pop3MessageCountWithin(PCSZ server, PCSZ port, PCSZ user, PCSZ password, ULONG budgetMs, ULONG tlsRule);

// The same exchange that tells a failure from an empty mailbox: the count, or -1 with the reason
// in why (at most whySize bytes with the NUL; why may be null). A server's refusal is quoted in
// printable characters.
// inClear (may be null) tells whether the account went unencrypted: no TLS ran.
LONG pop3CheckMailbox(PCSZ server, PCSZ port, PCSZ user, PCSZ password, ULONG budgetMs, ULONG tlsRule, char* why,
                      size_t whySize, BOOL* inClear = nullptr);
