#include "net/pop3_client.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "net/stack_wipe.h"
#include "pm/tcpip/ifstats.h"
#include "pm/tcpip/tcpip.h"
#include "samplers/interface_stats.h"

namespace {
constexpr LONG kLineSize = 512;

bool startsWithOk(const char* text) { return std::strncmp(text, "+OK", 3) == 0; }

bool holdsLineBreak(PCSZ text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

// The message count of a STAT reply: after "+OK" and its blanks, a run of decimal digits that
// ends the word and fits a signed count. Anything else ("+OK -5 100", "+OK 4294967297",
// "+OK 3x") is not a count and gives 0.
LONG statCount(const char* reply) {
    if (!startsWithOk(reply)) return 0;
    const char* p = reply + 3;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p < '0' || *p > '9') return 0;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10u + static_cast<uint64_t>(*p - '0');
        if (value > 0x7FFFFFFFu) return 0;
    }
    if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return 0;
    return static_cast<LONG>(value);
}

// Reads one reply line into the buffer. A line longer than the buffer keeps its start and the
// rest of it, up to its line feed, is read and dropped, so that it cannot pass for the next
// reply. The count stored, or -2 when the rest did not arrive whole.
LONG receiveReply(LONG socket, char* buffer, LONG capacity) {
    LONG stored = tcpReceiveLine(socket, buffer, capacity);
    if (stored != capacity - 1 || buffer[stored - 1] == '\n') return stored;
    for (;;) {
        char rest[kLineSize];
        LONG rc = tcpipReceiveLine(socket, rest, sizeof rest);
        if (rc == 0 || (rc > 0 && rest[rc - 1] == '\n')) return stored;
        if (rc < 0) return -2;
    }
}

// Overwrites the password's line, and what the exchange's calls left of it below this frame, on
// every way out of the call.
struct WipedLine {
    char text[kLineSize];
    ~WipedLine() {
        explicit_bzero(text, sizeof text);
        wipeStackBelow();
    }
};

// Formats one command line into the buffer; false when it does not fit whole.
bool formatCommand(char* buffer, const char* format, PCSZ argument) {
    int n = std::snprintf(buffer, kLineSize, format, argument ? argument : "");
    return n >= 0 && n < kLineSize;
}
}  // namespace

USHORT tcpPortFromText(PCSZ port) {
    if (!port) return 0;
    const char* p = port;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<uint32_t>(*p - '0');
        ++p;
    }
    if (negative) value = 0u - value;
    return static_cast<USHORT>(value & 0xFFFFu);
}

LONG tcpConnectWithin(PCSZ host, PCSZ port, ULONG budgetMs) {
    if (socketLibraryReady.load(std::memory_order_relaxed) == 0) {
        sockInit();
        socketLibraryReady.store(1, std::memory_order_relaxed);
    }
    ULONG address = 0;
    if (!host || !tcpipLookupHost(host, &address)) return -1;
    USHORT portNumber = tcpPortFromText(port);
    if (portNumber == 0) return -2;
    TCPIPADDR to;
    to.address = address;
    to.port = tcpipHostToNetShort(portNumber);
    LONG s = tcpipStreamSocket();
    if (s < 0) return -3;
    if (tcpipConnect(s, &to, budgetMs) != 0) {
        tcpipClose(s);
        return -4;
    }
    return s;
}

LONG tcpConnect(PCSZ host, PCSZ port) { return tcpConnectWithin(host, port, POP3_EXCHANGE_MS); }

LONG tcpStartTls(LONG socket, PCSZ host) {
    if (socket < 0) return -1;
    return tcpipStartTls(socket, host) == 0 ? 0 : -1;
}

LONG tcpSendText(LONG socket, PCSZ text) {
    if (socket < 0 || !text) return -1;
    ULONG len = static_cast<ULONG>(std::strlen(text));
    if (tcpipSend(socket, text, len) < 0) return -2;
    return static_cast<LONG>(len);
}

LONG tcpReceiveLine(LONG socket, char* buffer, LONG capacity) {
    if (socket < 0 || !buffer || capacity < 1) return -1;
    LONG stored = 0;
    LONG rc = 1;
    while (stored < capacity - 1) {
        rc = tcpipReceiveLine(socket, buffer + stored, static_cast<ULONG>(capacity - 1 - stored));
        if (rc <= 0) break;
        stored += rc;
        if (buffer[stored - 1] == '\n') break;
    }
    buffer[stored] = '\0';
    // Only the line feed or the server's orderly close ends a line; a receive cut off by the
    // time limit or by an error leaves a line that may be missing its end ("+OK 5" of "+OK 57").
    return rc < 0 ? -2 : stored;
}

LONG tcpClose(LONG socket) {
    tcpipShutdown(socket);
    tcpipClose(socket);
    return 0;
}

LONG pop3Command(LONG socket, char* buffer, LONG capacity) {
    if (!buffer) return -1;
    LONG rc = tcpSendText(socket, buffer);
    if (rc < 0) return rc;
    rc = receiveReply(socket, buffer, capacity);
    if (rc < 0) return rc;
    return startsWithOk(buffer) ? 1 : 0;
}

namespace {
// Writes a failure's reason; a server's reply is added in printable characters only, without
// its line end, so that it can stand in a tooltip.
LONG failWith(char* why, size_t whySize, const char* reason, const char* reply = nullptr) {
    if (!why || whySize == 0) return -1;
    int n = std::snprintf(why, whySize, "%s", reason);
    if (reply && *reply && n >= 0 && static_cast<size_t>(n) + 3 < whySize) {
        size_t at = static_cast<size_t>(n);
        why[at++] = ':';
        why[at++] = ' ';
        for (const char* p = reply; *p && *p != '\r' && *p != '\n' && at + 1 < whySize && p - reply < 80; ++p)
            why[at++] = (*p >= 0x20 && *p < 0x7F) ? *p : '?';
        why[at] = '\0';
    }
    return -1;
}

// A STAT reply whose count is a plain zero ("+OK 0 0").
bool statSaysZero(const char* reply) {
    const char* p = reply + 3;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '0') return false;
    while (*p == '0') ++p;
    return *p == '\0' || *p == ' ' || *p == '\t' || *p == '\r' || *p == '\n';
}

// Asks CAPA: 1 when the server lists STLS, 0 when it does not (or knows no CAPA), -1 when the
// exchange failed. The list's lines are read to its end, the line of a single dot.
LONG offersStls(LONG s, char* buffer) {
    std::strcpy(buffer, "CAPA\r\n");
    LONG rc = pop3Command(s, buffer, kLineSize);
    if (rc <= 0) return rc;
    bool stls = false;
    for (int lines = 0; lines < 256; ++lines) {
        if (receiveReply(s, buffer, kLineSize) <= 0) return -1;
        if (std::strcmp(buffer, ".\r\n") == 0 || std::strcmp(buffer, ".\n") == 0) return stls ? 1 : 0;
        if (strncasecmp(buffer, "STLS", 4) == 0 && (buffer[4] == '\r' || buffer[4] == '\n' || buffer[4] == ' '))
            stls = true;
    }
    return -1;  // a list without end
}

const char* connectFailure(LONG rc) {
    switch (rc) {
    case -1: return "the server's name was not found";
    case -2: return "the port is not a number from 1 to 65535";
    case -3: return "no socket could be opened";
    default: return "no connection to the server (refused, unreachable or timed out)";
    }
}
}  // namespace

LONG pop3CheckMailbox(PCSZ server, PCSZ port, PCSZ user, PCSZ password, ULONG budgetMs, ULONG tlsRule, char* why,
                      size_t whySize, BOOL* inClear) {
    if (why && whySize) why[0] = '\0';
    // A line break in the account would let it add commands of its own.
    if (holdsLineBreak(user) || holdsLineBreak(password))
        return failWith(why, whySize, "the user name or password holds a line break");
    LONG s = tcpConnectWithin(server, port, budgetMs);
    if (s < 0) return failWith(why, whySize, connectFailure(s));
    bool tls = tlsRule == POP3_TLS_ALWAYS || tcpPortFromText(port) == POP3_TLS_PORT;
    if (tls && tcpStartTls(s, server) != 0) {
        tcpClose(s);
        return failWith(why, whySize, "TLS failed: no handshake, or the server's certificate was not accepted");
    }
    WipedLine line;
    char* buffer = line.text;
    LONG rc = receiveReply(s, buffer, kLineSize);
    if (rc <= 0 || !startsWithOk(buffer)) {
        tcpClose(s);
        return rc <= 0 ? failWith(why, whySize, "the server sent no greeting")
                       : failWith(why, whySize, "the server refused the session", buffer);
    }
    if (!tls && (tlsRule == POP3_TLS_OFFERED || (tlsRule == POP3_TLS_BY_PORT && tcpPortFromText(port) == POP3_PLAIN_PORT))) {
        rc = offersStls(s, buffer);
        if (rc < 0) {
            tcpClose(s);
            return failWith(why, whySize, "the server stopped answering before the login");
        }
        if (rc == 1) {
            // Offered, so it must run: a server that offers TLS gets no password in clear.
            std::strcpy(buffer, "STLS\r\n");
            rc = pop3Command(s, buffer, kLineSize);
            if (rc <= 0) {
                tcpClose(s);
                return rc < 0 ? failWith(why, whySize, "the server stopped answering before TLS")
                              : failWith(why, whySize, "the server refused the TLS it offered", buffer);
            }
            if (tcpStartTls(s, server) != 0) {
                tcpClose(s);
                return failWith(why, whySize, "TLS failed: no handshake, or the server's certificate was not accepted");
            }
            tls = true;
        }
    }
    if (inClear) *inClear = tls ? FALSE : TRUE;
    if (!formatCommand(buffer, "USER %s\r\n", user)) {
        tcpClose(s);
        return failWith(why, whySize, "the user name is too long");
    }
    rc = pop3Command(s, buffer, kLineSize);
    if (rc > 0) {
        if (!formatCommand(buffer, "PASS %s\r\n", password)) {
            tcpClose(s);
            return failWith(why, whySize, "the password is too long");
        }
        rc = pop3Command(s, buffer, kLineSize);
    }
    if (rc <= 0) {
        tcpClose(s);
        return rc < 0 ? failWith(why, whySize, "the server stopped answering during the login")
                      : failWith(why, whySize, "the server refused the login", buffer);
    }
    // The reply covers only the start of the PASS line; the rest of the password goes now.
    explicit_bzero(buffer, kLineSize);
    std::strcpy(buffer, "STAT\r\n");
    rc = pop3Command(s, buffer, kLineSize);
    if (rc <= 0) {
        tcpClose(s);
        return rc < 0 ? failWith(why, whySize, "the server stopped answering before the count")
                      : failWith(why, whySize, "the server refused the count", buffer);
    }
    LONG count = statCount(buffer);
    tcpClose(s);
    // statCount gives 0 for a reply it cannot read too; that is no count at all.
    if (count == 0 && !statSaysZero(buffer)) return failWith(why, whySize, "the server's count could not be read", buffer);
    return count;
}

LONG pop3MessageCountWithin(PCSZ server, PCSZ port, PCSZ user, PCSZ password, ULONG budgetMs, ULONG tlsRule) {
    LONG count = pop3CheckMailbox(server, port, user, password, budgetMs, tlsRule, nullptr, 0);
    return count < 0 ? 0 : count;
}

LONG pop3MessageCount(PCSZ server, PCSZ port, PCSZ user, PCSZ password) {
    return pop3MessageCountWithin(server, port, user, password, POP3_EXCHANGE_MS, POP3_TLS_BY_PORT);
}
