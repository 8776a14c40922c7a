/*
 * Turns the system's block of interface counters into rates per slot and publishes those of the
 * shown slot. A local pass fetches a block, measures the slots against the previous reading, adds
 * to the history and stores rates, totals and scale in atomics. While a remote source is active,
 * the pass takes its figures from there and feeds the same history and atomics. Rates need an
 * earlier reading, which the constructor takes first. The remaining functions choose the shown
 * slot and keep its interface's name in the settings.
 */
#include "samplers/interface_stats.h"

#include <climits>
#include <cstring>

#include "core/settings.h"
#include "samplers/reading_report.h"
#include "samplers/remote_source.h"
#include "samplers/sample_history.h"
#include "samplers/sampler_clock.h"

std::atomic<int> socketLibraryReady{0};

// Stored and read one by one with relaxed order, so a reader may pair a new rate with a total or
// scale of the pass before.
std::atomic<ULONG> trafficInRate{0};
std::atomic<ULONG> trafficOutRate{0};
std::atomic<uint64_t> trafficInTotal{0};
std::atomic<uint64_t> trafficOutTotal{0};
std::atomic<ULONG> trafficScale{1};

InterfaceStats interfaceStats;

namespace {
const unsigned char* entry(const unsigned char* block, LONG slot) {
    return block + ifstatEntryOffset(static_cast<ULONG>(slot));
}

bool validSlot(LONG slot) { return slot >= 0 && slot < static_cast<LONG>(IFSTAT_ENTRIES); }

// Clamps instead of wrapping: 3,000,000,000 becomes 2,147,483,647, not a negative history value.
LONG saturated(ULONG v) { return v > static_cast<ULONG>(INT_MAX) ? INT_MAX : static_cast<LONG>(v); }

// Bytes per second between two readings of a counter. A counter that went back wrapped: at 2^32
// when it was a 32-bit one (some drivers keep no more), else at 2^64. Faster than 4 GiB a second
// shows as that.
ULONG rateOf(uint64_t before, uint64_t now, ULONG seconds) {
    // From 0xFFFFFF00 to 0x100 the 64-bit difference is 0xFFFFFFFF00000200; the mask leaves 0x200,
    // so 512 bytes, or 256 a second over 2 seconds. The caller must pass at least one second.
    uint64_t step = now - before;
    if (now < before && before <= 0xFFFFFFFFu) step &= 0xFFFFFFFFu;
    step /= seconds;
    return step > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(step);
}
}  // namespace

InterfaceStats::InterfaceStats() {
    if (socketLibraryReady.load(std::memory_order_relaxed) == 0) {
        sockInit();
        socketLibraryReady.store(1, std::memory_order_relaxed);
    }
    int s = statsSocketOpen();
    if (s < 0) return;
    socket.store(s, std::memory_order_relaxed);
    unsigned char fresh[IFSTAT_BLOCK_SIZE];
    // Fetched into a local buffer first, so a failed request does not touch block.
    if (statsRequest(s, SIOSTATIF, fresh, sizeof fresh) == 0) std::memcpy(block, fresh, sizeof block);
    // The counters found now are the baseline: the first refresh measures from here, not from
    // zero, which would show all earlier traffic as one burst.
    for (ULONG i = 0; i < IFSTAT_ENTRIES; ++i) {
        const unsigned char* e = entry(block, static_cast<LONG>(i));
        totalIn[i] = getU64LE(e + IFE_RECEIVED64);
        totalOut[i] = getU64LE(e + IFE_SENT64);
        rateIn[i] = 0;
        rateOut[i] = 0;
        listed[i] = e[IFE_DESCRIPTION] != 0;
        std::memcpy(owner[i], e + IFE_DESCRIPTION, IFE_DESCRIPTION_SIZE);
        owner[i][IFE_DESCRIPTION_SIZE - 1] = 0;
    }
    lastSampleMs = samplerMsCount();
}

InterfaceStats::~InterfaceStats() { close(); }

void InterfaceStats::close() {
    // A monitor thread may still be running: it sees the object inert from now on.
    int s = socket.exchange(-1);
    if (s >= 0) statsSocketClose(s);
}

void InterfaceStats::refresh() {
    if (socket.load(std::memory_order_relaxed) < 0) return;
    unsigned char fresh[IFSTAT_BLOCK_SIZE];
    int rc = statsRequest(socket.load(std::memory_order_relaxed), SIOSTATIF, fresh, sizeof fresh);
    if (rc == 0) {
        // The lock spans only the copy, not the request, so fillInterfaceList never waits for the
        // system's answer.
        std::lock_guard<std::mutex> guard(blockLock);
        std::memcpy(block, fresh, sizeof block);
    }
    // Runs after a failed request too: the old block is then compared with itself, and the rates
    // of its interfaces drop to 0.
    refreshAt(samplerMsCount());
}

void InterfaceStats::refreshAt(ULONG now) {
    if (socket.load(std::memory_order_relaxed) < 0) return;
    // Whole seconds only: 2,900 ms count as 2, and anything below one second as 1, which keeps
    // rateOf's divisor above zero.
    ULONG seconds = (now - lastSampleMs) / 1000;
    if (seconds == 0) seconds = 1;
    for (ULONG i = 0; i < IFSTAT_ENTRIES; ++i) {
        const unsigned char* e = entry(block, static_cast<LONG>(i));
        uint64_t in = getU64LE(e + IFE_RECEIVED64);
        uint64_t out = getU64LE(e + IFE_SENT64);
        const bool present = e[IFE_DESCRIPTION] != 0;
        const char* name = reinterpret_cast<const char*>(e + IFE_DESCRIPTION);
        // A slot can pass to another interface between readings. Subtracting one device's total
        // from another's would give a meaningless rate, so such a slot reads 0 now and is measured
        // from the next reading.
        const bool same = strncmp(owner[i], name, IFE_DESCRIPTION_SIZE - 1) == 0;
        if (present && listed[i] && same) {
            rateIn[i] = rateOf(totalIn[i], in, seconds);
            rateOut[i] = rateOf(totalOut[i], out, seconds);
        } else {
            rateIn[i] = 0;
            rateOut[i] = 0;
        }
        listed[i] = present;
        std::memcpy(owner[i], name, IFE_DESCRIPTION_SIZE - 1);
        owner[i][IFE_DESCRIPTION_SIZE - 1] = 0;
        // Updated for every slot, also where the rate was set to 0, so that the next reading has
        // its baseline.
        totalIn[i] = in;
        totalOut[i] = out;
    }
    lastSampleMs = now;
}

void InterfaceStats::fillInterfaceList(InterfaceListSink sink, void* context) const {
    if (socket.load(std::memory_order_relaxed) < 0 || !sink) return;
    char names[IFSTAT_ENTRIES][IFE_DESCRIPTION_SIZE];
    {
        // The names are copied under the lock and the sink is called after its release, so a slow
        // sink does not hold up refresh.
        std::lock_guard<std::mutex> guard(blockLock);
        for (ULONG i = 0; i < IFSTAT_ENTRIES; ++i) {
            std::memcpy(names[i], entry(block, static_cast<LONG>(i)) + IFE_DESCRIPTION, IFE_DESCRIPTION_SIZE);
            names[i][IFE_DESCRIPTION_SIZE - 1] = 0;
        }
    }
    const LONG current = currentInterfaceSlot();
    for (LONG i = 0; i < static_cast<LONG>(IFSTAT_ENTRIES); ++i) {
        if (names[i][0] == 0) continue;  // empty slot
        sink(context, i, names[i], i == current ? TRUE : FALSE);
    }
    // More interfaces than slots: the others are listed too, to be chosen.
    struct Rest {
        InterfaceListSink sink;
        void* context;
    } rest{sink, context};
    // The callback has a single context pointer, so rest carries both the sink and its context. It
    // lives on this stack frame and is valid only during the call. Slot -1 tells the sink that the
    // interface has no slot.
    statsListNames(
        [](void* ctx, const char* name, LONG slot) {
            if (slot < 0) static_cast<Rest*>(ctx)->sink(static_cast<Rest*>(ctx)->context, -1, name, FALSE);
        },
        &rest);
}

uint64_t InterfaceStats::speedBits(LONG slot) const {
    return validSlot(slot) ? getU64LE(entry(block, slot) + IFE_SPEED64) : 0;
}
uint64_t InterfaceStats::received(LONG slot) const {
    return validSlot(slot) ? getU64LE(entry(block, slot) + IFE_RECEIVED64) : 0;
}
uint64_t InterfaceStats::sent(LONG slot) const {
    return validSlot(slot) ? getU64LE(entry(block, slot) + IFE_SENT64) : 0;
}

LONG currentInterfaceSlot() {
    LONG cur = Settings.iIPCurrent;
    // trafficPass indexes the rate arrays with this result unchecked, so a setting out of range
    // has to become slot 0.
    return validSlot(cur) ? cur : 0;
}

namespace {
// The shown slot, kept for its interface.
LONG keptSlot(LONG slot) {
    char name[IFE_DESCRIPTION_SIZE];
    // A slot without a name has nothing to keep; it is still returned as the choice.
    if (statsNameOfSlot(slot, name, sizeof name)) statsKeepSlot(name);
    return slot;
}
}  // namespace

LONG chooseShownInterface(const char* storedName, bool slotStored, LONG storedSlot) {
    // The stored name goes first, then the stored slot, then the preferred one, and slot 0 last.
    // Each step that yields a negative slot falls through to the next.
    if (storedName && *storedName) {
        LONG slot = statsKeepSlot(storedName);
        if (slot >= 0) return slot;
    }
    if (slotStored) {
        // Stored slots count from 0 and interface indexes from 1, so stored slot 0 looks up index
        // 1.
        LONG slot = statsSlotOfIndex(static_cast<long>(storedSlot) + 1);
        if (slot >= 0) return keptSlot(slot);
    }
    LONG slot = statsPreferredSlot();
    return keptSlot(slot >= 0 ? slot : 0);
}

LONG showInterface(const char* name) { return statsKeepSlot(name); }

void rememberShownInterface() {
    // A name already in the setting is kept; only an empty one is filled in.
    if (!Settings.cIPInterface.str().empty()) return;
    char name[IFE_DESCRIPTION_SIZE];
    if (statsNameOfSlot(currentInterfaceSlot(), name, sizeof name)) Settings.cIPInterface = name;
}

void rememberShownInterfaceBeforeSave() {
    // With a remote source the setting names a device of that machine, so a local slot's name must
    // not be written there.
    if (!remoteSourceActive()) rememberShownInterface();
}

ULONG trafficScaleOf(const InterfaceStats& stats, LONG slot) {
    // Bits to bytes: 1,000,000,000 bits a second give a scale of 125,000,000.
    uint64_t bytes = stats.speedBits(slot) >> 3;
    if (bytes == 0) return 1;  // unknown speed; also never a zero divisor
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(bytes);
}

MonitorPass trafficPrimePass(InterfaceStats& stats) {
    stats.refresh();
    // The setting's number taken as milliseconds: the first published sample follows at once.
    return MonitorPass{0, samplerSeconds(Settings.iIPInterval)};
}

namespace {
// The remote source's device by its name: the figures of its latest fetch, or, while it fails,
// those shown before.
MonitorPass remoteTrafficPass() {
    RemoteTraffic t;
    char name[StringSetting::kSize];
    Settings.cIPInterface.copyTo(name);
    MonitorPass pass;
    pass.sleepMs = samplerSeconds(Settings.iIPInterval) * 1000;
    const APIRET rc = remoteTraffic(name, t);
    reportSamplerReading(Meter::traffic, rc, "byte counters of that device");
    if (rc != NO_ERROR) {
        // Repeats the last published rates so the history still advances by one sample per pass;
        // the atomics stay as they are.
        pushTrafficHistory(saturated(trafficInRate.load(std::memory_order_relaxed)),
                           saturated(trafficOutRate.load(std::memory_order_relaxed)));
        pass.invalidations = 1;
        return pass;
    }
    // The same limits as in trafficScaleOf, but this speed is already in bytes.
    const ULONG scale = t.speedBytes == 0 ? 1 : t.speedBytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(t.speedBytes);
    pushTrafficHistory(saturated(t.inRate), saturated(t.outRate));
    trafficInRate.store(t.inRate, std::memory_order_relaxed);
    trafficOutRate.store(t.outRate, std::memory_order_relaxed);
    trafficScale.store(scale, std::memory_order_relaxed);
    trafficInTotal.store(t.received, std::memory_order_relaxed);
    trafficOutTotal.store(t.sent, std::memory_order_relaxed);
    pass.invalidations = 1;
    return pass;
}
}  // namespace

MonitorPass trafficPass(InterfaceStats& stats) {
    // Returns before refresh, so the local baseline ages meanwhile; the first local pass
    // afterwards averages over the whole gap.
    if (remoteSourceActive()) return remoteTrafficPass();
    stats.refresh();
    reportSamplerReading(Meter::traffic, NO_ERROR, "");
    const LONG cur = currentInterfaceSlot();
    const ULONG inRate = stats.rateIn[cur];
    const ULONG outRate = stats.rateOut[cur];
    const ULONG scale = trafficScaleOf(stats, cur);
    // Pushed on every pass, even when nothing below has changed, so the history keeps its even
    // spacing.
    pushTrafficHistory(saturated(inRate), saturated(outRate));
    MonitorPass pass;
    // With unchanged figures the stores and the repaint are skipped. Totals can grow while the
    // rates stay equal, so showing them forces an update.
    if (inRate != trafficInRate.load(std::memory_order_relaxed) ||
        outRate != trafficOutRate.load(std::memory_order_relaxed) ||
        scale != trafficScale.load(std::memory_order_relaxed) || Settings.iIPTotals != 0 ||
        Settings.iIPGraphEnabled == 2) {
        trafficInRate.store(inRate, std::memory_order_relaxed);
        trafficOutRate.store(outRate, std::memory_order_relaxed);
        trafficScale.store(scale, std::memory_order_relaxed);
        trafficInTotal.store(stats.received(cur), std::memory_order_relaxed);
        trafficOutTotal.store(stats.sent(cur), std::memory_order_relaxed);
        pass.invalidations = 1;
    }
    pass.sleepMs = samplerSeconds(Settings.iIPInterval) * 1000;
    return pass;
}
