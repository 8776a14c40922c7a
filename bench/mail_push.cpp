// The time from a delivery into an IMAP INBOX to the mail pane's new count, with the server
// pushing the change (IDLE) and with the interval's polling at its shortest (10 s); beside them
// the delivery alone (doveadm's run), which both include. Each delivery follows the count of the
// one before at once, so a polled one waits the whole interval (half of it on average). The mail
// monitor and its push run as in the program, against a Dovecot on the loopback interface
// (tests/net/dovecot_server.h); each delivery is made with doveadm, and the run fails unless the
// mailbox holds every message delivered and the pane counted each of them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/globals.h"
#include "core/settings.h"
#include "net/mail_monitor.h"
#include "net/mail_push.h"
#include "pm/tcpip/tcpip.h"
#include "pm/win/win.h"
#include "tests/net/dovecot_server.h"

namespace {

using Clock = std::chrono::steady_clock;

bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

void startMonitorOnce() {
    static bool started = false;
    if (started) return;
    started = true;
    WinInitialize(0);
    monitorsRunning = 1;
    std::thread(mailMonitor, HWND(0)).detach();
}

void deliveryToPane(benchmark::State& state, bool idle) {
    dovecot::Options o;
    o.idle = idle;
    dovecot::Server server(o);
    if (!server.started()) {
        state.SkipWithError(server.why().c_str());
        return;
    }
    tcpipSetTrustFile(server.trustFile().c_str());
    Settings.iMailProtocol = MAIL_PROTOCOL_IMAP;
    Settings.cMailServ = "127.0.0.1";
    Settings.cMailPort = server.imapPort().c_str();  // STARTTLS
    Settings.cMailUser = "joe";
    Settings.cMailPass = "secret";
    Settings.iMailInterval = 10;
    Settings.mailCount = -1;
    Settings.iMailEnabled = 1;
    startMonitorOnce();
    wakeMailMonitor();
    if (!waitUntil([] { return Settings.mailCount.load() == 0; }, std::chrono::seconds(30)) ||
        !waitUntil([idle] { return mailPushActive.load() == (idle ? 1 : 0); }, std::chrono::seconds(30))) {
        state.SkipWithError("the mail monitor did not settle on the mailbox");
        return;
    }
    int delivered = 0;
    for (auto _ : state) {
        const int32_t before = Settings.mailCount.load();
        auto t0 = Clock::now();
        if (!server.deliver("message " + std::to_string(delivered))) {
            state.SkipWithError("doveadm could not deliver");
            return;
        }
        ++delivered;
        if (!waitUntil([before] { return Settings.mailCount.load() == before + 1; }, std::chrono::seconds(30))) {
            state.SkipWithError("the pane never counted the delivery");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    if (server.mailboxValue("messages") != delivered || Settings.mailCount.load() != delivered)
        state.SkipWithError("the deliveries and the count disagree");
    state.counters["delivered"] = delivered;
    Settings.iMailEnabled = 0;
    tcpipSetTrustFile(nullptr);
}

// The delivery by itself: doveadm's process, which the two figures above include.
void deliveryAlone(benchmark::State& state) {
    dovecot::Server server;
    if (!server.started()) {
        state.SkipWithError(server.why().c_str());
        return;
    }
    int delivered = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!server.deliver("message " + std::to_string(delivered++))) {
            state.SkipWithError("doveadm could not deliver");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    if (server.mailboxValue("messages") != delivered) state.SkipWithError("not every delivery arrived");
    state.counters["delivered"] = delivered;
}

}  // namespace

BENCHMARK(deliveryAlone)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(deliveryToPane, idle, true)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(deliveryToPane, polling_10s, false)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
