/*
 * Builds the tooltip text of each meter pane and hands it to the window system.
 * refreshPaneToolTips, limited to one run a second, calls paneToolTip for every existing pane,
 * which picks the function for that meter. Each of those collects lines with add: the source if it
 * is another machine, the figures in words, then how current they are. The values are those the
 * samplers left in Settings, the traffic variables and the meter status; apart from the clock,
 * nothing is measured here.
 */
#include "ui/pane_tooltips.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "core/globals.h"
#include "core/ids.h"
#include "core/meter_status.h"
#include "core/settings.h"
#include "net/mail_monitor.h"
#include "net/mail_push.h"
#include "net/site_watch.h"
#include "pm/dos/dos_time.h"
#include "pm/tcpip/http_get.h"
#include "pm/tcpip/ifstats.h"
#include "pm/win/win.h"
#include "samplers/interface_stats.h"
#include "samplers/remote_source.h"
#include "ui/meter_painting.h"

namespace {
constexpr auto relaxed = std::memory_order_relaxed;

void add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// One call makes one line. The line feed goes in front of every line but the first, so a tip never
// ends with an empty line; a line longer than 511 characters is cut.
void add(std::string& out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (!out.empty()) out += '\n';
    out += line;
}

// 22309268 as "22,309,268".
std::string grouped(uint64_t v) {
    std::string digits = std::to_string(v);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the count of digits from there to the end is a multiple
        // of 3. In 22309268 that is at i = 2, with 6 left, and i = 5, with 3 left.
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// A byte count in binary units with three significant digits: "21.3 GiB", "948 MiB", "512 bytes".
std::string bytes(uint64_t v) {
    static const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (v < 1024) return std::to_string(v) + (v == 1 ? " byte" : " bytes");
    double x = static_cast<double>(v);
    // Starts one below the table because the first division leads to KiB, index 0. Values under
    // 1024 have returned above, so the loop runs at least once and u is a valid index afterwards.
    int u = -1;
    while (x >= 1024.0 && u < 5) {
        x /= 1024.0;
        ++u;
    }
    char text[32];
    // The limits lie just below 10 and 100 so that rounding does not add a digit: 9.996 is written
    // as "10.0", not "10.00".
    std::snprintf(text, sizeof text, x < 9.995 ? "%.2f %s" : x < 99.95 ? "%.1f %s" : "%.0f %s", x, units[u]);
    return text;
}

std::string clockOf(int64_t epochSeconds) {
    // Zero and negative times mean that the event has not happened.
    if (epochSeconds <= 0) return "never";
    std::time_t t = static_cast<std::time_t>(epochSeconds);
    char text[64];
    std::tm* tm = std::localtime(&t);
    if (!tm) return "?";
    // What counts is the age, not the calendar day: 23:00 seen at 01:00 still appears without its
    // date. As the limit is below 24 hours, a bare clock time of the past stands for one moment
    // only.
    std::time_t now = std::time(nullptr);
    // Today's times as the clock shows them, older ones with their date.
    bool today = now - t < 20 * 3600;
    std::strftime(text, sizeof text, today ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S", tm);
    return text;
}

// "stale since ... : why" of any meter whose last reading failed.
void addStaleness(std::string& out, Meter m) {
    // Adds nothing while the meter is current, so callers can call it without a test of their own.
    MeterStatus st = meterStatus(m);
    if (!st.stale) return;
    add(out, "Not current since %s: %s", clockOf(st.staleSince).c_str(), st.reason.c_str());
    if (st.everRead) add(out, "Last good reading: %s", clockOf(st.lastSuccess).c_str());
}

// Whose figures a pane shows, when they are another machine's.
void addSource(std::string& out) {
    if (!remoteSourceActive()) return;
    std::string host = pm::httpUrlHost(Settings.cSourceUrl.str().c_str());
    add(out, "Figures of %s, from its node exporter", host.empty() ? "?" : host.c_str());
}

std::string cpuTip() {
    std::string out;
    addSource(out);
    // With a remote source the number of processors must be that machine's, or the load would be
    // described with the local count.
    int32_t n = remoteSourceActive() ? remoteProcessorCount() : Settings.processorCount.load(relaxed);
    // What the two slots hold depends on iCPUAll: with it, slot 0 is the load of all processors
    // together and slot 1 that of the busiest; without it, they are processors 0 and 1.
    int32_t l0 = Settings.cpuLoad[0].load(relaxed), l1 = Settings.cpuLoad[1].load(relaxed);
    if (n <= 1) {
        add(out, "CPU load: %d%% (one processor)", l0);
    } else if (Settings.iCPUAll) {
        add(out, "CPU load: %d%% of all %d processors together", l0, n);
        add(out, "Busiest processor: number %d (counted from 0), %d%%", Settings.cpuBusiest.load(relaxed), l1);
    } else {
        add(out, "Processor 0: %d%%, processor 1: %d%% (of %d)", l0, l1, n);
        // Integer division drops the half: 30% and 45% give 37%.
        add(out, "Shown: the mean of the two, %d%%", (l0 + l1) / 2);
    }
    // An interval below 1 is reported as 1 second.
    add(out, "Sampled every %d s", Settings.iCPUInterval.get() < 1 ? 1 : Settings.iCPUInterval.get());
    addStaleness(out, Meter::cpu);
    return out;
}

std::string upWords(ULONG days, ULONG hours, ULONG minutes) {
    std::string out;
    auto part = [&](ULONG v, const char* one, const char* many) {
        if (!out.empty()) out += ", ";
        out += std::to_string(v) + " " + (v == 1 ? one : many);
    };
    if (days) part(days, "day", "days");
    // Hours are named after days even when they are 0, and minutes always: "2 days, 0 hours, 5
    // minutes", or "0 minutes" just after a start.
    if (days || hours) part(hours, "hour", "hours");
    part(minutes, "minute", "minutes");
    return out;
}

std::string memoryTip() {
    std::string out;
    addSource(out);
    uint64_t free = Settings.freeMemory.load(relaxed);
    uint64_t total = Settings.totalMemory.load(relaxed);
    // A total of 0 counts as unknown, and the "of" part is left out.
    if (total)
        add(out, "Available memory: %s of %s (%s KiB)", bytes(free).c_str(), bytes(total).c_str(),
            grouped(free / 1024).c_str());
    else
        add(out, "Available memory: %s (%s KiB)", bytes(free).c_str(), grouped(free / 1024).c_str());
    add(out, "Up %s", upWords(Settings.uptime.days.load(relaxed), Settings.uptime.hours.load(relaxed),
                              Settings.uptime.minutes.load(relaxed)).c_str());
    DATETIME now;
    DosGetDateTime(&now);
    static const char* weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    // The weekday counts from 0 for Sunday but the month from 1, so month + 11 modulo 12 turns 1
    // into index 0 and 12 into 11. The remainders also keep both indexes inside their tables.
    add(out, "%s %u %s %u, %02u:%02u:%02u", weekdays[now.weekday % 7], now.day, months[(now.month + 11) % 12],
        now.year, now.hours, now.minutes, now.seconds);
    addStaleness(out, Meter::memory);
    return out;
}

void addSites(std::string& out) {
    SiteWatchReport report = siteWatchReport();
    // Without the right to send probes there are no results to list, so the advice takes the place
    // of the whole section.
    if (report.noRights) {
        add(out, "Watched sites: not probed: %s", kEchoRightsAdvice);
        return;
    }
    // Until a first round of probes is done, silence would say nothing about a site, so the
    // section is left out.
    if (!report.probed || report.sites.empty()) return;
    size_t answering = 0;
    for (const auto& s : report.sites) answering += s.answers;
    add(out, "Watched sites: %zu of %zu answer", answering, report.sites.size());
    int shown = 0;
    for (const auto& s : report.sites) {
        if (s.answers) continue;
        // Lists at most eight silent sites; the ninth ends the list with the number left. With 20
        // sites of which 8 answer, 12 are silent: eight are named, then "and 4 more".
        if (++shown > 8) {
            add(out, "  and %zu more", report.sites.size() - answering - 8);
            break;
        }
        add(out, "  %s does not answer, since %s", s.name.c_str(), clockOf(s.since).c_str());
    }
}

std::string trafficTip() {
    std::string out;
    addSource(out);
    char name[64] = "";
    // The name comes from wherever the figures come from. If the remote lookup fails, the name in
    // the setting is shown, or "none" when that is empty.
    if (remoteSourceActive()) {
        RemoteTraffic t;
        const std::string wanted = Settings.cIPInterface.str();
        if (remoteTraffic(wanted.c_str(), t) == NO_ERROR) std::snprintf(name, sizeof name, "%s", t.name);
        else std::snprintf(name, sizeof name, "%s", wanted.empty() ? "none" : wanted.c_str());
    } else if (!statsNameOfSlot(currentInterfaceSlot(), name, sizeof name)) {
        std::snprintf(name, sizeof name, "none");
    }
    add(out, "Interface %s", name);
    ULONG in = trafficInRate.load(relaxed), outRate = trafficOutRate.load(relaxed);
    add(out, "In: %s/s (%s bytes/s), out: %s/s (%s bytes/s)", bytes(in).c_str(), grouped(in).c_str(),
        bytes(outRate).c_str(), grouped(outRate).c_str());
    add(out, "Since the interface came up: %s in, %s out", bytes(trafficInTotal.load(relaxed)).c_str(),
        bytes(trafficOutTotal.load(relaxed)).c_str());
    ULONG scale = trafficScale.load(relaxed);
    // The scale is the link speed in bytes per second, and 0 or 1 means that it is not known. It
    // is widened to 64 bits before the multiplication by 8, which could overflow a ULONG.
    // 125000000 gives "1 Gbit/s"; 312500000 is no whole number of Gbit and gives "2500 Mbit/s".
    if (scale > 1) {
        uint64_t bits = static_cast<uint64_t>(scale) * 8;
        if (bits >= 1000000000 && bits % 1000000000 == 0)
            add(out, "Link speed: %llu Gbit/s", static_cast<unsigned long long>(bits / 1000000000));
        else if (bits >= 1000000)
            add(out, "Link speed: %llu Mbit/s", static_cast<unsigned long long>(bits / 1000000));
        else
            add(out, "Link speed: %llu kbit/s", static_cast<unsigned long long>(bits / 1000));
    } else {
        add(out, "Link speed: unknown");
    }
    addStaleness(out, Meter::traffic);
    addSites(out);
    return out;
}

std::string mailTip() {
    std::string out;
    MeterStatus st = meterStatus(Meter::mail);
    std::string server = Settings.cMailServ.str();
    int32_t count = Settings.mailCount.load(relaxed);
    const bool imap = Settings.iMailProtocol == MAIL_PROTOCOL_IMAP;
    // The count means something only after one successful check; before that just the server is
    // named. A negative count is shown as 0.
    if (st.everRead)
        add(out, "%s %smessage%s %s at %s", grouped(static_cast<uint64_t>(count < 0 ? 0 : count)).c_str(),
            imap ? "unseen " : "", count == 1 ? "" : "s", imap ? "in INBOX" : "waiting", server.c_str());
    else
        add(out, "Mailbox at %s", server.c_str());
    if (st.everRead && mailPasswordInClear.load(relaxed) != 0)
        add(out, "The server offers no TLS: the password travels in clear");
    if (imap && mailPushActive.load(relaxed) != 0) add(out, "The server reports new mail at once (IDLE)");
    // Says this in its own words instead of calling addStaleness, because three states matter
    // here: checks failing (with or without an older count), last check good, and no check yet.
    if (st.stale) {
        add(out, "Checks failing since %s: %s", clockOf(st.staleSince).c_str(), st.reason.c_str());
        if (st.everRead) add(out, "The count is from the last good check, at %s", clockOf(st.lastSuccess).c_str());
    } else if (st.everRead) {
        add(out, "Last checked at %s", clockOf(st.lastSuccess).c_str());
    } else {
        add(out, "Not checked yet");
    }
    add(out, "Double-click to check now");
    return out;
}
}  // namespace

std::string paneToolTip(ULONG paneId) {
    switch (paneId) {
    case ID_CPU_PANE: return cpuTip();
    case ID_MEMORY_PANE: return memoryTip();
    case ID_TRAFFIC_PANE: return trafficTip();
    case ID_MAIL_PANE: return mailTip();
    default: return "";
    }
}

void refreshPaneToolTips() {
    static ULONG last = 0;  // main thread only
    static bool built = false;
    const ULONG now = WinGetCurrentTime(0);
    // The built flag lets the first call through whatever the clock says. The difference is
    // unsigned, so it stays right when the millisecond counter wraps: from 0xFFFFFF00 to
    // 0x00000100 it is 512.
    if (built && now - last < 1000) return;
    built = true;
    last = now;
    // Filled at every run, so it holds the present window handles; a pane that does not exist has
    // 0 and is skipped.
    const struct {
        HWND pane;
        ULONG id;
    } panes[] = {{hwndCpuPane, ID_CPU_PANE}, {hwndTrafficPane, ID_TRAFFIC_PANE}, {hwndMemoryPane, ID_MEMORY_PANE},
                 {hwndMailPane, ID_MAIL_PANE}};
    for (const auto& p : panes)
        if (p.pane) WinSetToolTip(p.pane, paneToolTip(p.id).c_str());
}
