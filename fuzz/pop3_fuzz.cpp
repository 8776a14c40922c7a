// The POP3 dialogue against a server that sends arbitrary bytes at arbitrary times: the count is
// 0 unless the whole dialogue said otherwise, in which case it is exactly what the STAT reply
// says; the client sends each command only after the reply before it agreed, never QUIT; no step
// outlives the time limit, nothing follows a failed step but the close, and the connection is
// always closed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scripted_transport.h"
#include "net/pop3_client.h"

namespace {

constexpr uint32_t kBudgetMs = 1000;
constexpr size_t kLine = 511;  // the longest line the client keeps; the rest is the next line

void require(bool ok) {
    if (!ok) std::abort();
}

// What a client that keeps the rules must conclude from the script: the replies as it reads
// them (a line ends at its line feed, after kLine bytes, or at an orderly close), and the count.
struct Dialogue {
    int agreed = 0;  // replies that started with +OK, in order, before the first that did not
    uint32_t count = 0;
};

Dialogue expectedOf(const scripted::Script& s, uint32_t deadline) {
    std::string stream;
    for (const auto& c : s.chunks)
        if (c.at < deadline) stream += c.bytes;
        else break;
    bool allArrived = true;
    {
        size_t total = 0;
        for (const auto& c : s.chunks) total += c.bytes.size();
        allArrived = total == stream.size();
    }
    bool closes = allArrived && s.end == scripted::End::close && s.endAt < deadline;
    Dialogue d;
    size_t pos = 0;
    for (int reply = 0; reply < 4; ++reply) {
        size_t end = pos;
        while (end < stream.size() && end - pos < kLine && stream[end] != '\n') ++end;
        size_t kept = end;
        // A line longer than kLine keeps its start; the rest of it up to its line feed is dropped.
        while (end < stream.size() && stream[end] != '\n') ++end;
        bool complete = end < stream.size() || closes;
        if (end < stream.size()) ++end;
        if (kept < end && stream[kept] == '\n' && kept - pos < kLine) ++kept;
        // The reply is read as a line but judged as a text, which ends at a NUL byte.
        std::string line = stream.substr(pos, kept - pos);
        line = line.substr(0, line.find('\0'));
        pos = end;
        if (!complete || line.compare(0, 3, "+OK") != 0) return d;
        ++d.agreed;
        if (reply == 3) {
            // A count is a plain decimal word after the blanks, no greater than 2^31 - 1.
            size_t p = 3;
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
            size_t digits = p;
            uint64_t v = 0;
            while (p < line.size() && line[p] >= '0' && line[p] <= '9' && v <= 0x7FFFFFFFu)
                v = v * 10u + static_cast<uint64_t>(line[p++] - '0');
            bool ended = p == line.size() || std::string(" \t\r\n").find(line[p]) != std::string::npos;
            d.count = p > digits && ended && v <= 0x7FFFFFFFu ? static_cast<uint32_t>(v) : 0;
        }
    }
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scripted::Script s = scripted::scriptOf(data, size);
    Dialogue want = expectedOf(s, kBudgetMs);
    scripted::play(s);
    // Not the usual plain port, where the dialogue would ask for STLS first.
    LONG count = pop3MessageCountWithin("mail.example", "2110", "joe", "secret", kBudgetMs, POP3_TLS_BY_PORT);

    require(count >= 0);
    require(static_cast<uint32_t>(count) == (want.agreed == 4 ? want.count : 0));
    // Each command goes out only once the reply before it agreed.
    static const std::string commands[] = {"USER joe\r\n", "PASS secret\r\n", "STAT\r\n"};
    std::string expectSent;
    for (int i = 0; i < want.agreed && i < 3; ++i) expectSent += commands[i];
    require(scripted::sent() == expectSent);
    // Time and order: nothing after the budget, nothing but the close after a failure, one close.
    const auto& calls = scripted::calls();
    require(!calls.empty() && calls.front().kind == scripted::Call::connect);
    require(calls.back().kind == scripted::Call::close);
    bool failed = false;
    int closes = 0;
    for (const auto& c : calls) {
        require(c.at <= scripted::budget());
        if (c.kind == scripted::Call::close) ++closes;
        if (failed) require(c.kind == scripted::Call::shutdown || c.kind == scripted::Call::close);
        if ((c.kind == scripted::Call::send || c.kind == scripted::Call::receive) && c.result < 0) failed = true;
    }
    require(closes == 1);
    return 0;
}
