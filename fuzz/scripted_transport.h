// A stand-in for the TCP/IP services of pm/tcpip.h under the POP3 dialogue: one connection whose
// server side is a script of byte chunks on a simulated clock, ended by an orderly close, an error
// or silence. Receives follow the time rules of the real layer: the connection's budget starts at
// the connection, a byte that has not arrived when the budget is over never does, and every step
// after that fails. Every call the client makes is recorded.
#pragma once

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

// Makes script the server of the next connection and forgets the calls of the last one.
void play(Script script);
const std::vector<Call>& calls();
// Everything the client sent.
const std::string& sent();
// The budget of the connection, as the client asked for it.
uint32_t budget();

}  // namespace scripted
