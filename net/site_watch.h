// What the connectivity monitor found out about the watched sites, for the tooltips: which sites
// answer, which do not and since when, and whether echo requests can be sent at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WatchedSite {
    std::string name;
    bool answers = false;
    int64_t since = 0;  // seconds since the epoch: when it last changed from answering or not
};

struct SiteWatchReport {
    bool probed = false;  // some site has been probed since the start
    bool noRights = false;  // no echo request could be sent: nothing is known of the sites
    std::vector<WatchedSite> sites;  // in list order, those probed so far
};

// A cycle starts over this list (line-feed separated, as the site list holds it): sites no
// longer listed are forgotten.
void siteWatchStartCycle(const char* sites);
// One site was probed: answered or not, at the time now.
void siteWatchNote(const char* site, bool answered, int64_t now);
// No echo request can be sent: no ping socket and no raw socket opens. The first time this is
// said it goes to standard error too, with what to change.
void siteWatchNoRights();
SiteWatchReport siteWatchReport();
void siteWatchReset();

// What to change when no echo request can be sent.
inline constexpr const char* kEchoRightsAdvice =
    "no ICMP echo request can be sent: neither a ping socket nor a raw socket may be opened. "
    "Let your group open ping sockets (sysctl net.ipv4.ping_group_range) or give the program "
    "cap_net_raw (setcap cap_net_raw+ep)";
