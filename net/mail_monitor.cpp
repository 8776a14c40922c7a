#include "net/mail_monitor.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "core/globals.h"
#include "core/meter_status.h"
#include "core/monitor_threads.h"
#include "core/run_program.h"
#include "core/settings.h"
#include "net/imap_client.h"
#include "net/mail_push.h"
#include "net/pop3_client.h"
#include "pm/dos/dos.h"
#include "pm/shl/notifications.h"
#include "pm/win/win.h"

std::atomic<int32_t> mailPrevCount{0};
std::atomic<int32_t> mailRepeatAlert{0};
std::atomic<uint32_t> mailPrevUidNext{0};
std::atomic<int32_t> mailPasswordInClear{0};

namespace {
constexpr auto relaxed = std::memory_order_relaxed;

LONG platformCount(ULONG* uidNext, char* why, size_t whySize) {
    char server[StringSetting::kSize];
    char port[StringSetting::kSize];
    char user[StringSetting::kSize];
    char password[StringSetting::kSize];
    Settings.cMailServ.copyTo(server);
    Settings.cMailPort.copyTo(port);
    Settings.cMailUser.copyTo(user);
    Settings.cMailPass.copyTo(password);
    LONG count;
    if (Settings.iMailProtocol == MAIL_PROTOCOL_IMAP) {
        ImapMailboxStatus status;
        count = imapMailboxStatus(server, port, user, password, &status);
        if (count == 0) {
            count = status.unseen;
            *uidNext = status.uidNext != 0 ? status.uidNext : 1;
            mailPasswordInClear.store(status.inClear ? 1 : 0, relaxed);
            if (status.idle) startMailPush();
        } else {
            std::snprintf(why, whySize, "%s", imapFailureText(count));
            count = -1;
        }
    } else {
        BOOL inClear = FALSE;
        count = pop3CheckMailbox(server, port, user, password, POP3_EXCHANGE_MS, POP3_TLS_BY_PORT, why, whySize,
                                 &inClear);
        if (count >= 0) mailPasswordInClear.store(inClear ? 1 : 0, relaxed);
    }
    volatile char* wipe = password;  // the password leaves no copy behind on this stack
    for (size_t i = 0; i < sizeof password; ++i) wipe[i] = '\0';
    return count;
}

void platformBeep() { DosBeep(3150, 1); }

void platformInvalidate(HWND pane) { WinInvalidateRect(pane, nullptr, FALSE); }

// The window thread reads cMailRun when it handles the message, so the program started is the one
// named at that moment; no parameters.
void platformRequestProgram() { WinPostMsg(MainFrame, UM_RUNPROGRAM, MPFROMP(&Settings.cMailRun), MPVOID); }

// "3 new messages", with the server; each replaces the one before.
void platformNotify(int32_t newMessages) {
    char server[StringSetting::kSize];
    Settings.cMailServ.copyTo(server);
    server[StringSetting::kSize - 1] = '\0';
    pm::Notification n;
    n.summary = std::to_string(newMessages) + (newMessages == 1 ? " new message" : " new messages");
    n.body = server;
    n.tag = "mail";
    pm::postNotification(n);
}

// Set while a check runs, whichever thread runs it.
std::atomic<bool> mailCheckBusy{false};

// The check of a requested run; only one exists at a time (mailCheckBusy is held for it).
HWND requestedPane = NULLHANDLE;
const MailCheckIo* requestedIo = nullptr;

// One check and its reactions.
void runMailCheck(HWND pane, const MailCheckIo& io) {
    char why[kMailWhySize] = "";
    ULONG uidNext = 0;
    LONG reply = io.count(&uidNext, why, sizeof why);
    if (reply < 0) {
        why[sizeof why - 1] = '\0';
        reportReadingFailed(Meter::mail, why[0] ? why : "the check failed");
        io.invalidate(pane);
        return;
    }
    bool wasStale = meterStatus(Meter::mail).stale;
    reportReadingOk(Meter::mail);
    int32_t count = static_cast<int32_t>(reply);
    Settings.mailCount.store(count, relaxed);
    int32_t previous = mailPrevCount.load(relaxed);
    // The mark of the failed checks before this one goes.
    if (wasStale && count == previous) io.invalidate(pane);
    const bool imap = uidNext != 0;
    const bool changed = count != previous;
    // New mail: a POP3 count that rose; an IMAP INBOX whose next UID moved on with mail unseen.
    bool arrived = count > previous;
    int32_t fresh = count - previous;  // how many new messages a notification tells of
    if (imap) {
        const uint32_t before = mailPrevUidNext.load(relaxed);
        arrived = uidNext > before && count > 0;
        const uint32_t moved = uidNext > before ? uidNext - before : 0;
        fresh = moved < static_cast<uint32_t>(count) ? static_cast<int32_t>(moved) : count;
        mailPrevUidNext.store(uidNext, relaxed);
    }
    if (!changed && !arrived && mailRepeatAlert.load(relaxed) == 0) return;
    const bool ring = imap ? arrived : changed;
    if ((Settings.iMailBeep != 0 && ring) || mailRepeatAlert.load(relaxed) != 0) io.beep();
    if (Settings.iMailLoop == 0) mailRepeatAlert.store(0, relaxed);
    if (!changed && !arrived) return;
    if (!imap || arrived) mailRepeatAlert.store(Settings.iMailLoop != 0 && count != 0 ? 1 : 0, relaxed);
    else if (count == 0) mailRepeatAlert.store(0, relaxed);  // everything read: the repeat ends
    if (changed) io.invalidate(pane);
    if (Settings.iMailRun != 0 && arrived) io.requestProgram();
    if (Settings.iMailNotify != 0 && arrived && io.notify) io.notify(fresh);
    mailPrevCount.store(count, relaxed);
}

// The mail monitor's wake. Never destroyed: the thread may still wait on it while the process ends.
struct Wake {
    std::mutex lock;
    std::condition_variable cv;
    bool pending = false;
};
Wake& wake() {
    static Wake* w = new Wake;
    return *w;
}

// Waits up to ms for a wake; true when one came.
bool waitForWake(ULONG ms) {
    Wake& w = wake();
    std::unique_lock<std::mutex> g(w.lock);
    bool woken = w.cv.wait_for(g, std::chrono::milliseconds(ms), [&w] { return w.pending; });
    w.pending = false;
    return woken;
}

void requestedCheckThread(ULONG) {
    DosSetThreadName("mail-check");
    HWND pane = requestedPane;
    const MailCheckIo* io = requestedIo;
    runMailCheck(pane, *io);
    mailCheckBusy.store(false);
}
}  // namespace

const MailCheckIo mailCheckPlatform = {platformCount, platformBeep, platformInvalidate, platformRequestProgram,
                                       platformNotify};

BOOL checkMailWith(HWND pane, const MailCheckIo& io) {
    if (mailCheckBusy.exchange(true)) return FALSE;
    runMailCheck(pane, io);
    mailCheckBusy.store(false);
    return TRUE;
}

BOOL checkMail(HWND pane) { return checkMailWith(pane, mailCheckPlatform); }

BOOL requestMailCheckWith(HWND pane, const MailCheckIo& io) {
    if (mailCheckBusy.exchange(true)) return FALSE;
    requestedPane = pane;
    requestedIo = &io;
    TID tid = 0;
    if (DosCreateThread(&tid, requestedCheckThread, 0, CREATE_READY, 65536) != NO_ERROR) {
        mailCheckBusy.store(false);
        return FALSE;
    }
    return TRUE;
}

BOOL requestMailCheck(HWND pane) { return requestMailCheckWith(pane, mailCheckPlatform); }

ULONG mailIntervalSeconds() {
    int32_t seconds = Settings.iMailInterval;
    if (seconds < 10) seconds = 10;
    if (seconds > 999) seconds = 999;
    return static_cast<ULONG>(seconds);
}

void wakeMailMonitor() {
    Wake& w = wake();
    {
        std::lock_guard<std::mutex> g(w.lock);
        w.pending = true;
    }
    w.cv.notify_all();
}

void mailMonitor(HWND pane) {
    MonitorQueue q;
    if (!q.open()) return;
    WinInvalidateRect(pane, nullptr, FALSE);
    bool woken = false;
    do {
        // While the server pushes its changes, it wakes us for each; the interval then only
        // passes. A push that stops (mailPushActive cleared) leaves the interval in charge.
        bool pushed = mailPushActive.load(relaxed) != 0 && Settings.iMailProtocol == MAIL_PROTOCOL_IMAP;
        if (Settings.iMailEnabled != 0 && (woken || !pushed) && !checkMail(pane) && woken) {
            // A requested check was running: it may have asked before the news came, so ask again
            // once it is over.
            waitForWake(100);
            continue;
        }
        woken = waitForWake(mailIntervalSeconds() * 1000);
    } while (monitorsRunning.load(relaxed) != 0);
    q.close();
}
