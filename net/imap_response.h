// The IMAP protocol under the mailbox check: reading whole responses (lines with the literals
// they announce), taking what a check needs out of them, and running tagged commands.
#pragma once

#include <cstddef>

#include "pm/types.h"

// One connection: its socket, the bytes read ahead, and what the server said that matters to us.
struct ImapConnection {
    LONG socket = -1;
    char in[1024];
    size_t inPos = 0, inLen = 0;
    unsigned tagNumber = 0;
    bool tls = false;
    // Capabilities, as the server announced them last.
    bool capsKnown = false, starttls = false, loginDisabled = false, authPlain = false, idle = false;
    // The STATUS answer for INBOX, while one is asked for.
    bool statusWanted = false, statusSeen = false;
    LONG unseen = 0;
    ULONG uidNext = 0;
    // The server reported a change of the selected mailbox (a message came, went or changed flags).
    bool changed = false;
};

// One response as read: its line and the literals in it, byte for byte. A response longer than
// the text is read to its end but kept only in part (cut); only its tag and status are then used.
struct ImapResponse {
    char text[2048];
    size_t length = 0;
    bool cut = false;
};

enum class ImapGreeting { ok, preauthenticated, refused };

// The most bytes one response may have in all; a longer one fails the exchange.
inline constexpr size_t IMAP_RESPONSE_MAX = 1u << 20;

// Reads what has arrived into the read-ahead (which must be empty): the count, 0 at the end of
// the stream, -1 when the receive failed or its time ran out.
LONG imapFill(ImapConnection& c);
// Reads one whole response. 1, or -1 when the connection ended, failed or broke the limits first.
LONG imapReadResponse(ImapConnection& c, ImapResponse& r);

// The greeting's kind; its capabilities, when it names them, are noted.
ImapGreeting imapGreetingOf(ImapConnection& c, const ImapResponse& r);
void imapForgetCapabilities(ImapConnection& c);

// Sends the command with a new tag and reads responses up to the tagged one: 1 for OK, 0 for
// NO or BAD, -1 when the exchange failed. Untagged responses on the way are noted.
LONG imapRun(ImapConnection& c, const char* command, ImapResponse& r);
// The same for a command in parts: after each offset in waits, the server's go-ahead for a
// literal is awaited before the rest is sent. A refusal instead of the go-ahead ends it (0).
LONG imapRunParts(ImapConnection& c, const char* text, size_t length, const size_t* waits, int waitCount,
                  ImapResponse& r);
// AUTHENTICATE PLAIN: the response line (base64 and line end) goes after the server's go-ahead.
LONG imapAuthenticatePlain(ImapConnection& c, const char* response, size_t length, ImapResponse& r);
// Sends a command that the server answers with a go-ahead and leaves running (IDLE); its tag is
// stored. 1 once the go-ahead came; 0 when the server refused the command; -1 on failure.
LONG imapBegin(ImapConnection& c, const char* command, char* tag, size_t tagCapacity, ImapResponse& r);
// Ends such a command with the line given (DONE) and reads up to its tagged response: 1 for OK,
// 0 for NO or BAD, -1 on failure.
LONG imapFinish(ImapConnection& c, const char* line, const char* tag, ImapResponse& r);
// A response that arrived while a command runs (IDLE): noted; 1, or -1 when it ends the session
// (BYE, a tagged response, a go-ahead nobody asked for).
LONG imapNoteIdleResponse(ImapConnection& c, const ImapResponse& r);
