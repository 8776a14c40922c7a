// IMAP mailbox status: logs in, asks STATUS INBOX (UNSEEN UIDNEXT) and logs out; and the
// session that stays open idling on INBOX, so that the server tells us at once of a change.
#pragma once

#include "pm/types.h"

// The IMAP port on which the dialogue runs over TLS from the first byte, and the plain one.
inline constexpr USHORT IMAP_TLS_PORT = 993;
inline constexpr USHORT IMAP_PLAIN_PORT = 143;

// Why a check failed. Every failure is negative; 0 is success.
inline constexpr LONG IMAP_FAILED_CONNECT = -1;   // no connection (host, port, refused, timed out)
inline constexpr LONG IMAP_FAILED_TLS = -2;       // the TLS handshake or the certificate failed
inline constexpr LONG IMAP_FAILED_SERVER = -3;    // a greeting or reply we cannot use, or the link broke
inline constexpr LONG IMAP_FAILED_LOGIN = -4;     // the server refused the user name or password
inline constexpr LONG IMAP_FAILED_MAILBOX = -5;   // the server refused STATUS on INBOX
inline constexpr LONG IMAP_FAILED_ACCOUNT = -6;   // a user name or password that cannot be sent

// A failure's reason in words, for the mail meter's tooltip.
const char* imapFailureText(LONG code);

// What a check learnt.
struct ImapMailboxStatus {
    LONG unseen = 0;      // messages in INBOX without the \Seen flag
    ULONG uidNext = 0;    // the UID the next message will get: it rises with every arrival
    BOOL idle = FALSE;    // the server announced IDLE
    BOOL inClear = FALSE; // the server offered no TLS: the password went over the wire as it is
};

// How the transport is chosen.
inline constexpr ULONG IMAP_TLS_BY_PORT = 0;  // TLS on IMAP_TLS_PORT, STARTTLS elsewhere when offered
inline constexpr ULONG IMAP_TLS_ALWAYS = 1;   // TLS from the first byte, whatever the port

// One check: 0 with *status filled, or one of the IMAP_FAILED_ codes. The whole exchange is
// bounded by budgetMs.
LONG imapMailboxStatus(PCSZ server, PCSZ port, PCSZ user, PCSZ password, ImapMailboxStatus* status);
LONG imapMailboxStatusWithin(PCSZ server, PCSZ port, PCSZ user, PCSZ password, ULONG budgetMs, ULONG tlsRule,
                             ImapMailboxStatus* status);

// ---- a session idling on INBOX ----------------------------------------------------------------

// An open connection, logged in, with INBOX examined (read-only) and IDLE running. Its buffers
// live in the record, a few kilobytes on the heap.
struct ImapIdleSession;
ImapIdleSession* imapIdleCreate();
void imapIdleDestroy(ImapIdleSession* session);

// Connects, logs in and starts IDLE on INBOX, each step bounded by budgetMs. 0 once the server
// has confirmed IDLE; IMAP_FAILED_SERVER as well when the server does not announce IDLE. The
// session is closed again on every failure.
LONG imapIdleStart(ImapIdleSession* session, PCSZ server, PCSZ port, PCSZ user, PCSZ password, ULONG budgetMs,
                   ULONG tlsRule);
// Waits up to waitMs for the server to report a change of INBOX (a message arrived or was
// removed, its flags changed). 1 a change was reported, 0 nothing within waitMs, negative when
// the connection failed (the session is then closed).
LONG imapIdleWait(ImapIdleSession* session, ULONG waitMs);
// Ends IDLE and starts it again, as servers drop a command that has been idle for 30 minutes.
// A change the server reported meanwhile still counts: 1 for one, 0 for none, negative on failure
// (the session is then closed).
LONG imapIdleRenew(ImapIdleSession* session, ULONG budgetMs);
// Closes the connection (if open). The session may start again.
void imapIdleClose(ImapIdleSession* session);
BOOL imapIdleOpen(const ImapIdleSession* session);
