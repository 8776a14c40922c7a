#include "net/imap_response.h"

#include <cstdio>
#include <cstring>

#include "pm/tcpip/tcpip.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameWord(const char* a, size_t n, const char* word) {
    size_t m = std::strlen(word);
    if (n != m) return false;
    for (size_t i = 0; i < n; ++i)
        if (upper(a[i]) != upper(word[i])) return false;
    return true;
}

// A reading position in a response.
struct Cursor {
    const char* p;
    const char* end;
    bool atEnd() const { return p >= end; }
    char peek() const { return p < end ? *p : '\0'; }
    bool skip(char c) {
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    void spaces() {
        while (p < end && *p == ' ') ++p;
    }
    // An atom: up to a space, a bracket, a parenthesis or the line end.
    size_t atom(const char** start) {
        *start = p;
        while (p < end && *p != ' ' && *p != '(' && *p != ')' && *p != '[' && *p != ']' && *p != '\r' &&
               *p != '\n' && *p != '"' && *p != '{')
            ++p;
        return static_cast<size_t>(p - *start);
    }
    // An unsigned 32-bit number; false when there is none or it is too large.
    bool number(ULONG* out) {
        const char* start = p;
        unsigned long long v = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            v = v * 10u + static_cast<unsigned>(*p - '0');
            if (v > 0xFFFFFFFFull) return false;
            ++p;
        }
        if (p == start) return false;
        *out = static_cast<ULONG>(v);
        return true;
    }
    // An astring (atom, quoted string or literal), compared with word without regard to case.
    // false when it is not a well-formed string.
    bool astringIs(const char* word, bool* same) {
        if (skip('"')) {
            char buf[64];
            size_t n = 0;
            bool fits = true;
            while (p < end && *p != '"') {
                if (*p == '\\') ++p;
                if (p >= end) return false;
                if (n < sizeof buf) buf[n++] = *p;
                else fits = false;
                ++p;
            }
            if (!skip('"')) return false;
            *same = fits && sameWord(buf, n, word);
            return true;
        }
        if (skip('{')) {
            ULONG n = 0;
            if (!number(&n) || !skip('}')) return false;
            skip('\r');
            if (!skip('\n')) return false;
            if (static_cast<size_t>(end - p) < n) return false;
            *same = sameWord(p, n, word);
            p += n;
            return true;
        }
        const char* a;
        size_t n = atom(&a);
        if (n == 0) return false;
        *same = sameWord(a, n, word);
        return true;
    }
};

void noteCapabilities(ImapConnection& c, Cursor& k) {
    c.capsKnown = true;
    c.starttls = c.loginDisabled = c.authPlain = c.idle = false;
    for (;;) {
        k.spaces();
        if (k.atEnd() || k.peek() == ']' || k.peek() == '\r' || k.peek() == '\n') return;
        const char* a;
        size_t n = k.atom(&a);
        if (n == 0) {
            ++k.p;  // a character no capability holds: passed over
            continue;
        }
        if (sameWord(a, n, "STARTTLS")) c.starttls = true;
        else if (sameWord(a, n, "LOGINDISABLED")) c.loginDisabled = true;
        else if (sameWord(a, n, "AUTH=PLAIN")) c.authPlain = true;
        else if (sameWord(a, n, "IDLE")) c.idle = true;
    }
}

// A response code in brackets after OK, NO, BAD, PREAUTH or BYE: the capabilities it may name.
void noteResponseCode(ImapConnection& c, Cursor k) {
    k.spaces();
    if (!k.skip('[')) return;
    const char* a;
    size_t n = k.atom(&a);
    if (sameWord(a, n, "CAPABILITY")) noteCapabilities(c, k);
}

// * STATUS mailbox (name value ...): the values for INBOX.
void noteStatus(ImapConnection& c, Cursor k) {
    k.spaces();
    bool inbox = false;
    if (!k.astringIs("INBOX", &inbox) || !inbox) return;
    k.spaces();
    if (!k.skip('(')) return;
    bool haveUnseen = false, haveNext = false;
    ULONG unseen = 0, next = 0;
    for (;;) {
        k.spaces();
        if (k.skip(')')) break;
        const char* a;
        size_t n = k.atom(&a);
        k.spaces();
        ULONG v = 0;
        if (n == 0 || !k.number(&v)) return;
        if (sameWord(a, n, "UNSEEN")) {
            unseen = v;
            haveUnseen = true;
        } else if (sameWord(a, n, "UIDNEXT")) {
            next = v;
            haveNext = true;
        }
    }
    if (!haveUnseen || !haveNext || unseen > 0x7FFFFFFFu) return;
    c.unseen = static_cast<LONG>(unseen);
    c.uidNext = next;
    c.statusSeen = true;
}

enum class Kind { untagged, continuation, tagged, other };

// The response's kind, with the cursor after its tag and the tag itself.
Kind kindOf(const ImapResponse& r, Cursor& k, const char** tag, size_t* tagLength) {
    k = Cursor{r.text, r.text + r.length};
    if (k.skip('+')) return Kind::continuation;
    if (k.skip('*')) {
        if (!k.skip(' ')) return Kind::other;
        return Kind::untagged;
    }
    *tagLength = k.atom(tag);
    if (*tagLength == 0 || !k.skip(' ')) return Kind::other;
    return Kind::tagged;
}

// Notes an untagged response; false for BYE, after which the server sends nothing more.
bool noteUntagged(ImapConnection& c, const ImapResponse& r, Cursor k) {
    const char* a;
    size_t n = k.atom(&a);
    if (sameWord(a, n, "BYE")) return false;
    if (r.cut) return true;
    if (sameWord(a, n, "CAPABILITY")) noteCapabilities(c, k);
    else if (sameWord(a, n, "OK") || sameWord(a, n, "NO") || sameWord(a, n, "BAD")) noteResponseCode(c, k);
    else if (sameWord(a, n, "STATUS") && c.statusWanted) noteStatus(c, k);
    else if (n > 0 && a[0] >= '0' && a[0] <= '9') {
        // * n EXISTS, * n EXPUNGE, * n FETCH (FLAGS ...), * n RECENT
        k.spaces();
        const char* w;
        size_t m = k.atom(&w);
        if (sameWord(w, m, "EXISTS") || sameWord(w, m, "EXPUNGE") || sameWord(w, m, "FETCH") ||
            sameWord(w, m, "RECENT"))
            c.changed = true;
    }
    return true;
}

// OK, NO or BAD of a tagged response: 1, 0, or -1 for anything else.
LONG statusOf(ImapConnection& c, Cursor k) {
    const char* a;
    size_t n = k.atom(&a);
    if (sameWord(a, n, "OK")) {
        noteResponseCode(c, k);
        return 1;
    }
    if (sameWord(a, n, "NO") || sameWord(a, n, "BAD")) return 0;
    return -1;
}

bool send(ImapConnection& c, const char* text, size_t length) {
    return length == 0 || tcpipSend(c.socket, text, static_cast<ULONG>(length)) == static_cast<LONG>(length);
}

// The next tag: short, and never the same twice on a connection.
void nextTag(ImapConnection& c, char* tag, size_t capacity) {
    std::snprintf(tag, capacity, "t%u", ++c.tagNumber);
}

enum class Wait { tagged, goAhead };

// Reads responses until the tagged one for tag (1 OK, 0 NO or BAD) or, when a go-ahead is
// awaited, until that (2). -1 when the exchange failed.
LONG readUntil(ImapConnection& c, const char* tag, Wait wait, ImapResponse& r) {
    for (;;) {
        if (imapReadResponse(c, r) != 1) return -1;
        Cursor k{nullptr, nullptr};
        const char* t = nullptr;
        size_t tn = 0;
        switch (kindOf(r, k, &t, &tn)) {
        case Kind::continuation:
            if (wait == Wait::goAhead) return 2;
            return -1;
        case Kind::untagged:
            if (!noteUntagged(c, r, k)) return -1;
            break;
        case Kind::tagged:
            // A response tagged for another command is not the end of ours.
            if (tn == std::strlen(tag) && std::memcmp(t, tag, tn) == 0) {
                LONG st = statusOf(c, k);
                return st < 0 ? -1 : st;
            }
            break;
        case Kind::other: return -1;
        }
    }
}

}  // namespace

LONG imapFill(ImapConnection& c) {
    LONG n = tcpipReceive(c.socket, c.in, sizeof c.in);
    if (n <= 0) return n == 0 ? 0 : -1;
    c.inPos = 0;
    c.inLen = static_cast<size_t>(n);
    return n;
}

LONG imapReadResponse(ImapConnection& c, ImapResponse& r) {
    r.length = 0;
    r.cut = false;
    size_t total = 0;
    // The end of the line read so far, to find a literal's announcement {N} before its line end.
    char tail[16];
    size_t tailLength = 0;
    unsigned long long literal = 0;  // bytes of a literal still to come
    for (;;) {
        if (c.inPos == c.inLen && imapFill(c) <= 0) return -1;
        char ch = c.in[c.inPos++];
        if (++total > IMAP_RESPONSE_MAX) return -1;
        if (r.length < sizeof r.text) r.text[r.length++] = ch;
        else r.cut = true;
        if (literal > 0) {
            --literal;
            continue;
        }
        if (ch != '\n') {
            if (tailLength == sizeof tail) {
                std::memmove(tail, tail + 1, sizeof tail - 1);
                --tailLength;
            }
            tail[tailLength++] = ch;
            continue;
        }
        // A line ends here: does it announce a literal, "{digits}" just before its end?
        size_t e = tailLength;
        if (e > 0 && tail[e - 1] == '\r') --e;
        tailLength = 0;
        if (e < 3 || tail[e - 1] != '}') return 1;
        size_t d = e - 1;
        while (d > 0 && tail[d - 1] >= '0' && tail[d - 1] <= '9') --d;
        if (d == e - 1 || d == 0 || tail[d - 1] != '{') return 1;
        unsigned long long n = 0;
        for (size_t i = d; i < e - 1; ++i) n = n * 10u + static_cast<unsigned>(tail[i] - '0');
        if (n > IMAP_RESPONSE_MAX) return -1;
        literal = n;
        if (literal == 0) continue;
    }
}

ImapGreeting imapGreetingOf(ImapConnection& c, const ImapResponse& r) {
    Cursor k{nullptr, nullptr};
    const char* t = nullptr;
    size_t tn = 0;
    if (kindOf(r, k, &t, &tn) != Kind::untagged) return ImapGreeting::refused;
    const char* a;
    size_t n = k.atom(&a);
    bool ok = sameWord(a, n, "OK");
    bool pre = sameWord(a, n, "PREAUTH");
    if (!ok && !pre) return ImapGreeting::refused;
    if (!r.cut) noteResponseCode(c, k);
    return pre ? ImapGreeting::preauthenticated : ImapGreeting::ok;
}

void imapForgetCapabilities(ImapConnection& c) {
    c.capsKnown = c.starttls = c.loginDisabled = c.authPlain = c.idle = false;
}

LONG imapRunParts(ImapConnection& c, const char* text, size_t length, const size_t* waits, int waitCount,
                  ImapResponse& r) {
    char tag[16];
    nextTag(c, tag, sizeof tag);
    if (!send(c, tag, std::strlen(tag)) || !send(c, " ", 1)) return -1;
    size_t from = 0;
    for (int i = 0; i < waitCount; ++i) {
        if (!send(c, text + from, waits[i] - from)) return -1;
        from = waits[i];
        LONG rc = readUntil(c, tag, Wait::goAhead, r);
        if (rc != 2) return rc == 1 ? -1 : rc;  // an OK before the whole command was sent is no answer
    }
    if (!send(c, text + from, length - from) || !send(c, "\r\n", 2)) return -1;
    return readUntil(c, tag, Wait::tagged, r);
}

LONG imapRun(ImapConnection& c, const char* command, ImapResponse& r) {
    return imapRunParts(c, command, std::strlen(command), nullptr, 0, r);
}

LONG imapAuthenticatePlain(ImapConnection& c, const char* response, size_t length, ImapResponse& r) {
    char tag[16];
    nextTag(c, tag, sizeof tag);
    static const char command[] = " AUTHENTICATE PLAIN\r\n";
    if (!send(c, tag, std::strlen(tag)) || !send(c, command, sizeof command - 1)) return -1;
    LONG rc = readUntil(c, tag, Wait::goAhead, r);
    if (rc != 2) return rc == 1 ? -1 : rc;
    if (!send(c, response, length)) return -1;
    return readUntil(c, tag, Wait::tagged, r);
}

LONG imapBegin(ImapConnection& c, const char* command, char* tag, size_t tagCapacity, ImapResponse& r) {
    nextTag(c, tag, tagCapacity);
    if (!send(c, tag, std::strlen(tag)) || !send(c, " ", 1) || !send(c, command, std::strlen(command)) ||
        !send(c, "\r\n", 2))
        return -1;
    LONG rc = readUntil(c, tag, Wait::goAhead, r);
    if (rc == 2) return 1;
    return rc == 1 ? -1 : rc;  // an OK without a go-ahead leaves nothing running
}

LONG imapFinish(ImapConnection& c, const char* line, const char* tag, ImapResponse& r) {
    if (!send(c, line, std::strlen(line)) || !send(c, "\r\n", 2)) return -1;
    return readUntil(c, tag, Wait::tagged, r);
}

LONG imapNoteIdleResponse(ImapConnection& c, const ImapResponse& r) {
    Cursor k{nullptr, nullptr};
    const char* t = nullptr;
    size_t tn = 0;
    if (kindOf(r, k, &t, &tn) != Kind::untagged) return -1;
    return noteUntagged(c, r, k) ? 1 : -1;
}
