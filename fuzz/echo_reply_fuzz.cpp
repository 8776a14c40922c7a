// The echo probe's judgement of arbitrary datagrams: only a well-formed echo reply whose checksum
// verifies, from the probed address, with our identifier and sequence answers the probe; only a
// checksummed ICMP error quoting our request refuses it. The rules are restated here on their
// own, with the checksum summed in the other byte order, and the judge must agree with them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "net/echo_probe.h"
#include "net/echo_reply.h"

namespace {

const BYTE kId[2] = {0x34, 0x12};
const BYTE kSeq[2] = {0x07, 0x00};
constexpr ULONG kProbed = 0x0100007F;  // 127.0.0.1 as it lies in memory

// The one's complement sum of big-endian words comes to 0xFFFF exactly for a message that
// carries its checksum, whatever byte order the checksum was computed in.
bool sumsToOnes(const std::vector<BYTE>& m) {
    uint64_t sum = 0;
    for (size_t i = 0; i < m.size(); i += 2) sum += (uint64_t{m[i]} << 8) | (i + 1 < m.size() ? m[i + 1] : 0);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return sum == 0xFFFF;
}

bool ours(const BYTE* p) { return p[4] == kId[0] && p[5] == kId[1] && p[6] == kSeq[0] && p[7] == kSeq[1]; }

EchoVerdict expected(const std::vector<BYTE>& m, ULONG from) {
    if (m.size() < 8 || !sumsToOnes(m)) return EchoVerdict::ignore;
    if (m[0] == 0) return m[1] == 0 && from == kProbed && ours(m.data()) ? EchoVerdict::answered : EchoVerdict::ignore;
    bool error = m[0] == 3 || m[0] == 4 || m[0] == 5 || m[0] == 11 || m[0] == 12;
    if (!error || m.size() < 36) return EchoVerdict::ignore;
    size_t ihl = (m[8] & 0x0F) * 4u;
    if (ihl < 20 || m.size() < 8 + ihl + 8 || m[8 + 9] != 1) return EchoVerdict::ignore;
    ULONG destination;
    std::memcpy(&destination, &m[8 + 16], 4);
    const BYTE* request = &m[8 + ihl];
    return destination == kProbed && request[0] == 8 && ours(request) ? EchoVerdict::refused : EchoVerdict::ignore;
}

void fixChecksum(std::vector<BYTE>& m) {
    if (m.size() < 4) return;
    m[2] = m[3] = 0;
    USHORT c = icmpChecksum(m.data(), static_cast<ULONG>(m.size()));
    std::memcpy(&m[2], &c, 2);
}

}  // namespace

// Input: four bytes of sender address, one byte of helps, then the ICMP message. The helps let
// the fuzzer reach deep cases at once: bit 0 fills in a correct checksum, bit 1 makes the sender
// the probed address, bit 2 puts our identifier and sequence into the message, bit 3 into the
// request an error quotes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    ULONG from;
    std::memcpy(&from, data, 4);
    BYTE helps = data[4];
    std::vector<BYTE> m(data + 5, data + size);
    if ((helps & 2) != 0) from = kProbed;
    if ((helps & 4) != 0 && m.size() >= 8) std::memcpy(&m[4], "\x34\x12\x07\x00", 4);
    if ((helps & 8) != 0 && m.size() >= 9) {
        size_t at = 8 + (m[8] & 0x0F) * 4u;
        if (m.size() >= at + 8) std::memcpy(&m[at + 4], "\x34\x12\x07\x00", 4);
    }
    if ((helps & 1) != 0) fixChecksum(m);
    EchoVerdict v = judgeEchoMessage(m.data(), static_cast<LONG>(m.size()), from, kProbed, kId, kSeq);
    if (v != expected(m, from)) std::abort();
    return 0;
}
