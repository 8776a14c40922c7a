#include "net/echo_reply.h"

#include <cstring>

#include "net/echo_probe.h"

namespace {
constexpr BYTE kEchoReply = 0;
constexpr BYTE kEchoRequest = 8;
constexpr BYTE kIcmpProtocol = 1;

bool isIcmpError(BYTE type) {
    return type == 3 /* unreachable */ || type == 4 /* source quench */ || type == 5 /* redirect */ ||
           type == 11 /* time exceeded */ || type == 12 /* parameter problem */;
}
}  // namespace

EchoVerdict judgeEchoMessage(const BYTE* m, LONG length, ULONG from, ULONG probed, const BYTE id[2],
                             const BYTE seq[2]) {
    if (!m || length < 8) return EchoVerdict::ignore;
    // A raw socket hands us whatever arrived, damaged or forged; a message that does not sum to
    // its checksum is not one the probe may act on.
    if (icmpChecksum(m, static_cast<ULONG>(length)) != 0) return EchoVerdict::ignore;
    if (m[0] == kEchoReply) {
        bool ours = m[1] == 0 && from == probed && std::memcmp(m + 4, id, 2) == 0 && std::memcmp(m + 6, seq, 2) == 0;
        return ours ? EchoVerdict::answered : EchoVerdict::ignore;
    }
    if (isIcmpError(m[0])) {
        // The error quotes the IP header of the datagram it is about and that datagram's first 8 bytes.
        if (length < 8 + 20 + 8) return EchoVerdict::ignore;
        const BYTE* ip = m + 8;
        LONG ihl = (ip[0] & 0x0F) * 4;
        if (ihl < 20 || length < 8 + ihl + 8 || ip[9] != kIcmpProtocol) return EchoVerdict::ignore;
        ULONG destination;
        std::memcpy(&destination, ip + 16, 4);
        const BYTE* request = ip + ihl;
        bool ours = destination == probed && request[0] == kEchoRequest && std::memcmp(request + 4, id, 2) == 0 &&
                    std::memcmp(request + 6, seq, 2) == 0;
        return ours ? EchoVerdict::refused : EchoVerdict::ignore;
    }
    return EchoVerdict::ignore;
}
