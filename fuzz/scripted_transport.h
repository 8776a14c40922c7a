// A stand-in for the TCP/IP services of pm/tcpip/tcpip.h under the POP3 dialogue: one connection whose
// server side is a script of byte chunks on a simulated clock, ended by an orderly close, an error
// or silence. Receives follow the time rules of the real layer: the connection's budget starts at
// the connection, a byte that has not arrived when the budget is over never does, and every step
// after that fails. Every call the client makes is recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scripted {

enum class End { silence, close, error };

struct Chunk {
    uint32_t at;  // simulated milliseconds after the connection
    std::string bytes;
};

struct Script {
    std::vector<Chunk> chunks;  // in the order of their arrival
    End end = End::silence;
    uint32_t endAt = 0;  // when the close or the error arrives
};

struct Call {
    enum Kind { connect, send, receive, shutdown, close, tls } kind;
    long result;
    uint32_t at;  // simulated time at which the call returned
};

// A script from fuzz input: records of one lead byte each. A lead byte below 0x80 is a chunk
// arriving that many times 10 ms after the one before, its length in the next byte, then its
// bytes. 0x80 and above ends the script after (lead & 0x3F) times 20 ms: with bit 6 an error,
// else an orderly close. Input that runs out first leaves the server silent.
Script scriptOf(const uint8_t* data, size_t size);

// Makes script the server of the next connection and forgets the calls of the last one.
void play(Script script);
const std::vector<Call>& calls();
// Everything the client sent.
const std::string& sent();
// The budget of the connection, as the client asked for it.
uint32_t budget();

}  // namespace scripted
