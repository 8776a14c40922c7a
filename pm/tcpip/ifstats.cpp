// Interface statistics from /proc/net/dev and /sys/class/net. The counter file stays open and
// is re-read from offset 0; only the shown interface's speed is read, from its speed file, which
// stays open and is read now and then.
#include "pm/tcpip/ifstats.h"

#include <fcntl.h>
#include <net/if.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "pm/dos/kept_file.h"
#include "pm/dos/sysroot.h"

int sockInit() { return 0; }

int statsSocketOpen() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int statsSocketClose(int socket) { return socket >= 0 ? ::close(socket) : -1; }

namespace {

constexpr size_t kNameMax = IFNAMSIZ;  // names are at most 15 bytes
// The speed is asked for when the shown interface appears and then at every this many
// requests: a link's speed changes rarely, and a sample a second need not read it each time.
constexpr unsigned kSpeedEvery = 5;

// The speed of the shown interface, the only one whose speed anything uses: its speed file,
// open while the interface is listed, and the last speed read from it.
struct ShownSpeed {
    char name[kNameMax + 1] = {};
    int fd = -1;
    uint64_t bits = 0;
    unsigned requestsToSpeed = 0;  // 0: read the speed at this request
};

// A slot belongs to the first name that took it, also while that interface is gone, so that it
// gets the same slot back when it returns (a USB adapter plugged again, a VPN reconnecting:
// Linux gives the new interface a new index, but the same name).
struct SlotOwner {
    char name[kNameMax + 1] = {};
    uint64_t lastSeen = 0;  // the request that last listed it; 0 never (a reserved slot)
};

bool parseLong(const char* p, const char* end, long long& out) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9') return false;
    long long v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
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
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return false;
    return parseLong(buf, buf + n, out);
}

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

// A small text file under the root, read whole; empty when it cannot be read.
std::string readSmallFile(const std::string& path) {
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<size_t>(n));
        if (out.size() > (1u << 20)) break;
    }
    ::close(fd);
    return out;
}

class StatsReader {
public:
    int request(unsigned char* out) {
        std::lock_guard<std::mutex> guard(lock_);
        checkRoot();
        long got = dev_.read(buf_, sizeof buf_);
        if (got < 0) return -1;
        if (!build(buf_, buf_ + got)) return -1;
        std::memcpy(out, scratch_, IFSTAT_BLOCK_SIZE);
        return 0;
    }

    LONG slotOfName(const char* name, bool reserve) {
        std::lock_guard<std::mutex> guard(lock_);
        checkRoot();
        if (!name || !*name || std::strlen(name) > kNameMax) return -1;
        LONG slot = find(name);
        if (slot < 0 && reserve) slot = claim(name);
        return slot;
    }

    // The slot of the interface to show, kept for it: no other interface is ever given it. When
    // every slot belongs to an interface that is there, the last slot is taken from its
    // interface, which then has none.
    LONG keepSlot(const char* name) {
        std::lock_guard<std::mutex> guard(lock_);
        checkRoot();
        if (!name || !*name || std::strlen(name) > kNameMax) return -1;
        std::memcpy(kept_, name, std::strlen(name) + 1);
        if (std::strcmp(shown_.name, name) != 0) forgetSpeed();
        LONG slot = find(name);
        if (slot < 0) slot = claim(name);
        if (slot < 0) {
            slot = static_cast<LONG>(IFSTAT_ENTRIES) - 1;
            slots_[slot] = SlotOwner{};
            std::memcpy(slots_[slot].name, name, std::strlen(name) + 1);
        }
        return slot;
    }

    // Every interface of the last request, in the order of the statistics file, with its slot
    // (-1 for one that has none).
    void listNames(StatsNameSink sink, void* context) {
        std::vector<Parsed> rows;
        std::vector<LONG> slots;
        {
            std::lock_guard<std::mutex> guard(lock_);
            checkRoot();
            rows = listed_;
            for (const Parsed& row : rows) {
                LONG slot = find(row.name);
                slots.push_back(slot >= 0 && present(slot) ? slot : -1);
            }
        }
        for (size_t i = 0; i < rows.size(); ++i) sink(context, rows[i].name, slots[i]);
    }

    bool nameOfSlot(LONG slot, char* out, size_t cap) {
        std::lock_guard<std::mutex> guard(lock_);
        checkRoot();
        if (slot < 0 || slot >= static_cast<LONG>(IFSTAT_ENTRIES) || !slots_[slot].name[0] || cap == 0) return false;
        size_t n = std::min(cap - 1, std::strlen(slots_[slot].name));
        std::memcpy(out, slots_[slot].name, n);
        out[n] = 0;
        return true;
    }

    LONG slotOfIndex(long long ifindex) {
        std::lock_guard<std::mutex> guard(lock_);
        checkRoot();
        for (LONG i = 0; i < static_cast<LONG>(IFSTAT_ENTRIES); ++i) {
            if (!present(i)) continue;
            long long index = 0;
            std::string text = readSmallFile(attrPath(slots_[i].name, "ifindex"));
            if (parseLong(text.data(), text.data() + text.size(), index) && index == ifindex) return i;
        }
        return -1;
    }

    LONG preferredSlot() {
        std::lock_guard<std::mutex> guard(lock_);
        checkRoot();
        // The interface of the default route with the lowest metric.
        std::string routes = readSmallFile(root_ + "/proc/net/route");
        LONG best = -1;
        long long bestMetric = LLONG_MAX;
        size_t pos = routes.find('\n');  // past the heading
        while (pos != std::string::npos && pos + 1 < routes.size()) {
            size_t eol = routes.find('\n', pos + 1);
            std::string line = routes.substr(pos + 1, eol == std::string::npos ? std::string::npos : eol - pos - 1);
            pos = eol;
            char iface[kNameMax + 2] = {};
            unsigned long dest = 1, gateway = 0, flags = 0, refcnt = 0, use = 0, mask = 1;
            long long metric = 0;
            if (std::sscanf(line.c_str(), "%16s %lx %lx %lx %lu %lu %lld %lx", iface, &dest, &gateway, &flags, &refcnt,
                            &use, &metric, &mask) != 8)
                continue;
            if (dest != 0 || mask != 0 || !(flags & 0x1)) continue;  // not an up default route
            LONG slot = find(iface);
            if (slot >= 0 && present(slot) && metric < bestMetric) {
                best = slot;
                bestMetric = metric;
            }
        }
        if (best >= 0) return best;
        // Else the first interface that is up and not the loopback, else the loopback.
        LONG loopback = -1;
        for (LONG i = 0; i < static_cast<LONG>(IFSTAT_ENTRIES); ++i) {
            if (!present(i)) continue;
            std::string text = readSmallFile(attrPath(slots_[i].name, "flags"));
            unsigned long f = std::strtoul(text.c_str(), nullptr, 16);
            bool isLoopback = (f & IFF_LOOPBACK) || (text.empty() && std::strcmp(slots_[i].name, "lo") == 0);
            if (isLoopback) {
                if (loopback < 0) loopback = i;
            } else if (f & IFF_UP) {
                return i;
            }
        }
        return loopback;
    }

private:
    void checkRoot() {
        if (root_ == pm::sysRoot()) return;
        // Another system: nothing of the old one's interfaces carries over.
        forgetSpeed();
        for (SlotOwner& s : slots_) s = SlotOwner{};
        kept_[0] = 0;
        listed_.clear();
        rowSlots_.clear();
        requests_ = 0;
        root_ = pm::sysRoot();
    }
    bool present(LONG slot) const { return slots_[slot].name[0] && slots_[slot].lastSeen == requests_ && requests_; }
    std::string attrPath(const char* name, const char* attr) const {
        return root_ + "/sys/class/net/" + name + "/" + attr;
    }
    LONG find(const char* name) const {
        for (LONG i = 0; i < static_cast<LONG>(IFSTAT_ENTRIES); ++i)
            if (std::strcmp(slots_[i].name, name) == 0) return i;
        return -1;
    }
    // A slot for a name that has none: the first that no interface ever had; when every slot
    // has had one, the slot of the interface gone the longest. -1 when all are in use.
    LONG claim(const char* name) {
        LONG pick = -1;
        for (LONG i = 0; i < static_cast<LONG>(IFSTAT_ENTRIES) && pick < 0; ++i)
            if (!slots_[i].name[0]) pick = i;
        if (pick < 0) {
            uint64_t oldest = UINT64_MAX;
            for (LONG i = 0; i < static_cast<LONG>(IFSTAT_ENTRIES); ++i) {
                // Listed in this request or the one before: still there (or just not reached yet).
                if (slots_[i].lastSeen + 1 >= requests_ && slots_[i].lastSeen != 0) continue;
                // The shown interface keeps its slot while it is away.
                if (std::strcmp(slots_[i].name, kept_) == 0) continue;
                if (slots_[i].lastSeen < oldest) {
                    oldest = slots_[i].lastSeen;
                    pick = i;
                }
            }
        }
        if (pick < 0) return -1;
        slots_[pick] = SlotOwner{};
        std::memcpy(slots_[pick].name, name, std::strlen(name) + 1);
        return pick;
    }

    // Closes the shown interface's speed file: it is gone, or another is shown.
    void forgetSpeed() {
        if (shown_.fd >= 0) ::close(shown_.fd);
        shown_ = ShownSpeed{};
    }

    // Speed in bits per second of the shown interface, 0 when unknown: the speed file cannot be
    // read while the link is down, says -1 for unknown, and the loopback has none that reads.
    uint64_t shownSpeed(const char* name) {
        if (std::strcmp(shown_.name, name) != 0) {
            forgetSpeed();
            std::memcpy(shown_.name, name, std::strlen(name) + 1);
        }
        if (shown_.requestsToSpeed == 0) {
            if (shown_.fd < 0) shown_.fd = ::open(attrPath(name, "speed").c_str(), O_RDONLY | O_CLOEXEC);
            long long mbit = 0;
            shown_.bits = readNumberFd(shown_.fd, mbit) && mbit > 0 ? static_cast<uint64_t>(mbit) * 1000000u : 0;
            shown_.requestsToSpeed = kSpeedEvery;
        }
        --shown_.requestsToSpeed;
        return shown_.bits;
    }

    // The slot of a listed name. The interfaces are listed in the same order from one request
    // to the next, so the slot the same line had at the last request is tried first.
    LONG slotOfRow(size_t row, const char* name) {
        if (row < rowSlots_.size()) {
            LONG hint = rowSlots_[row];
            if (hint >= 0 && std::strcmp(slots_[hint].name, name) == 0) return hint;
        }
        LONG slot = find(name);
        return slot >= 0 ? slot : claim(name);
    }

    bool build(const char* p, const char* end) {
        // Every line is checked before any slot changes: a file that makes no sense changes nothing.
        parsed_.clear();
        int line = 0;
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
            if (!colon || colon == s || static_cast<size_t>(colon - s) > kNameMax) return false;
            Parsed row;
            std::memcpy(row.name, s, static_cast<size_t>(colon - s));
            row.name[colon - s] = 0;
            if (std::strchr(row.name, '/') || std::strchr(row.name, ' ')) return false;
            uint64_t field[16] = {};
            int n = 0;
            const char* f = colon + 1;
            uint64_t v = 0;
            while (parseCounter(f, eol, v)) {
                if (n < 16) field[n] = v;
                ++n;
            }
            while (f < eol && (*f == ' ' || *f == '\t' || *f == '\r')) ++f;
            if (f != eol || n < 9) return false;  // received bytes is field 0, sent bytes field 8
            row.received = field[0];
            row.sent = field[8];
            parsed_.push_back(row);
        }
        if (line < 2) return false;

        ++requests_;
        listed_.swap(parsed_);
        std::memset(scratch_, 0, sizeof scratch_);
        rowSlots_.resize(listed_.size());
        bool shownListed = false;
        int count = 0;
        for (size_t i = 0; i < listed_.size(); ++i) {
            const Parsed& row = listed_[i];
            LONG slot = slotOfRow(i, row.name);
            rowSlots_[i] = slot;
            if (slot < 0) continue;  // more interfaces at once than slots
            unsigned char* e = scratch_ + ifstatEntryOffset(static_cast<ULONG>(slot));
            if (e[IFE_DESCRIPTION] != 0) continue;  // the same name twice: keep the first
            slots_[slot].lastSeen = requests_;
            uint64_t speed = 0;
            if (kept_[0] && std::strcmp(row.name, kept_) == 0) {
                speed = shownSpeed(row.name);
                shownListed = true;
            }
            std::memcpy(e + IFE_DESCRIPTION, row.name, std::strlen(row.name) + 1);
            putU32LE(e + IFE_SPEED, speed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(speed));
            putU32LE(e + IFE_RECEIVED, static_cast<ULONG>(row.received));
            putU32LE(e + IFE_SENT, static_cast<ULONG>(row.sent));
            putU64LE(e + IFE_SPEED64, speed);
            putU64LE(e + IFE_RECEIVED64, row.received);
            putU64LE(e + IFE_SENT64, row.sent);
            ++count;
        }
        scratch_[0] = static_cast<unsigned char>(count & 0xFF);
        scratch_[1] = static_cast<unsigned char>(count >> 8);
        if (!shownListed) forgetSpeed();  // the interface is gone: its speed is read afresh when it returns
        return true;
    }

    struct Parsed {
        char name[kNameMax + 1] = {};
        uint64_t received = 0, sent = 0;
    };
    std::mutex lock_;
    std::string root_ = "\x01";  // no root yet
    pm::KeptFile dev_{"/proc/net/dev"};
    ShownSpeed shown_;
    SlotOwner slots_[IFSTAT_ENTRIES];
    char kept_[kNameMax + 1] = {};  // the interface shown, whose slot nobody else gets
    uint64_t requests_ = 0;  // successful requests so far
    std::vector<Parsed> parsed_;
    std::vector<Parsed> listed_;  // the interfaces of the last request
    std::vector<LONG> rowSlots_;  // the slot of each of them
    char buf_[65536];
    unsigned char scratch_[IFSTAT_BLOCK_SIZE];
};

StatsReader& statsReader() {
    // Never destroyed: a monitor thread may still read while the process exits.
    static StatsReader& r = *new StatsReader;
    return r;
}

}  // namespace

LONG statsSlotOfName(const char* name, bool reserve) { return statsReader().slotOfName(name, reserve); }
LONG statsKeepSlot(const char* name) { return statsReader().keepSlot(name); }
void statsListNames(StatsNameSink sink, void* context) {
    if (sink) statsReader().listNames(sink, context);
}
bool statsNameOfSlot(LONG slot, char* out, size_t cap) { return statsReader().nameOfSlot(slot, out, cap); }
LONG statsSlotOfIndex(long ifindex) { return statsReader().slotOfIndex(ifindex); }
LONG statsPreferredSlot() { return statsReader().preferredSlot(); }

int statsRequest(int socket, ULONG request, void* block, ULONG length) {
    if (socket < 0 || request != SIOSTATIF || !block || length < IFSTAT_BLOCK_SIZE) return -1;
    return statsReader().request(static_cast<unsigned char*>(block));
}
