// Interface statistics from /proc/net/dev and /sys/class/net. The counter file stays open and
// is re-read from offset 0; so do each interface's index and speed files, found once by name.
#include "pm/ifstats.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <mutex>
#include <string>

#include "pm/kept_file.h"
#include "pm/sysroot.h"

// Collects the kernel's per-interface traffic counters and packs them into one fixed binary block,
// placed by interface index. statsRequest checks its arguments and hands over to a single
// StatsReader, which holds its mutex for the whole request because the buffers and the descriptor
// cache are shared. The reader re-reads the counter file, build parses it line by line into
// scratch_ and asks attributes for each interface's index and speed, and the block is copied to
// the caller only when all of that succeeded. A failed request therefore leaves the caller's block
// as it was.
int sockInit() { return 0; }

// The descriptor serves as a token for statsRequest, which tests only that it is not negative; the
// counters never pass through it.
int statsSocketOpen() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int statsSocketClose(int socket) { return socket >= 0 ? ::close(socket) : -1; }

namespace {

constexpr size_t kNameMax = IFNAMSIZ;  // names are at most 15 bytes
constexpr int kCacheSize = 128;

// One interface's files under /sys/class/net/NAME, kept open between requests.
struct IfFiles {
    bool used = false;
    // Set while build meets the name in the current pass; a used slot still unset at the end is
    // closed.
    bool seen = false;
    char name[kNameMax + 1] = {};
    int ifindexFd = -1;
    int speedFd = -1;
};

// Accepts only a whole number with blanks or a line end around it: "12\n" gives 12, "12 3" is
// refused. out is written only on success.
bool parseLong(const char* p, const char* end, long long& out) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9') return false;
    long long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // Refuses before v * 10 + 9 could overflow, which also keeps the negation below in range.
        if (v > (LLONG_MAX - 9) / 10) return false;
        v = v * 10 + (*p++ - '0');
    }
    while (p < end && (*p == '\n' || *p == ' ' || *p == '\r')) ++p;
    if (p != end) return false;
    out = negative ? -v : v;
    return true;
}

bool readNumberFd(int fd, long long& out) {
    if (fd < 0) return false;
    char buf[32];
    long n = pm::preadWhole(fd, buf, sizeof buf);
    // A full buffer may hold a cut-off number, so it counts as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return false;
    return parseLong(buf, buf + n, out);
}

// Reads one counter and leaves p just behind it, so build can call it again for the next. It fails
// at the first non-digit or on overflow, with out unchanged.
bool parseCounter(const char*& p, const char* end, uint64_t& out) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p >= end || *p < '0' || *p > '9') return false;
    uint64_t v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        uint64_t digit = static_cast<uint64_t>(*p++ - '0');
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

class StatsReader {
public:
    int request(unsigned char* out) {
        std::lock_guard<std::mutex> guard(lock_);
        // The cached descriptors belong to files under the old root and would go on reading there,
        // so they are closed before the new root is taken.
        if (root_ != pm::sysRoot()) {
            flush();
            root_ = pm::sysRoot();
        }
        long got = dev_.read(buf_, sizeof buf_);
        if (got < 0) return -1;
        if (!build(buf_, buf_ + got)) return -1;
        std::memcpy(out, scratch_, IFSTAT_BLOCK_SIZE);
        return 0;
    }

private:
    void closeFiles(IfFiles& f) {
        if (f.ifindexFd >= 0) ::close(f.ifindexFd);
        if (f.speedFd >= 0) ::close(f.speedFd);
        // Marks the slot free and sets both descriptors back to -1, so they cannot be closed
        // twice.
        f = IfFiles{};
    }
    void flush() {
        for (IfFiles& f : cache_)
            if (f.used) closeFiles(f);
    }
    int openAttr(const char* name, const char* attr) {
        char path[PATH_MAX];
        int n = std::snprintf(path, sizeof path, "%s/sys/class/net/%s/%s", root_.c_str(), name, attr);
        // A path cut to the buffer could name another file, so it is not opened.
        if (n < 0 || static_cast<size_t>(n) >= sizeof path) return -1;
        return ::open(path, O_RDONLY | O_CLOEXEC);
    }
    void openFiles(IfFiles& f) {
        // Also called to reopen a slot in use, so the old descriptors are closed first.
        if (f.ifindexFd >= 0) ::close(f.ifindexFd);
        if (f.speedFd >= 0) ::close(f.speedFd);
        f.ifindexFd = openAttr(f.name, "ifindex");
        f.speedFd = openAttr(f.name, "speed");
    }
    IfFiles* lookup(const char* name) {
        IfFiles* free = nullptr;
        for (IfFiles& f : cache_) {
            if (f.used && std::strcmp(f.name, name) == 0) return &f;
            // The first free slot is only remembered here, since the name may still turn up in a
            // later one.
            if (!f.used && !free) free = &f;
        }
        // Null means the cache is full; attributes then works with a temporary record.
        if (!free) return nullptr;
        free->used = true;
        std::memcpy(free->name, name, std::strlen(name) + 1);
        openFiles(*free);
        return free;
    }

    // Index and speed (bits per second) of one interface; false when it has no index.
    bool attributes(const char* name, long long& ifindex, uint64_t& speedBits) {
        IfFiles* f = lookup(name);
        IfFiles uncached;  // more interfaces than the cache holds: open, read, close
        if (!f) {
            std::memcpy(uncached.name, name, std::strlen(name) + 1);
            openFiles(uncached);
            f = &uncached;
        }
        f->seen = true;
        bool ok = readNumberFd(f->ifindexFd, ifindex);
        // Files just opened for an uncached interface are not tried again. Reopening renews the
        // speed descriptor too, which is why the speed is read after this step.
        if (!ok && f != &uncached) {
            // The interface went away and perhaps came back under the same name: look again.
            openFiles(*f);
            ok = readNumberFd(f->ifindexFd, ifindex);
        }
        // The file gives megabits: 1000 becomes 1000000000 bits per second. Unreadable, zero or
        // negative values become 0.
        long long mbit = 0;
        // The speed file cannot be read while the link is down; -1 means unknown.
        speedBits = readNumberFd(f->speedFd, mbit) && mbit > 0 ? static_cast<uint64_t>(mbit) * 1000000u : 0;
        if (f == &uncached) {
            if (uncached.ifindexFd >= 0) ::close(uncached.ifindexFd);
            if (uncached.speedFd >= 0) ::close(uncached.speedFd);
        }
        return ok;
    }

    bool build(const char* p, const char* end) {
        // Zeroing also marks every entry as free, as the test on IFE_DESCRIPTION below relies on
        // it.
        std::memset(scratch_, 0, sizeof scratch_);
        for (IfFiles& f : cache_) f.seen = false;
        int line = 0;
        int count = 0;
        for (const char* q = p; q < end; ++line) {
            const char* eol = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q)));
            if (!eol) break;  // cut off by the read size
            const char* lineStart = q;
            q = eol + 1;
            if (line < 2) continue;  // the two heading lines
            const char* s = lineStart;
            while (s < eol && *s == ' ') ++s;
            if (s == eol) continue;
            const char* colon = static_cast<const char*>(std::memchr(s, ':', static_cast<size_t>(eol - s)));
            // A line of unexpected form fails the whole request rather than giving a partial
            // block. The length limit also keeps the copy, with its terminator, inside name.
            if (!colon || colon == s || static_cast<size_t>(colon - s) > kNameMax) return false;
            char name[kNameMax + 1];
            std::memcpy(name, s, static_cast<size_t>(colon - s));
            name[colon - s] = 0;
            // The name becomes part of a path, where a slash would lead to another folder.
            if (std::strchr(name, '/') || std::strchr(name, ' ')) return false;
            uint64_t field[16] = {};
            int n = 0;
            const char* f = colon + 1;
            uint64_t v = 0;
            while (parseCounter(f, eol, v)) {
                // Further columns are counted but not stored, so a longer line is still accepted.
                if (n < 16) field[n] = v;
                ++n;
            }
            while (f < eol && (*f == ' ' || *f == '\t' || *f == '\r')) ++f;
            if (f != eol || n < 9) return false;  // received bytes is field 0, sent bytes field 8
            long long ifindex = 0;
            uint64_t speed = 0;
            // An interface without a readable index is left out, and the others are still
            // reported.
            if (!attributes(name, ifindex, speed)) continue;
            if (ifindex < 1 || ifindex > static_cast<long long>(IFSTAT_ENTRIES)) continue;
            // Indexes start at 1 and entries at 0, so interface 3 fills the third entry; unused
            // indexes leave zeroed gaps.
            unsigned char* e = scratch_ + ifstatEntryOffset(static_cast<ULONG>(ifindex - 1));
            if (e[IFE_DESCRIPTION] != 0) continue;  // two names for one index: keep the first
            std::memcpy(e + IFE_DESCRIPTION, name, std::strlen(name) + 1);
            // The 32-bit speed stops at its maximum, so 10000 Mbit/s reads 0xFFFFFFFF, while the
            // 32-bit counters keep the low half and wrap: 4294967301 bytes reads 5. The 64-bit
            // fields hold the full values.
            putU32LE(e + IFE_SPEED, speed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(speed));
            putU32LE(e + IFE_RECEIVED, static_cast<ULONG>(field[0]));
            putU32LE(e + IFE_SENT, static_cast<ULONG>(field[8]));
            putU64LE(e + IFE_SPEED64, speed);
            putU64LE(e + IFE_RECEIVED64, field[0]);
            putU64LE(e + IFE_SENT64, field[8]);
            ++count;
        }
        // Even with no interfaces the two heading lines must be there; an empty read is a failure.
        if (line < 2) return false;
        // The number of filled entries, low byte first. With gaps between indexes it is not the
        // position of the last entry.
        scratch_[0] = static_cast<unsigned char>(count & 0xFF);
        scratch_[1] = static_cast<unsigned char>(count >> 8);
        // Reached only after a complete pass; an earlier failure return leaves unseen slots open
        // for the next request.
        for (IfFiles& f : cache_)
            if (f.used && !f.seen) closeFiles(f);  // the interface is gone
        return true;
    }

    std::mutex lock_;
    std::string root_;
    pm::KeptFile dev_{"/proc/net/dev"};
    IfFiles cache_[kCacheSize];
    char buf_[65536];
    unsigned char scratch_[IFSTAT_BLOCK_SIZE];
};

StatsReader& statsReader() {
    // Never destroyed: a monitor thread may still read while the process exits.
    static StatsReader& r = *new StatsReader;
    return r;
}

}  // namespace

int statsRequest(int socket, ULONG request, void* block, ULONG length) {
    if (socket < 0 || request != SIOSTATIF || !block || length < IFSTAT_BLOCK_SIZE) return -1;
    return statsReader().request(static_cast<unsigned char*>(block));
}
