/*
 * Keeps one mutex-guarded report of which sites answer and since when. A cycle start prunes and
 * reorders its entries to match the list, probe results then add or update them, and readers get a
 * copy. Probe results clear noRights and a lack of rights sets it, so the latest call stands.
 */
#include "net/site_watch.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/meter_status.h"

namespace {
std::mutex lock;
SiteWatchReport report;
// Not cleared by siteWatchReset, so the advice is printed once per process.
std::atomic<bool> rightsSaid{false};
}  // namespace

void siteWatchStartCycle(const char* sites) {
    std::vector<std::string> listed;
    for (const char* p = sites ? sites : ""; *p;) {
        const char* end = std::strchr(p, '\n');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        listed.emplace_back(p, n);
        p += n;
        if (*p) ++p;
    }
    std::lock_guard<std::mutex> hold(lock);
    // Rebuilt in list order: with a, b, c held and "b\na" listed, b and a stay and c goes. A newly
    // listed site has no entry until its first probe.
    std::vector<WatchedSite> kept;
    for (const std::string& name : listed) {
        auto it = std::find_if(report.sites.begin(), report.sites.end(),
                               [&](const WatchedSite& w) { return w.name == name; });
        if (it != report.sites.end()) kept.push_back(*it);
    }
    report.sites = std::move(kept);
}

void siteWatchNote(const char* site, bool answered, int64_t now) {
    std::string name = site ? site : "";
    {
        std::lock_guard<std::mutex> hold(lock);
        report.probed = true;
        report.noRights = false;
        auto it = std::find_if(report.sites.begin(), report.sites.end(),
                               [&](const WatchedSite& w) { return w.name == name; });
        if (it == report.sites.end()) {
            report.sites.push_back(WatchedSite{name, answered, now});
        } else if (it->answers != answered) {
            // Only a flip moves since: unanswered at 100 and again at 160 keeps 100.
            it->answers = answered;
            it->since = now;
        }
    }
    reportReadingOk(Meter::sites);
}

void siteWatchNoRights() {
    {
        std::lock_guard<std::mutex> hold(lock);
        report.noRights = true;
    }
    reportReadingFailed(Meter::sites, kEchoRightsAdvice);
    if (!rightsSaid.exchange(true)) std::fprintf(stderr, "tarvex-monitor: %s.\n", kEchoRightsAdvice);
}

SiteWatchReport siteWatchReport() {
    std::lock_guard<std::mutex> hold(lock);
    return report;
}

void siteWatchReset() {
    std::lock_guard<std::mutex> hold(lock);
    report = SiteWatchReport{};
}
