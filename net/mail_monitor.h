// Mail monitor: keeps the count of the mailbox current and reacts when it changes: the messages
// waiting in a POP3 mailbox, or the unseen messages of an IMAP INBOX. The count itself is
// Settings.mailCount, which the mail pane shows.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pm/types.h"

// The count of the last successful check; the next successful check is compared with it, so a
// failed check in between never looks like new mail.
extern std::atomic<int32_t> mailPrevCount;
// While set, every check beeps, whether or not the count changed.
extern std::atomic<int32_t> mailRepeatAlert;
// The IMAP INBOX's UIDNEXT at the last check: a rise means a message has arrived.
extern std::atomic<uint32_t> mailPrevUidNext;
// Set when the last successful check sent the password unencrypted: the server offered no TLS.
extern std::atomic<int32_t> mailPasswordInClear;

// Values of iMailProtocol.
inline constexpr int32_t MAIL_PROTOCOL_POP3 = 0;
inline constexpr int32_t MAIL_PROTOCOL_IMAP = 1;

// What a check does outside itself. The platform's table is mailCheckPlatform; tests record.
// Room for the reason of a failed check, with its NUL.
inline constexpr size_t kMailWhySize = 160;

struct MailCheckIo {
    // The mailbox dialogue with the account settings: the count, or a negative value with the
    // reason written into why (whySize bytes). Any protocol reports through it. An IMAP dialogue
    // also stores the INBOX's UIDNEXT (never 0); POP3 leaves it 0.
    LONG (*count)(ULONG* uidNext, char* why, size_t whySize);
    void (*beep)();                // 3150 Hz for 1 ms
    void (*invalidate)(HWND pane); // repaint the mail pane
    void (*requestProgram)();      // post UM_RUNPROGRAM for cMailRun to MainFrame
    // A desktop notification of newMessages new messages (left out when null).
    void (*notify)(int32_t newMessages) = nullptr;
};
extern const MailCheckIo mailCheckPlatform;

// One check and its reactions, on the calling thread. A failed check keeps the count shown, marks
// the mail meter stale with the reason (core/meter_status.h) and alerts nothing; the new-mail
// alerts (beep, program, notification) come from this one place, after a successful check. A
// POP3 count that changed beeps, and one that rose starts the program and tells of the rise in a
// notification. An IMAP count is of unseen messages: new mail is a rise of UIDNEXT while
// messages are unseen, and only new mail beeps, starts the program and is told of (as many as
// UIDNEXT moved on, at most the unseen count), so mail read elsewhere rings nothing. Only one
// check runs at a time: a check
// asked for while another runs (periodic or requested) is folded into that one, and FALSE
// is returned without doing anything.
BOOL checkMail(HWND pane);
BOOL checkMailWith(HWND pane, const MailCheckIo& io);

// The double-click on the mail pane: runs the check on a thread of its own, so the window thread
// never waits for the server. FALSE when a check is already running (this one is folded into
// it) or no thread could be started.
BOOL requestMailCheck(HWND pane);
BOOL requestMailCheckWith(HWND pane, const MailCheckIo& io);

// Mail monitor thread procedure for the mail pane. It checks every iMailInterval seconds, and at
// once when woken; while the server pushes changes (mailPushActive) the interval passes unchecked.
void mailMonitor(HWND pane);
// Has the mail monitor check now (it checks once for any number of wakes while it is busy).
void wakeMailMonitor();
// The seconds between two periodic checks: iMailInterval kept within 10 to 999.
ULONG mailIntervalSeconds();
