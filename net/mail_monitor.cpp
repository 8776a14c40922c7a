#include "net/mail_monitor.h"

#include "app/globals.h"
#include "app/meter_status.h"
#include "app/monitor_threads.h"
#include "app/settings.h"
#include "net/pop3_client.h"
#include "pm/dos.h"
#include "pm/win.h"
#include "ui/run_program.h"

std::atomic<int32_t> mailPrevCount{0};
std::atomic<int32_t> mailRepeatAlert{0};

namespace {
constexpr auto relaxed = std::memory_order_relaxed;

LONG platformCount(char* why, size_t whySize) {
    char server[StringSetting::kSize];
    char port[StringSetting::kSize];
    char user[StringSetting::kSize];
    char password[StringSetting::kSize];
    Settings.cMailServ.copyTo(server);
    Settings.cMailPort.copyTo(port);
    Settings.cMailUser.copyTo(user);
    Settings.cMailPass.copyTo(password);
    LONG count = pop3CheckMailbox(server, port, user, password, POP3_EXCHANGE_MS, POP3_TLS_BY_PORT, why, whySize);
    volatile char* wipe = password;  // the password leaves no copy behind on this stack
    for (size_t i = 0; i < sizeof password; ++i) wipe[i] = '\0';
    return count;
}

void platformBeep() { DosBeep(3150, 1); }

void platformInvalidate(HWND pane) { WinInvalidateRect(pane, nullptr, FALSE); }

// The window thread reads cMailRun when it handles the message, so the program started is the one
// named at that moment; no parameters.
void platformRequestProgram() { WinPostMsg(MainFrame, UM_RUNPROGRAM, MPFROMP(&Settings.cMailRun), MPVOID); }

// Set while a check runs, whichever thread runs it.
std::atomic<bool> mailCheckBusy{false};

// The check of a requested run; only one exists at a time (mailCheckBusy is held for it).
HWND requestedPane = NULLHANDLE;
const MailCheckIo* requestedIo = nullptr;

// One check and its reactions.
void runMailCheck(HWND pane, const MailCheckIo& io) {
    char why[kMailWhySize] = "";
    LONG reply = io.count(why, sizeof why);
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
    if (count == previous && mailRepeatAlert.load(relaxed) == 0) return;
    if (Settings.iMailBeep != 0 || mailRepeatAlert.load(relaxed) != 0) io.beep();
    if (Settings.iMailLoop == 0) mailRepeatAlert.store(0, relaxed);
    if (count == previous) return;
    mailRepeatAlert.store(Settings.iMailLoop != 0 && count != 0 ? 1 : 0, relaxed);
    io.invalidate(pane);
    if (Settings.iMailRun != 0 && count > previous) io.requestProgram();
    mailPrevCount.store(count, relaxed);
}

void requestedCheckThread(ULONG) {
    DosSetThreadName("mail-check");
    HWND pane = requestedPane;
    const MailCheckIo* io = requestedIo;
    runMailCheck(pane, *io);
    mailCheckBusy.store(false);
}
}  // namespace

const MailCheckIo mailCheckPlatform = {platformCount, platformBeep, platformInvalidate, platformRequestProgram};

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

void mailMonitor(HWND pane) {
    MonitorQueue q;
    if (!q.open()) return;
    WinInvalidateRect(pane, nullptr, FALSE);
    do {
        if (Settings.iMailEnabled != 0) checkMail(pane);
        DosSleep(mailIntervalSeconds() * 1000);
    } while (monitorsRunning.load(relaxed) != 0);
    q.close();
}
