// The judgement of one ICMP message that arrives while an echo probe waits for its reply.
#pragma once

#include "pm/types.h"

// What one received ICMP message means for the probe.
enum class EchoVerdict { ignore, answered, refused };

// Judges an ICMP message (without its IP header) of length bytes that came from the address
// from, for the probe of the address probed whose request carried the identifier id and the
// sequence seq (both as their two bytes stand in the request). Addresses are in network byte
// order. A message whose checksum does not verify is ignored like any foreign one. answered:
// an echo reply (type 0, code 0) from the probed address with our identifier and sequence.
// refused: an ICMP error that quotes our request to the probed address. Anything else: ignore.
EchoVerdict judgeEchoMessage(const BYTE* message, LONG length, ULONG from, ULONG probed, const BYTE id[2],
                             const BYTE seq[2]);
