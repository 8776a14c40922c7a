// Processor counters from /proc/stat, free memory from /proc/meminfo, the timer from
// CLOCK_BOOTTIME. The counter files stay open and are re-read from offset 0; parsing allocates
// nothing.
#include "pm/dos_perf.h"

#include <time.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "pm/dos.h"
#include "pm/kept_file.h"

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

// One "cpuN f0 f1 ..." line between p and eol (eol at the '\n'). Returns false when malformed.
struct CpuLine {
    uint64_t index = 0;
    uint64_t time = 0, busy = 0, idle = 0, intr = 0;
};

bool parseCpuLine(const char* p, const char* eol, CpuLine& line) {
    p += 3;  // "cpu"
    if (!parseNumber(p, eol, line.index)) return false;
    uint64_t field[16] = {};
    int n = 0;
    uint64_t sum = 0;
    uint64_t v = 0;
    while (parseNumber(p, eol, v)) {
        if (n < 16) field[n] = v;
        ++n;
        sum += v;
    }
    while (p < eol && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    if (p != eol || n < 4) return false;  // user nice system idle at the least
    // guest and guest_nice (fields 8 and 9) are already counted in user and nice.
    line.time = sum - field[8] - field[9];
    line.busy = field[0] + field[1] + field[2];
    line.idle = field[3] + field[4];
    line.intr = field[5] + field[6];
    return true;
}

bool isCpuLine(const char* p, const char* eol) {
    return eol - p > 3 && std::memcmp(p, "cpu", 3) == 0 && p[3] >= '0' && p[3] <= '9';
}

struct StatReader {
    std::mutex lock;
    pm::KeptFile file{"/proc/stat"};
    char buf[65536];
};

StatReader& statReader() {
    // Never destroyed: a monitor thread may still read while the process exits.
    static StatReader& r = *new StatReader;
    return r;
}

// A line of /proc/stat is at most ten 20-digit counters; leave room for the "cpu" total too.
constexpr size_t kStatLineMax = 240;

}  // namespace

APIRET DosPerfSysCall(ULONG command, void* buffer, ULONG bufferBytes, ULONG /*reserved*/) {
    if (command != CMD_KI_RDCNT || !buffer || bufferBytes < sizeof(CPUUTIL)) return ERROR_INVALID_PARAMETER;
    const size_t records = bufferBytes / sizeof(CPUUTIL);
    StatReader& r = statReader();
    std::lock_guard<std::mutex> guard(r.lock);
    // Only the leading processor lines are needed: read about as much as they take.
    size_t want = (records + 2) * kStatLineMax;
    if (want < 4096) want = 4096;
    if (want > sizeof r.buf) want = sizeof r.buf;
    long got = r.file.read(r.buf, want);
    if (got < 0) return ERROR_FILE_NOT_FOUND;
    const char* p = r.buf;
    const char* end = r.buf + got;

    // Two passes over the processor lines, so a malformed file leaves the buffer untouched:
    // the first checks them, the second fills the records.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) std::memset(buffer, 0, records * sizeof(CPUUTIL));
        auto* out = static_cast<CPUUTIL*>(buffer);
        int found = 0;
        for (const char* q = p; q < end;) {
            const char* eol = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q)));
            if (!eol) break;  // a line cut off by the read size: processors past it are left out
            if (eol - q >= 4 && std::memcmp(q, "cpu ", 4) == 0) {
                q = eol + 1;  // the total over all processors
                continue;
            }
            if (!isCpuLine(q, eol)) break;  // the processor lines come first and together
            CpuLine line;
            if (!parseCpuLine(q, eol, line)) return ERROR_READ_FAULT;
            ++found;
            if (pass == 1 && line.index < records) {
                CPUUTIL& u = out[line.index];
                split(line.time, u.ulTimeLow, u.ulTimeHigh);
                split(line.idle, u.ulIdleLow, u.ulIdleHigh);
                split(line.busy, u.ulBusyLow, u.ulBusyHigh);
                split(line.intr, u.ulIntrLow, u.ulIntrHigh);
            }
            q = eol + 1;
        }
        if (found == 0) return ERROR_READ_FAULT;
    }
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

APIRET Dos16MemAvail(uint64_t* bytes) {
    if (!bytes) return ERROR_INVALID_PARAMETER;
    MeminfoReader& r = meminfoReader();
    std::lock_guard<std::mutex> guard(r.lock);
    long got = r.file.read(r.buf, sizeof r.buf);
    if (got < 0) return ERROR_FILE_NOT_FOUND;
    static constexpr char kKey[] = "MemAvailable:";
    constexpr size_t kKeyLen = sizeof kKey - 1;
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
