// Processor counters from /proc/stat, free memory from /proc/meminfo, the timer from
// CLOCK_BOOTTIME. The counter files stay open and are re-read from offset 0; parsing allocates
// nothing.
#include "pm/dos/dos_perf.h"

#include <time.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "pm/dos/dos.h"
#include "pm/dos/kept_file.h"

namespace {

// Reads the unsigned decimal number at p (after spaces and tabs); false when there is none.
bool parseNumber(const char*& p, const char* end, uint64_t& out) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p >= end || *p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (v > (UINT64_MAX - digit) / 10) return false;  // more than 64 bits: not a counter
        v = v * 10 + digit;
        ++p;
    }
    out = v;
    return true;
}

void split(uint64_t v, ULONG& low, ULONG& high) {
    low = static_cast<ULONG>(v & 0xFFFFFFFFu);
    high = static_cast<ULONG>(v >> 32);
}

// The counters of one line of /proc/stat, summed as the records want them.
struct Counts {
    uint64_t time, busy, idle, intr;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

enum class LineEnd { complete, cut, malformed };

// Reads the decimal number at p, which is a digit; p is left after it. False when it needs more
// than 64 bits. The text ends in a byte that is not a digit.
bool parseCounter(const char*& p, uint64_t& out) {
    const char* start = p;
    uint64_t v = 0;
    while (isDigit(*p)) v = v * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p - start >= 20) {  // could be past 64 bits: parse again with the checks
        v = 0;
        for (const char* q = start; q < p; ++q)
            if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<uint64_t>(*q - '0'), &v))
                return false;
    }
    out = v;
    return true;
}

// Parses the counters after a line's label up to its '\n'; p is left past the '\n'. A line that
// the end of the text cuts off is reported as cut.
LineEnd parseCounts(const char*& p, const char* end, Counts& out) {
    uint64_t field[10] = {};
    int n = 0;
    uint64_t sum = 0;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;  // the 0 after the text stops this
        if (p >= end) return LineEnd::cut;
        if (!isDigit(*p)) break;
        uint64_t v = 0;
        // More than 64 bits is not a counter.
        if (!parseCounter(p, v)) return LineEnd::malformed;
        if (n < 10) field[n] = v;
        ++n;
        sum += v;
    }
    if (*p == '\r') ++p;
    if (p >= end) return LineEnd::cut;
    if (*p != '\n' || n < 4) return LineEnd::malformed;  // user nice system idle at the least
    ++p;
    // guest and guest_nice (fields 8 and 9) are already counted in user and nice.
    out.time = sum - field[8] - field[9];
    out.busy = field[0] + field[1] + field[2];
    out.idle = field[3] + field[4];
    out.intr = field[5] + field[6];
    return LineEnd::complete;
}

void store(const Counts& c, CPUUTIL& u) {
    split(c.time, u.ulTimeLow, u.ulTimeHigh);
    split(c.idle, u.ulIdleLow, u.ulIdleHigh);
    split(c.busy, u.ulBusyLow, u.ulBusyHigh);
    split(c.intr, u.ulIntrLow, u.ulIntrHigh);
}

struct StatReader {
    std::mutex lock;
    pm::KeptFile file{"/proc/stat"};
    // One reading, parsed whole before any of it reaches the caller, so that a malformed file
    // changes nothing. Left uninitialised: only the part a reading uses is ever touched.
    Counts total;
    Counts processor[PERF_MAX_PROCESSORS];
    char buf[262144 + 1];
};

StatReader& statReader() {
    // Never destroyed: a monitor thread may still read while the process exits.
    static StatReader& r = *new StatReader;
    return r;
}

// A line of /proc/stat is at most ten 20-digit counters; leave room for the "cpu" total too.
constexpr size_t kStatLineMax = 240;

// Reads the processor lines at the head of /proc/stat into r.total and r.processor[0, high);
// processors between the listed ones are zeroed. Only the lines of the first `records`
// processors are needed unless `all` is set. The caller holds r.lock.
APIRET readStat(StatReader& r, size_t records, bool all, bool wantTotal, size_t& high) {
    // Read about as much as the lines needed take.
    constexpr size_t kRoom = sizeof r.buf - 1;
    size_t want = all ? kRoom : (records + 2) * kStatLineMax;
    if (want < 4096) want = 4096;
    if (want > kRoom) want = kRoom;
    long got = r.file.read(r.buf, want);
    if (got < 0) return ERROR_FILE_NOT_FOUND;
    r.buf[got] = 0;  // ends every number and every run of blanks
    const char* p = r.buf;
    const char* end = r.buf + got;
    bool haveTotal = false;
    bool found = false;
    high = 0;
    // The processor lines come first and together: the total "cpu", then "cpu0", "cpu1", ...
    while (end - p > 3 && std::memcmp(p, "cpu", 3) == 0 && (p[3] == ' ' || isDigit(p[3]))) {
        p += 3;
        const bool isTotal = *p == ' ';
        uint64_t index = 0;
        while (p < end && isDigit(*p)) {
            index = index * 10 + static_cast<uint64_t>(*p - '0');
            if (index > PERF_MAX_PROCESSORS) index = PERF_MAX_PROCESSORS;  // past the limit; no overflow
            ++p;
        }
        Counts c;
        LineEnd e = parseCounts(p, end, c);
        if (e == LineEnd::malformed) return ERROR_READ_FAULT;
        if (e == LineEnd::cut) break;  // cut off by the read size: processors from here on are left out
        if (isTotal) {
            r.total = c;
            haveTotal = true;
            continue;
        }
        found = true;
        if (index >= PERF_MAX_PROCESSORS) continue;  // checked, not kept
        if (index >= high) {
            std::memset(static_cast<void*>(&r.processor[high]), 0, (index - high) * sizeof(Counts));
            high = index + 1;
        }
        r.processor[index] = c;
    }
    if (!found || (wantTotal && !haveTotal)) return ERROR_READ_FAULT;
    return NO_ERROR;
}

// One reading into the caller's records; see DosPerfQueryCounters. *high gets one more than the
// highest processor listed in what was read.
APIRET queryCounters(CPUUTIL* total, CPUUTIL* processors, ULONG records, bool all, ULONG& high) {
    if (!processors) records = 0;
    StatReader& r = statReader();
    std::lock_guard<std::mutex> guard(r.lock);
    size_t listed = 0;
    APIRET rc = readStat(r, records, all, total != nullptr, listed);
    if (rc != NO_ERROR) return rc;
    if (total) store(r.total, *total);
    size_t n = listed < records ? listed : records;
    for (size_t i = 0; i < n; ++i) store(r.processor[i], processors[i]);
    high = static_cast<ULONG>(listed);
    return NO_ERROR;
}

}  // namespace

APIRET DosPerfQueryCounters(CPUUTIL* total, CPUUTIL* processors, ULONG records, ULONG* listed) {
    ULONG high = 0;
    APIRET rc = queryCounters(total, processors, records, listed != nullptr, high);
    if (rc == NO_ERROR && listed) *listed = high;
    return rc;
}

APIRET DosPerfSysCall(ULONG command, void* buffer, ULONG bufferBytes, ULONG /*reserved*/) {
    if (command != CMD_KI_RDCNT || !buffer || bufferBytes < sizeof(CPUUTIL)) return ERROR_INVALID_PARAMETER;
    const ULONG records = bufferBytes / sizeof(CPUUTIL);
    auto* out = static_cast<CPUUTIL*>(buffer);
    ULONG high = 0;
    APIRET rc = queryCounters(nullptr, out, records, false, high);
    if (rc != NO_ERROR) return rc;
    // Processors past the highest one listed are absent too.
    if (high < records) std::memset(static_cast<void*>(out + high), 0, (records - high) * sizeof(CPUUTIL));
    return NO_ERROR;
}

namespace {
struct MeminfoReader {
    std::mutex lock;
    pm::KeptFile file{"/proc/meminfo"};
    char buf[8192];
};

MeminfoReader& meminfoReader() {
    // Never destroyed: a monitor thread may still read while the process exits.
    static MeminfoReader& r = *new MeminfoReader;
    return r;
}
}  // namespace

namespace {
// One "Key: N kB" line of /proc/meminfo, in bytes.
APIRET meminfoBytes(const char* key, uint64_t* bytes) {
    if (!bytes) return ERROR_INVALID_PARAMETER;
    MeminfoReader& r = meminfoReader();
    std::lock_guard<std::mutex> guard(r.lock);
    long got = r.file.read(r.buf, sizeof r.buf);
    if (got < 0) return ERROR_FILE_NOT_FOUND;
    const char* kKey = key;
    const size_t kKeyLen = std::strlen(key);
    const char* end = r.buf + got;
    for (const char* q = r.buf; q < end;) {
        const char* eol = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q)));
        if (!eol) eol = end;
        if (static_cast<size_t>(eol - q) > kKeyLen && std::memcmp(q, kKey, kKeyLen) == 0) {
            const char* p = q + kKeyLen;
            uint64_t kib = 0;
            if (!parseNumber(p, eol, kib)) return ERROR_READ_FAULT;
            while (p < eol && *p == ' ') ++p;
            if (eol - p < 2 || std::memcmp(p, "kB", 2) != 0) return ERROR_READ_FAULT;
            if (kib > UINT64_MAX / 1024) return ERROR_READ_FAULT;
            *bytes = kib * 1024;
            return NO_ERROR;
        }
        q = eol + 1;
    }
    return ERROR_READ_FAULT;
}

}  // namespace

APIRET Dos16MemAvail(uint64_t* bytes) { return meminfoBytes("MemAvailable:", bytes); }

APIRET DosMemTotal(uint64_t* bytes) { return meminfoBytes("MemTotal:", bytes); }

APIRET DosTmrQueryFreq(ULONG* frequency) {
    if (!frequency) return ERROR_INVALID_PARAMETER;
    *frequency = 1000000000u;
    return NO_ERROR;
}

APIRET DosTmrQueryTime(QWORD* ticks) {
    if (!ticks) return ERROR_INVALID_PARAMETER;
    timespec ts{};
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return ERROR_INVALID_PARAMETER;
    uint64_t ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
    split(ns, ticks->ulLo, ticks->ulHi);
    return NO_ERROR;
}
