/*
 * Probes a list of sites over and over on one thread and reacts to those that stay silent with
 * beeps, notifications or a started program. connectivityMonitor repeats connectivityCycle, which
 * reaches the outside through a ConnectivityIo table, so its logic does not depend on the platform
 * functions gathered in connectivityPlatform. Each cycle takes a fresh copy of the site list,
 * spreads the probes over the configured interval and builds a program's argument words in room
 * kept in ConnectivityState. wakeConnectivityMonitor posts an event that cuts the current pause
 * short, which ends the cycle.
 */
#include "net/connectivity_monitor.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/meter_status.h"
#include "core/monitor_threads.h"
#include "core/profile_settings.h"
#include "core/run_program.h"
#include "core/settings.h"
#include "net/echo_probe.h"
#include "net/site_watch.h"
#include "pm/dos/dos.h"
#include "pm/shl/notifications.h"
#include "pm/win/win.h"

namespace {
constexpr LONG kTries = 2;
constexpr LONG kPayload = 56;
constexpr ULONG kBeepHz = 2000;
constexpr ULONG kMinimumPause = 32;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Collects the words of one expansion into a bounded buffer.
struct WordBuilder {
    char* buffer;
    ULONG capacity;
    PCSZ* args;
    ULONG maxArgs;
    // Counts the terminating NULs as well as the characters, so it is the offset at which the next
    // word would start.
    ULONG used = 0;
    ULONG count = 0;
    ULONG wordStart = 0;
    bool inWord = false;
    bool full = false;

    // Opens a word even if no character follows, which is how a pair of quotes with nothing
    // between them becomes an empty argument.
    void startWord() {
        if (!inWord) {
            inWord = true;
            wordStart = used;
        }
    }
    // One byte of the current word; a byte is always kept back for the word's NUL.
    void put(char c) {
        startWord();
        if (full) return;
        if (used + 1 < capacity) {
            buffer[used++] = c;
        } else {
            full = true;
        }
    }
    void endWord() {
        // Makes a run of blanks harmless: after the first one no word is open, so the others add
        // no empty arguments.
        if (!inWord) return;
        inWord = false;
        // One slot of args stays free for the closing nullptr. The buffer can also be used up
        // here: with capacity 4, "abc" and its NUL fill it, and a following word is dropped.
        if (used >= capacity || count + 1 >= maxArgs) {
            full = true;
            return;
        }
        buffer[used++] = '\0';
        args[count++] = buffer + wordStart;
    }
};
}  // namespace

ULONG buildProgramArguments(PCSZ templ, PCSZ site, char* buffer, ULONG capacity, PCSZ* args, ULONG maxArgs) {
    if (!args || maxArgs == 0) return 0;
    args[0] = nullptr;
    // args already holds its nullptr here, so a caller that gets 0 still has a valid empty list.
    if (!buffer || capacity == 0 || !templ) return 0;
    if (!site) site = "";
    // With the template -h "%s x" and the site "a b", the words are "-h" and "a b x": the site's
    // blank goes through put, not through the splitting in plain.
    WordBuilder w{buffer, capacity, args, maxArgs};
    bool quoted = false;
    // An ordinary character of the template, as the word splitting reads it.
    auto plain = [&](char c) {
        if (c == '"') {
            quoted = !quoted;
            w.startWord();
        } else if (isBlank(c) && !quoted) {
            w.endWord();
        } else {
            w.put(c);
        }
    };
    for (const char* p = templ; *p && !w.full; ++p) {
        if (*p != '%') {
            plain(*p);
            continue;
        }
        char next = p[1];
        if (next == 's' || next == 'S') {
            w.startWord();
            for (const char* s = site; *s && !w.full; ++s) w.put(*s);
            ++p;
        } else if (next == '\0') {
            w.put('%');
        } else {
            w.put('%');
            // The character after "%" is consumed here, so in "%%s" the second "%" opens no
            // placeholder and the text stays "%%s". A quote or blank after "%" still groups or
            // separates.
            plain(next);
            ++p;
        }
    }
    // Closes the last word, also one cut short by a full buffer: "abcdef" with capacity 4 becomes
    // "abc".
    w.endWord();
    args[w.count] = nullptr;
    return w.count;
}

ULONG connectivityIntervalSeconds() {
    int32_t seconds = Settings.iConnInterval;
    if (seconds < 1) seconds = 1;
    if (seconds > 999) seconds = 999;
    return static_cast<ULONG>(seconds);
}

ULONG countSiteEntries(const char* sites) {
    if (!sites || !*sites) return 0;
    ULONG count = 0;
    const char* p = sites;
    for (; *p; ++p) {
        if (*p == '\n') ++count;
    }
    // The text is not empty, so p[-1] exists. "a\nb" has one line feed and gives 2; "a\nb\n" has
    // two and also gives 2.
    if (p[-1] != '\n') ++count;
    return count;
}

void connectivityCycle(ConnectivityState& state, const ConnectivityIo& io) {
    // The old copy cannot serve again, because the probing loop overwrites its line feeds with
    // NULs.
    if (state.sites) io.releaseSites(state.sites);
    state.sites = io.copySites();
    ULONG entries = countSiteEntries(state.sites);
    siteWatchStartCycle(state.sites);
    ULONG period = connectivityIntervalSeconds() * 1000;
    if (entries == 0) {
        io.sleep(period);
        return;
    }
    bool changed = false;
    // Three sites and an interval of 60 seconds give pauses of 20000 ms. With 400 sites and 10
    // seconds the quotient of 25 is raised to 32, so the cycle outlasts the interval. Probing time
    // comes on top in either case.
    ULONG pause = period / entries;
    if (pause < kMinimumPause) pause = kMinimumPause;
    // Sites no longer listed are forgotten.
    std::erase_if(state.lost, [&](const std::string& site) {
        for (const char* p = state.sites; p && *p;) {
            const char* e = std::strchr(p, '\n');
            size_t len = e ? static_cast<size_t>(e - p) : std::strlen(p);
            if (site.size() == len && site.compare(0, len, p, len) == 0) return false;
            p = e ? e + 1 : p + len;
        }
        return true;
    });
    char* entry = state.sites;
    for (ULONG i = 0; i < entries; ++i) {
        char* end = std::strchr(entry, '\n');
        if (end) *end = '\0';
        LONG answered = io.ping(entry, kTries, kPayload);
        auto wasLost = std::find(state.lost.begin(), state.lost.end(), entry);
        if (answered > 0 && wasLost != state.lost.end()) {
            // The entry goes even when notifications are now off; otherwise a later loss of the
            // same site would go unreported.
            state.lost.erase(wasLost);
            if (Settings.iConnNotify != 0 && io.notify) io.notify(entry, true);
        } else if (answered == 0 && wasLost == state.lost.end() && Settings.iConnNotify != 0 && io.notify) {
            state.lost.emplace_back(entry);
            io.notify(entry, false);
        }
        // Without a socket to send on nothing was asked, so nothing is reported about the site.
        if (answered == ECHO_NO_SOCKET) {
            siteWatchNoRights();
        } else {
            siteWatchNote(entry, answered > 0, meterStatusClock());
        }
        if (answered == 0) {
            if (Settings.iConnBeep != 0) {
                io.beep(kBeepHz, 1);
                // The sleep that notices a settings change also resets the event, so the result is
                // carried to the end of this entry; dropping it would lose the wake-up.
                changed = io.sleep(64);
                io.beep(kBeepHz, 1);
            }
            if (Settings.iConnRunProg != 0) {
                char path[StringSetting::kSize];
                char templ[StringSetting::kSize];
                Settings.cConnRunProg.copyTo(path);
                Settings.cConnProgParm.copyTo(templ);
                // The words lie in state and are overwritten by the next expansion, so the
                // pointers given to runProgram hold only until then.
                buildProgramArguments(templ, entry, state.parameters, CONN_PARM_SIZE, state.arguments, CONN_MAX_ARGS);
                io.runProgram(path, state.arguments);
            }
        }
        if (changed || io.sleep(pause)) return;
        if (end) entry = end + 1;
    }
}

namespace {
void platformReleaseSites(char* sites) { std::free(sites); }
void platformBeep(ULONG hz, ULONG ms) { DosBeep(hz, ms); }
// Posted by wakeConnectivityMonitor, reset by the pause it ends.
HEV settingsChanged() {
    // The static initializer runs once even if the monitor and a waking thread arrive together, so
    // both use the same event.
    static HEV hev = [] {
        HEV h = 0;
        DosCreateEventSem(nullptr, &h, 0, FALSE);
        return h;
    }();
    return hev;
}

bool platformSleep(ULONG ms) {
    HEV hev = settingsChanged();
    if (!hev) {
        DosSleep(ms);
        return false;
    }
    if (DosWaitEventSem(hev, ms) != NO_ERROR) return false;
    ULONG posts = 0;
    // The event stays posted until it is reset; without this each later pause would end at once.
    DosResetEventSem(hev, &posts);
    return true;
}
// The site a program is started for is in its arguments (the template's "%s"): while the program
// started for the same arguments still runs, a site that still does not answer starts no other.
void platformRun(PCSZ path, const PCSZ* args) {
    std::string event = "site";
    // The NUL before each argument keeps different lists apart: the one argument "a b" and the two
    // arguments "a" and "b" give different keys.
    for (const PCSZ* a = args; a && *a; ++a) event.append(1, '\0').append(*a);
    runProgramForEvent(event, path, nullptr, args);
}
// The site's name, and what became of it; the site's notifications replace each other.
void platformNotify(PCSZ site, bool answers) {
    pm::Notification n;
    n.summary = site;
    n.body = answers ? "Answers again" : "Does not answer: connectivity lost";
    n.tag = std::string("site:") + site;
    pm::postNotification(n);
}
}  // namespace

// The entries are matched by position, so their order must follow the fields of ConnectivityIo.
const ConnectivityIo connectivityPlatform = {copySiteList, platformReleaseSites, pingCount,  platformBeep,
                                             platformSleep, platformRun,          platformNotify};

void wakeConnectivityMonitor() {
    // A post that comes during a probe is not lost: the event stays set and ends the next pause.
    if (HEV hev = settingsChanged()) DosPostEventSem(hev);
}

void connectivityMonitor(HWND) {
    MonitorQueue q;
    if (!q.open()) return;
    // One thread runs the cycles; its state stays with it for the life of the process.
    static ConnectivityState state;
    do {
        connectivityCycle(state, connectivityPlatform);
    } while (monitorsRunning.load(std::memory_order_relaxed) != 0);
    if (state.sites) connectivityPlatform.releaseSites(state.sites);
    state.sites = nullptr;
    q.close();
}
