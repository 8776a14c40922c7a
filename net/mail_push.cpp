#include "net/mail_push.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include "core/settings.h"
#include "net/imap_client.h"
#include "net/mail_monitor.h"
#include "pm/dos/dos.h"

std::atomic<int32_t> mailPushActive{0};

namespace {

constexpr auto relaxed = std::memory_order_relaxed;
constexpr ULONG kStepMs = 15000;  // each step of setting the connection up, and of renewing it
constexpr ULONG kSliceMs = 1000;  // how often the account is looked at while waiting

using Clock = std::chrono::steady_clock;

// The settings the connection was made with; a change of any of them makes it anew.
struct Account {
    bool wanted = false;  // mail checking is on, over IMAP
    char server[StringSetting::kSize];
    char port[StringSetting::kSize];
    char user[StringSetting::kSize];
    char password[StringSetting::kSize];

    void read() {
        wanted = Settings.iMailEnabled != 0 && Settings.iMailProtocol == MAIL_PROTOCOL_IMAP;
        Settings.cMailServ.copyTo(server);
        Settings.cMailPort.copyTo(port);
        Settings.cMailUser.copyTo(user);
        Settings.cMailPass.copyTo(password);
    }
    bool operator==(const Account& o) const {
        return wanted == o.wanted && std::memcmp(server, o.server, sizeof server) == 0 &&
               std::memcmp(port, o.port, sizeof port) == 0 && std::memcmp(user, o.user, sizeof user) == 0 &&
               std::memcmp(password, o.password, sizeof password) == 0;
    }
    ~Account() {
        volatile char* wipe = password;
        for (size_t i = 0; i < sizeof password; ++i) wipe[i] = '\0';
    }
};

bool accountChanged(const Account& now) {
    Account current;
    current.read();
    return !(current == now);
}

// Waits ms, or less when the account changes meanwhile.
void pause(ULONG ms, const Account& account) {
    for (ULONG waited = 0; waited < ms && !accountChanged(account); waited += kSliceMs) DosSleep(kSliceMs);
}

// Idles until the connection fails or the account changes. true when it ran at all.
bool idleOnce(ImapIdleSession* session, const Account& account) {
    if (imapIdleStart(session, account.server, account.port, account.user, account.password, kStepMs,
                      IMAP_TLS_BY_PORT) != 0)
        return false;
    mailPushActive.store(1, relaxed);
    // What came before IDLE ran is the check's to find.
    wakeMailMonitor();
    auto renewAt = Clock::now() + std::chrono::milliseconds(MAIL_PUSH_RENEW_MS);
    for (;;) {
        LONG rc = imapIdleWait(session, kSliceMs);
        if (rc < 0) break;
        if (rc == 1) wakeMailMonitor();
        if (accountChanged(account)) break;
        if (Clock::now() >= renewAt) {
            rc = imapIdleRenew(session, kStepMs);
            if (rc < 0) break;
            if (rc == 1) wakeMailMonitor();
            renewAt = Clock::now() + std::chrono::milliseconds(MAIL_PUSH_RENEW_MS);
        }
    }
    mailPushActive.store(0, relaxed);
    imapIdleClose(session);
    // The interval's polling takes over from here; the mail monitor learns it at once.
    wakeMailMonitor();
    return true;
}

void pushThread(ULONG) {
    DosSetThreadName("mail-push");
    ImapIdleSession* session = imapIdleCreate();
    if (!session) return;
    ULONG retryMs = MAIL_PUSH_RETRY_MS;
    for (;;) {
        Account account;
        account.read();
        if (!account.wanted) {
            pause(60u * 60u * 1000u, account);
            continue;
        }
        auto started = Clock::now();
        bool ran = idleOnce(session, account);
        if (accountChanged(account)) {
            retryMs = MAIL_PUSH_RETRY_MS;
            continue;
        }
        // A connection that idled for a while and then dropped is tried again soon; one that
        // cannot be made waits longer each time.
        if (ran && Clock::now() - started > std::chrono::milliseconds(MAIL_PUSH_RETRY_MS)) retryMs = MAIL_PUSH_RETRY_MS;
        pause(retryMs, account);
        if (!ran) retryMs = retryMs * 2 > MAIL_PUSH_RETRY_MAX_MS ? MAIL_PUSH_RETRY_MAX_MS : retryMs * 2;
    }
}

}  // namespace

void startMailPush() {
    static std::once_flag once;
    std::call_once(once, [] {
        TID tid = 0;
        DosCreateThread(&tid, pushThread, 0, CREATE_READY, 65536);
    });
}
