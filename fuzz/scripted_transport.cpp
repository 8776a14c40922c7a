/*
 * Answers the clients' TCP/IP calls from a script in memory, so a fuzz run needs neither a network
 * nor real waiting. scriptOf turns input bytes into a script, play installs it, and the tcpip
 * calls work on one set of file-wide variables that calls, sent and budget read back. Only
 * receives move the clock. play must come before each new dialogue, as nothing else rewinds the
 * script.
 */
#include "fuzz/scripted_transport.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "pm/tcpip/ifstats.h"
#include "pm/tcpip/tcpip.h"
#include "samplers/interface_stats.h"

std::atomic<int> socketLibraryReady{0};
int sockInit() { return 0; }

namespace scripted {
namespace {

constexpr LONG kSocket = 7;

Script script;
std::vector<Call> made;
std::string out;
uint32_t now = 0;
uint32_t deadline = 0;
uint32_t asked = 0;
size_t chunk = 0, offset = 0;  // the next byte to deliver
bool broken = false;           // the error was delivered: sends fail too
bool open = false;

LONG record(Call::Kind kind, LONG result) {
    made.push_back(Call{kind, result, now});
    return result;
}

bool expired() { return now >= deadline; }

}  // namespace

Script scriptOf(const uint8_t* data, size_t size) {
    Script s;
    uint32_t at = 0;
    size_t i = 0;
    while (i < size) {
        uint8_t lead = data[i++];
        if (lead & 0x80) {
            s.end = (lead & 0x40) ? End::error : End::close;
            // A lead of 0xC3 after a chunk at 50 ms gives an error at 50 + 3 * 20 = 110 ms.
            s.endAt = at + (lead & 0x3Fu) * 20u;
            break;
        }
        at += lead * 10u;
        // A length beyond the input is cut to what is left; a missing one gives an empty chunk,
        // which only delays what follows.
        size_t n = i < size ? data[i++] : 0;
        if (n > size - i) n = size - i;
        s.chunks.push_back({at, std::string(reinterpret_cast<const char*>(data + i), n)});
        i += n;
    }
    return s;
}

void play(Script s) {
    script = std::move(s);
    made.clear();
    out.clear();
    now = deadline = asked = 0;
    chunk = offset = 0;
    broken = open = false;
}

const std::vector<Call>& calls() { return made; }
const std::string& sent() { return out; }
uint32_t budget() { return asked; }

}  // namespace scripted

using namespace scripted;

ULONG tcpipDottedAddress(PCSZ text) { return text ? 0x0100007F : TCPIP_INADDR_NONE; }

BOOL tcpipLookupHost(PCSZ name, ULONG* address) {
    if (!name || !address) return FALSE;
    *address = 0x0100007F;
    return TRUE;
}

USHORT tcpipHostToNetShort(USHORT value) { return static_cast<USHORT>((value >> 8) | (value << 8)); }

LONG tcpipStreamSocket() { return open ? -1 : kSocket; }

LONG tcpipConnect(LONG s, const TCPIPADDR* to, ULONG budgetMs) {
    if (s != kSocket || !to) return record(Call::connect, -1);
    asked = budgetMs;
    // On the first connection after play the clock stands at 0, so the budget is the deadline
    // itself.
    deadline = budgetMs;
    open = true;
    return record(Call::connect, 0);
}

LONG tcpipStartTls(LONG, PCSZ) { return record(Call::tls, -1); }

LONG tcpipSend(LONG s, const void* data, ULONG length) {
    if (s != kSocket || !open || (!data && length) || broken || expired()) return record(Call::send, -1);
    out.append(static_cast<const char*>(data), length);
    return record(Call::send, static_cast<LONG>(length));
}

namespace {
// What has arrived, up to length bytes; with toLineFeed, no further than the first line feed.
LONG receiveSome(LONG s, void* data, ULONG length, bool toLineFeed) {
    if (s != kSocket || !open || !data || broken || expired()) return record(Call::receive, -1);
    if (length == 0) return record(Call::receive, 0);
    // Empty chunks are passed over too: returning 0 for one would look like the server's orderly
    // close.
    while (chunk < script.chunks.size() && offset == script.chunks[chunk].bytes.size()) {
        ++chunk;
        offset = 0;
    }
    if (chunk < script.chunks.size()) {
        const Chunk& c = script.chunks[chunk];
        if (c.at >= deadline) {
            // Moving the clock to the deadline makes expired() true, so later sends and receives
            // fail as well unless tcpipSetBudget extends the time.
            now = deadline;
            return record(Call::receive, -1);  // the time ran out waiting
        }
        now = std::max(now, c.at);
        size_t n = std::min<size_t>(length, c.bytes.size() - offset);
        if (toLineFeed) {
            // Bytes after the line feed stay for the next call: "+OK\r\n+OK" gives 5 bytes first.
            const void* lf = std::memchr(c.bytes.data() + offset, '\n', n);
            if (lf) n = static_cast<size_t>(static_cast<const char*>(lf) - (c.bytes.data() + offset)) + 1;
        }
        std::memcpy(data, c.bytes.data() + offset, n);
        offset += n;
        return record(Call::receive, static_cast<LONG>(n));
    }
    if (script.end == End::silence || script.endAt >= deadline) {
        now = deadline;
        return record(Call::receive, -1);
    }
    now = std::max(now, script.endAt);
    if (script.end == End::error) {
        broken = true;
        return record(Call::receive, -1);
    }
    return record(Call::receive, 0);
}
}  // namespace

LONG tcpipReceive(LONG s, void* data, ULONG length) { return receiveSome(s, data, length, false); }

// Gathers a line across chunks, with one recorded receive for each piece. A close before the line
// feed returns the partial line, or 0 if there is none; a failure returns -1 even when bytes were
// already gathered.
LONG tcpipReceiveLine(LONG s, void* data, ULONG length) {
    auto* bytes = static_cast<char*>(data);
    ULONG got = 0;
    while (got < length) {
        LONG n = receiveSome(s, bytes + got, length - got, true);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<ULONG>(n);
        if (bytes[got - 1] == '\n') break;
    }
    return static_cast<LONG>(got);
}

LONG tcpipSetBudget(LONG s, ULONG budgetMs) {
    if (s != kSocket || !open) return -1;
    // Counts from the simulated present: 500 ms granted at 300 end at 800. asked is left alone, so
    // budget() still reports the figure given at the connection.
    deadline = now + budgetMs;
    return 0;
}

LONG tcpipShutdown(LONG s) { return record(Call::shutdown, s == kSocket && open ? 0 : -1); }

LONG tcpipClose(LONG s) {
    bool ok = s == kSocket && open;
    open = false;
    return record(Call::close, ok ? 0 : -1);
}

void tcpipSetTrustFile(PCSZ) {}
