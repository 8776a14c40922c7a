// Mail monitor: keeps the message count of the POP3 mailbox current and reacts when it changes.
// The count itself is Settings.mailCount, which the mail pane shows.
#pragma once

#include <atomic>
#include <cstdint>

#include "pm/types.h"

// The count as it was after the last change; the next check is compared with it.
extern std::atomic<int32_t> mailPrevCount;
// While set, every check beeps, whether or not the count changed.
extern std::atomic<int32_t> mailRepeatAlert;

// What a check does outside itself. The platform's table is mailCheckPlatform; tests record.
struct MailCheckIo {
    LONG (*count)();               // the POP3 exchange with the account settings
    void (*beep)();                // 3150 Hz for 1 ms
    void (*invalidate)(HWND pane); // repaint the mail pane
    void (*requestProgram)();      // post UM_RUNPROGRAM for cMailRun to MainFrame
};
extern const MailCheckIo mailCheckPlatform;

// One check and its reactions, on the calling thread. Only one check runs at a time: a check
// asked for while another runs (periodic or requested) is folded into that one, and FALSE
// is returned without doing anything.
BOOL checkMail(HWND pane);
BOOL checkMailWith(HWND pane, const MailCheckIo& io);

// The double-click on the mail pane: runs the check on a thread of its own, so the window thread
// never waits for the server. FALSE when a check is already running (this one is folded into
// it) or no thread could be started.
BOOL requestMailCheck(HWND pane);
BOOL requestMailCheckWith(HWND pane, const MailCheckIo& io);

// Mail monitor thread procedure for the mail pane.
void mailMonitor(HWND pane);
// The seconds between two periodic checks: iMailInterval kept within 10 to 999.
ULONG mailIntervalSeconds();
