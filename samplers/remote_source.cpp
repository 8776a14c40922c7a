#include "samplers/remote_source.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "core/settings.h"
#include "pm/tcpip/http_get.h"
#include "samplers/monitors.h"
#include "samplers/node_figures.h"
#include "samplers/sampler_clock.h"

namespace {

constexpr ULONG kFetchTimeoutMs = 2000;
// Pages of the busiest machines are a few hundred kB; far past that is no exporter's page.
constexpr size_t kMaxPageBytes = 16u << 20;

int64_t epochSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Source {
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    bool running = false;
    bool stopping = false;
    bool kicked = false;  // the settings changed: fetch at once

    // Everything below is guarded by lock.
    std::string url;  // the URL the figures are of
    uint64_t generation = 0;
    std::unique_ptr<NodeFigures> figures = std::make_unique<NodeFigures>();
    std::unique_ptr<NodeFigures> scratch = std::make_unique<NodeFigures>();
    bool haveFigures = false;
    bool figuresHaveTime = false;
    double figuresTime = 0.0;  // the exporter's clock, or this computer's steady clock
    ULONG figuresMs = 0;       // this computer's millisecond counter when they came
    RemoteTraffic traffic[kNodeMaxDevices];
    int trafficCount = 0;
    RemoteStatus status;
};

Source& source() {
    // Never destroyed: a sampler thread may still read while the process exits.
    static Source& s = *new Source;
    return s;
}

ULONG saturatedRate(double r) {
    if (!(r > 0.0)) return 0;
    return r >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<ULONG>(r);
}

// A new URL: nothing of the machine before is kept. Called with the lock held.
void settleUrl(Source& s, const std::string& url) {
    if (url == s.url) return;
    s.url = url;
    ++s.generation;
    s.haveFigures = false;
    s.trafficCount = 0;
    s.status = RemoteStatus{};
}

// The rates of every device between the figures before and the new ones. Lock held.
void takeTraffic(Source& s, const NodeFigures& f, bool hasTime, double when) {
    RemoteTraffic before[kNodeMaxDevices];
    const int beforeCount = s.trafficCount;
    std::memcpy(static_cast<void*>(before), s.traffic, sizeof(RemoteTraffic) * static_cast<size_t>(beforeCount));
    // Over the exporter's own clock when both pages have it: it tells when the counters were
    // read, however late the page came. A clock set back gives no interval.
    double elapsed = 0.0;
    if (s.haveFigures && hasTime == s.figuresHaveTime) elapsed = when - s.figuresTime;
    s.trafficCount = 0;
    for (int i = 0; i < f.deviceCount; ++i) {
        const NodeDevice& d = f.devices[i];
        if (!d.hasReceived || !d.hasSent) continue;
        RemoteTraffic& t = s.traffic[s.trafficCount++];
        t = RemoteTraffic{};
        std::memcpy(t.name, d.name, sizeof t.name);
        t.received = d.received;
        t.sent = d.sent;
        t.speedBytes = d.speedBytes;
        for (int j = 0; j < beforeCount; ++j) {
            const RemoteTraffic& b = before[j];
            if (std::strcmp(b.name, t.name) != 0) continue;
            // A counter that went back was reset (the device came again, the machine started
            // anew): no rate can be had for this interval, and the one before stands.
            const bool reset = t.received < b.received || t.sent < b.sent;
            if (elapsed > 0.0 && !reset) {
                t.inRate = saturatedRate(static_cast<double>(t.received - b.received) / elapsed);
                t.outRate = saturatedRate(static_cast<double>(t.sent - b.sent) / elapsed);
            } else {
                t.inRate = b.inRate;
                t.outRate = b.outRate;
            }
            break;
        }
    }
}

// A fetch's outcome: the page in scratch (read already) or a failure. Lock held.
void settleFetch(Source& s, bool ok, const char* failure) {
    const int64_t now = epochSeconds();
    if (!ok) {
        if (!s.status.failing) s.status.failingSince = now;
        s.status.failing = true;
        s.status.reason = failure ? failure : "";
        return;
    }
    const NodeFigures& f = *s.scratch;
    const bool hasTime = f.hasTime;
    const double when = hasTime ? f.timeSeconds : monotonicSeconds();
    takeTraffic(s, f, hasTime, when);
    std::swap(s.figures, s.scratch);
    s.haveFigures = true;
    s.figuresHaveTime = hasTime;
    s.figuresTime = when;
    s.figuresMs = samplerMsCount();
    s.status.failing = false;
    s.status.everRead = true;
    s.status.lastSuccess = now;
    s.status.failingSince = 0;
    s.status.reason.clear();
    ++s.status.scrapes;
}

constexpr const char* kNoFigures = "the page holds none of a node exporter's figures";

std::string sourceUrl() { return Settings.cSourceUrl.str(); }

ULONG tickMs() {
    ULONG seconds = samplerSeconds(Settings.iCPUInterval);
    const ULONG ram = samplerSeconds(Settings.iRAMInterval);
    const ULONG ip = samplerSeconds(Settings.iIPInterval);
    if (ram < seconds) seconds = ram;
    if (ip < seconds) seconds = ip;
    return seconds * 1000;
}

void fetchLoop() {
    DosSetThreadName("scrape");
    Source& s = source();
    pm::HttpClient client;
    std::string page;
    page.reserve(1u << 20);
    std::unique_ptr<NodeFigures> read = std::make_unique<NodeFigures>();
    std::unique_lock<std::mutex> hold(s.lock);
    while (!s.stopping) {
        s.kicked = false;
        const std::string url = sourceUrl();
        settleUrl(s, url);
        if (url.empty()) {
            s.wake.wait(hold, [&] { return s.stopping || s.kicked; });
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        hold.unlock();
        const std::string user = Settings.cSourceUser.str();
        const std::string password = Settings.cSourcePass.str();
        pm::HttpRequest request;
        request.url = url.c_str();
        request.user = user.c_str();
        request.password = password.c_str();
        request.timeoutMs = kFetchTimeoutMs;
        request.maxBytes = kMaxPageBytes;
        request.userAgent = "tarvex-monitor";
        pm::HttpResult result = client.get(request, page);
        // Read outside the lock: the samplers never wait for a page being read.
        const bool figures = result.ok() && readNodeFigures(page, *read);
        hold.lock();
        if (s.url == url && !s.stopping) {
            std::swap(s.scratch, read);
            settleFetch(s, figures, result.ok() ? kNoFigures : result.reason.c_str());
            std::swap(s.scratch, read);
        }
        s.wake.wait_until(hold, started + std::chrono::milliseconds(tickMs()),
                          [&] { return s.stopping || s.kicked; });
    }
}

}  // namespace

std::string completeSourceUrl(const char* typed) {
    std::string url = typed ? typed : "";
    const size_t first = url.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    url = url.substr(first, url.find_last_not_of(" \t") - first + 1);
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        url = "http://" + url;
        scheme = 4;
    }
    if (url.find('/', scheme + 3) == std::string::npos) url += "/metrics";
    return url;
}

bool remoteSourceActive() {
    // The setting is the truth: the meters leave this computer as soon as a URL is applied.
    return !Settings.cSourceUrl.str().empty();
}

void startRemoteSource() {
    Source& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    s.kicked = true;
    s.wake.notify_all();
    if (s.running || Settings.cSourceUrl.str().empty()) return;
    s.running = true;
    s.stopping = false;
    s.thread = std::thread(fetchLoop);
}

void stopRemoteSource() {
    Source& s = source();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.stopping = true;
        s.wake.notify_all();
    }
    if (s.thread.joinable()) s.thread.join();
    std::lock_guard<std::mutex> hold(s.lock);
    s.running = false;
    s.stopping = false;
    s.url.clear();
    ++s.generation;
    s.haveFigures = false;
    s.trafficCount = 0;
    s.status = RemoteStatus{};
}

RemoteStatus remoteSourceStatus() {
    Source& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    RemoteStatus st = s.status;
    st.active = !s.url.empty() || remoteSourceActive();
    return st;
}

uint64_t remoteSourceGeneration() {
    Source& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.generation;
}

bool takeRemotePage(const char* page, size_t length, const char* failure) {
    Source& s = source();
    std::unique_ptr<NodeFigures> read = std::make_unique<NodeFigures>();
    const bool figures = page && readNodeFigures(std::string_view(page, length), *read);
    std::lock_guard<std::mutex> hold(s.lock);
    settleUrl(s, sourceUrl());
    std::swap(s.scratch, read);
    settleFetch(s, figures, page ? kNoFigures : failure);
    std::swap(s.scratch, read);
    return figures;
}

namespace {
// The figures of the latest fetch while it succeeded; null otherwise. Lock held.
const NodeFigures* freshFigures(Source& s) {
    return s.haveFigures && !s.status.failing ? s.figures.get() : nullptr;
}
}  // namespace

APIRET remoteCpuCounters(CPUUTIL* total, CPUUTIL* processors, ULONG records, ULONG* listed) {
    Source& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    const NodeFigures* f = freshFigures(s);
    if (!f) return ERROR_NOT_READY;
    if (!f->cpuValid) return ERROR_READ_FAULT;
    if (total) nodeProcessorRecord(*f, -1, *total);
    const ULONG high = static_cast<ULONG>(f->listed);
    if (processors)
        for (ULONG i = 0; i < records && i < high; ++i) nodeProcessorRecord(*f, static_cast<int>(i), processors[i]);
    if (listed) *listed = high;
    return NO_ERROR;
}

int remoteProcessorCount() {
    Source& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.haveFigures && s.figures->cpuValid ? s.figures->listed : 0;
}

APIRET remoteFreeMemory(uint64_t* bytes, uint64_t* total) {
    Source& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    const NodeFigures* f = freshFigures(s);
    if (!f) return ERROR_NOT_READY;
    if (!f->hasMemory) return ERROR_READ_FAULT;
    *bytes = f->memAvailable;
    if (total) *total = f->memTotal;
    return NO_ERROR;
}

APIRET remoteUptime(ULONG* seconds) {
    Source& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    const NodeFigures* f = freshFigures(s);
    if (!f) return ERROR_NOT_READY;
    if (!f->hasUptime) return ERROR_READ_FAULT;
    // The clock goes on between fetches, as the machine's does.
    const uint64_t up = f->uptimeSeconds + (samplerMsCount() - s.figuresMs) / 1000;
    *seconds = static_cast<ULONG>(up);  // the low 32 bits, as the local timer's
    return NO_ERROR;
}

APIRET remoteTraffic(const char* name, RemoteTraffic& out) {
    Source& s = source();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!freshFigures(s)) return ERROR_NOT_READY;
    const RemoteTraffic* chosen = nullptr;
    for (int i = 0; i < s.trafficCount && !chosen; ++i)
        if (name && *name && std::strcmp(s.traffic[i].name, name) == 0) chosen = &s.traffic[i];
    if (!chosen && name && *name) {
        // The device asked for is not on the page (yet): its figures are not to be had.
        for (int i = 0; i < s.figures->deviceCount; ++i)
            if (std::strcmp(s.figures->devices[i].name, name) == 0) return ERROR_READ_FAULT;
    }
    for (int i = 0; i < s.trafficCount && !chosen; ++i)
        if (std::strcmp(s.traffic[i].name, "lo") != 0) chosen = &s.traffic[i];
    if (!chosen && s.trafficCount > 0) chosen = &s.traffic[0];
    if (!chosen) return ERROR_READ_FAULT;
    out = *chosen;
    return NO_ERROR;
}

void listRemoteDevices(void (*sink)(void* context, const char* name), void* context) {
    Source& s = source();
    RemoteTraffic copy[kNodeMaxDevices];
    int count = 0;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        count = s.trafficCount;
        std::memcpy(static_cast<void*>(copy), s.traffic, sizeof(RemoteTraffic) * static_cast<size_t>(count));
    }
    for (int i = 0; i < count; ++i) sink(context, copy[i].name);
}
