#include "net/imap_client.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

#include "net/imap_response.h"
#include "net/pop3_client.h"
#include "net/stack_wipe.h"
#include "pm/tcpip/tcpip.h"

namespace {

constexpr size_t kCommandSize = 1280;  // the longest command: LOGIN with both texts quoted in full
constexpr ULONG kIdleStepMs = 15000;   // a step of the idling session that waits on the server

// The user name and password as IMAP strings: quoted, with quotes and backslashes escaped, or as
// a literal when they hold a line break or a byte outside 7-bit text, which quoting cannot carry.
// `waits` collects the places after which the server's go-ahead for the literal is awaited.
struct CommandText {
    char text[kCommandSize];
    size_t length = 0;
    size_t waits[2] = {};
    int waitCount = 0;
    bool overflow = false;

    void add(const char* bytes, size_t n) {
        if (length + n >= sizeof text) {
            overflow = true;
            return;
        }
        std::memcpy(text + length, bytes, n);
        length += n;
    }
    void add(const char* s) { add(s, std::strlen(s)); }
    void addString(const char* s) {
        bool quotable = true;
        for (const char* p = s; *p; ++p) {
            unsigned char c = static_cast<unsigned char>(*p);
            if (c == '\r' || c == '\n' || c >= 0x80) quotable = false;
        }
        if (quotable) {
            add("\"");
            for (const char* p = s; *p; ++p) {
                if (*p == '"' || *p == '\\') add("\\");
                add(p, 1);
            }
            add("\"");
            return;
        }
        char head[24];
        std::snprintf(head, sizeof head, "{%zu}\r\n", std::strlen(s));
        add(head);
        if (waitCount < 2) waits[waitCount++] = length;
        add(s);
    }
    ~CommandText() {
        volatile char* wipe = text;  // the password leaves no copy behind
        for (size_t i = 0; i < sizeof text; ++i) wipe[i] = '\0';
        wipeStackBelow();  // nor in what the login's calls left below this frame
    }
};

void encodeBase64(const unsigned char* in, size_t n, CommandText& out) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < n; i += 3) {
        unsigned v = static_cast<unsigned>(in[i]) << 16;
        if (i + 1 < n) v |= static_cast<unsigned>(in[i + 1]) << 8;
        if (i + 2 < n) v |= in[i + 2];
        char quad[4] = {digits[(v >> 18) & 63], digits[(v >> 12) & 63], i + 1 < n ? digits[(v >> 6) & 63] : '=',
                        i + 2 < n ? digits[v & 63] : '='};
        out.add(quad, 4);
    }
}

using Clock = std::chrono::steady_clock;

}  // namespace

// One connection's state: the socket, what it has read ahead, the capabilities it was told of.
struct ImapIdleSession {
    ImapConnection c;
    char idleTag[16] = {};
    bool idling = false;
};

namespace {

// Connects, runs TLS as the port and the server's offer say, and logs in.
LONG openSession(ImapConnection& c, PCSZ server, PCSZ port, PCSZ user, PCSZ password, ULONG budgetMs, ULONG tlsRule,
                 BOOL* inClear) {
    c = ImapConnection{};
    if (!user || !password) return IMAP_FAILED_ACCOUNT;
    LONG s = tcpConnectWithin(server, port, budgetMs);
    if (s < 0) return IMAP_FAILED_CONNECT;
    c.socket = s;
    if (tlsRule == IMAP_TLS_ALWAYS || tcpPortFromText(port) == IMAP_TLS_PORT) {
        if (tcpStartTls(s, server) != 0) return IMAP_FAILED_TLS;
        c.tls = true;
    }
    ImapResponse r;
    if (imapReadResponse(c, r) != 1) return IMAP_FAILED_SERVER;
    ImapGreeting greeting = imapGreetingOf(c, r);
    if (greeting == ImapGreeting::refused) return IMAP_FAILED_SERVER;
    if (!c.capsKnown && imapRun(c, "CAPABILITY", r) != 1) return IMAP_FAILED_SERVER;
    if (!c.tls) {
        if (c.starttls) {
            // A server that offers TLS gets no password before it is running. Anything the server
            // sent after its go-ahead came before the TLS session, unprotected, and is refused.
            if (imapRun(c, "STARTTLS", r) != 1 || c.inPos != c.inLen) return IMAP_FAILED_SERVER;
            if (tcpStartTls(s, server) != 0) return IMAP_FAILED_TLS;
            c.tls = true;
            imapForgetCapabilities(c);
            if (imapRun(c, "CAPABILITY", r) != 1) return IMAP_FAILED_SERVER;
        } else if (inClear) {
            *inClear = TRUE;
        }
    }
    if (greeting == ImapGreeting::preauthenticated) return 0;
    CommandText cmd;
    LONG rc;
    if (c.loginDisabled) {
        if (!c.authPlain) return IMAP_FAILED_LOGIN;
        // PLAIN carries NUL, user name, NUL, password, in base64 after the server's go-ahead.
        size_t nu = std::strlen(user), np = std::strlen(password);
        unsigned char plain[2 + 2 * 262];
        if (nu + np + 2 > sizeof plain) return IMAP_FAILED_ACCOUNT;
        plain[0] = 0;
        std::memcpy(plain + 1, user, nu);
        plain[1 + nu] = 0;
        std::memcpy(plain + 2 + nu, password, np);
        encodeBase64(plain, nu + np + 2, cmd);
        volatile unsigned char* wipe = plain;
        for (size_t i = 0; i < sizeof plain; ++i) wipe[i] = 0;
        cmd.add("\r\n");
        rc = imapAuthenticatePlain(c, cmd.text, cmd.length, r);
    } else {
        cmd.add("LOGIN ");
        cmd.addString(user);
        cmd.add(" ");
        cmd.addString(password);
        if (cmd.overflow) return IMAP_FAILED_ACCOUNT;
        rc = imapRunParts(c, cmd.text, cmd.length, cmd.waits, cmd.waitCount, r);
    }
    if (rc < 0) return IMAP_FAILED_SERVER;
    if (rc == 0) return IMAP_FAILED_LOGIN;
    return 0;
}

void closeSession(ImapConnection& c) {
    if (c.socket >= 0) tcpClose(c.socket);
    c.socket = -1;
}

}  // namespace

LONG imapMailboxStatusWithin(PCSZ server, PCSZ port, PCSZ user, PCSZ password, ULONG budgetMs, ULONG tlsRule,
                             ImapMailboxStatus* status) {
    ImapMailboxStatus found;
    ImapConnection c;
    LONG rc = openSession(c, server, port, user, password, budgetMs, tlsRule, &found.inClear);
    if (rc == 0) {
        ImapResponse r;
        c.statusWanted = true;
        LONG st = imapRun(c, "STATUS INBOX (UNSEEN UIDNEXT)", r);
        if (st < 0) rc = IMAP_FAILED_SERVER;
        else if (st == 0) rc = IMAP_FAILED_MAILBOX;
        else if (!c.statusSeen) rc = IMAP_FAILED_SERVER;
        if (rc == 0) {
            found.unseen = c.unseen;
            found.uidNext = c.uidNext;
            found.idle = c.idle ? TRUE : FALSE;
            // The answer is in hand; the farewell is a courtesy whose outcome changes nothing.
            imapRun(c, "LOGOUT", r);
        }
    }
    closeSession(c);
    if (rc == 0 && status) *status = found;
    return rc;
}

const char* imapFailureText(LONG code) {
    switch (code) {
    case IMAP_FAILED_CONNECT: return "no connection to the IMAP server";
    case IMAP_FAILED_TLS: return "TLS failed: no handshake, or the server's certificate was not accepted";
    case IMAP_FAILED_SERVER: return "the IMAP server did not answer as expected";
    case IMAP_FAILED_LOGIN: return "the IMAP server refused the login";
    case IMAP_FAILED_MAILBOX: return "the IMAP server refused to tell the state of INBOX";
    case IMAP_FAILED_ACCOUNT: return "the user name or password cannot be sent";
    default: return "the check failed";
    }
}

LONG imapMailboxStatus(PCSZ server, PCSZ port, PCSZ user, PCSZ password, ImapMailboxStatus* status) {
    return imapMailboxStatusWithin(server, port, user, password, POP3_EXCHANGE_MS, IMAP_TLS_BY_PORT, status);
}

// ---- a session idling on INBOX ----------------------------------------------------------------

ImapIdleSession* imapIdleCreate() { return new (std::nothrow) ImapIdleSession; }

void imapIdleDestroy(ImapIdleSession* session) {
    if (!session) return;
    imapIdleClose(session);
    delete session;
}

BOOL imapIdleOpen(const ImapIdleSession* session) { return session && session->c.socket >= 0 ? TRUE : FALSE; }

void imapIdleClose(ImapIdleSession* session) {
    if (!session) return;
    closeSession(session->c);
    session->idling = false;
}

namespace {
// Sends IDLE and waits for the server's go-ahead. 1, or negative.
LONG beginIdle(ImapIdleSession* s) {
    ImapResponse r;
    LONG rc = imapBegin(s->c, "IDLE", s->idleTag, sizeof s->idleTag, r);
    if (rc != 1) return -1;
    s->idling = true;
    return 1;
}
}  // namespace

LONG imapIdleStart(ImapIdleSession* session, PCSZ server, PCSZ port, PCSZ user, PCSZ password, ULONG budgetMs,
                   ULONG tlsRule) {
    if (!session) return IMAP_FAILED_SERVER;
    imapIdleClose(session);
    ImapConnection& c = session->c;
    LONG rc = openSession(c, server, port, user, password, budgetMs, tlsRule, nullptr);
    if (rc == 0) {
        ImapResponse r;
        if (!c.idle) rc = IMAP_FAILED_SERVER;
        else if (LONG ex = imapRun(c, "EXAMINE INBOX", r); ex != 1) rc = ex == 0 ? IMAP_FAILED_MAILBOX : IMAP_FAILED_SERVER;
        else if (beginIdle(session) != 1) rc = IMAP_FAILED_SERVER;
    }
    if (rc != 0) imapIdleClose(session);
    c.changed = false;
    return rc;
}

LONG imapIdleWait(ImapIdleSession* session, ULONG waitMs) {
    if (!session || session->c.socket < 0 || !session->idling) return -1;
    ImapConnection& c = session->c;
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (c.changed) {
            c.changed = false;
            return 1;
        }
        if (c.inPos == c.inLen) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return 0;
            tcpipSetBudget(c.socket, static_cast<ULONG>(left));
            LONG n = imapFill(c);
            // A receive that failed as the wait ran out (the clock of the budget counts whole
            // milliseconds) was the wait running out: the connection stands. A broken one fails
            // again at once in the next wait.
            if (n < 0 && Clock::now() + std::chrono::milliseconds(20) >= end) return 0;
            if (n <= 0) {
                imapIdleClose(session);
                return -1;
            }
        }
        // Bytes have come: the rest of their response follows at once.
        tcpipSetBudget(c.socket, kIdleStepMs);
        ImapResponse r;
        if (imapReadResponse(c, r) != 1 || imapNoteIdleResponse(c, r) != 1) {
            imapIdleClose(session);
            return -1;
        }
    }
}

LONG imapIdleRenew(ImapIdleSession* session, ULONG budgetMs) {
    if (!session || session->c.socket < 0 || !session->idling) return -1;
    ImapConnection& c = session->c;
    tcpipSetBudget(c.socket, budgetMs);
    ImapResponse r;
    session->idling = false;
    if (imapFinish(c, "DONE", session->idleTag, r) != 1 || beginIdle(session) != 1) {
        imapIdleClose(session);
        return -1;
    }
    bool changed = c.changed;
    c.changed = false;
    return changed ? 1 : 0;
}
