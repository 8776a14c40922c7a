// Another machine's figures, from the metrics page of the node exporter it runs. With a source
// URL set (cSourceUrl), a thread of its own fetches the page once per tick of the shortest meter
// interval and reads the figures from it; the CPU, memory and traffic samplers then take their
// readings from here instead of from this computer, through the same calls. The window never
// waits for a fetch: the samplers read the last figures, under a short lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pm/dos/dos.h"
#include "pm/dos/dos_perf.h"
#include "pm/types.h"

// The URL a person typed, completed: spaces around it dropped, "http://" before a bare host and
// "/metrics" after a host without a path ("server:9100" is "http://server:9100/metrics").
std::string completeSourceUrl(const char* typed);

// Whether a source URL is set: the meters show another machine.
bool remoteSourceActive();

// Starts the fetching thread unless it runs; it fetches while a URL is set and waits while none
// is. Called at start-up and whenever the settings change (a new URL is fetched at once).
void startRemoteSource();
// Ends the thread and forgets every figure (tests).
void stopRemoteSource();

// How the last fetches went, for the tooltips and the marking of old figures.
struct RemoteStatus {
    bool active = false;    // a URL is set
    bool everRead = false;  // some fetch gave figures since the URL was set
    bool failing = false;   // the latest fetch failed; the figures shown are older
    int64_t failingSince = 0;  // seconds since the epoch: the first failure of the present run
    int64_t lastSuccess = 0;   // seconds since the epoch, 0 for never
    std::string reason;        // why the latest fetch failed
    uint64_t scrapes = 0;      // fetches that gave figures
};
RemoteStatus remoteSourceStatus();

// ---- the readings the samplers take ---------------------------------------------------------
// Each returns NO_ERROR with the figure of the latest good fetch, or ERROR_NOT_READY (nothing
// fetched yet, or the latest fetch failed) or ERROR_READ_FAULT (the page lacks the figure), in
// which case nothing is written: the meter keeps what it shows.
// In the form of DosPerfQueryCounters, with the counters in milliseconds.
APIRET remoteCpuCounters(CPUUTIL* total, CPUUTIL* processors, ULONG records, ULONG* listed);
// The memory available, and the machine's whole memory (0 when the page lacks it).
APIRET remoteFreeMemory(uint64_t* bytes, uint64_t* total = nullptr);
// Seconds since the machine started: that of the fetch, and the seconds since it.
APIRET remoteUptime(ULONG* seconds);

// The processors on the latest good page, 0 before one.
int remoteProcessorCount();

// One network device of the remote machine, as the traffic meter shows it.
struct RemoteTraffic {
    char name[64] = {};
    uint64_t received = 0;  // byte counters
    uint64_t sent = 0;
    ULONG inRate = 0;  // bytes per second over the time between the last two fetches
    ULONG outRate = 0;
    uint64_t speedBytes = 0;  // 0 unknown
};
// The device named (the first one on the page that is not the loopback when name is empty or
// not found, the loopback when it is alone), into out.
APIRET remoteTraffic(const char* name, RemoteTraffic& out);
// Calls sink with every device of the latest page, in the page's order.
void listRemoteDevices(void (*sink)(void* context, const char* name), void* context);

// ---- for tests ------------------------------------------------------------------------------
// Takes a page as though it had just been fetched for the URL set (page null: a failed fetch,
// for the reason given). Rates are taken over the pages' node_time_seconds, or over this
// computer's clock where a page lacks it. Returns whether the page held any figure.
bool takeRemotePage(const char* page, size_t length, const char* failure = nullptr);
// Counts the source's changes of URL: a sampler that sees it change starts afresh.
uint64_t remoteSourceGeneration();
