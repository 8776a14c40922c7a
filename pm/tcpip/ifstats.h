// TCP/IP services for the traffic sampler: the per-process socket set-up, the stream socket the
// statistics request is issued on, and the interface statistics request itself.
#pragma once

#include <cstdint>
#include <cstring>

#include "pm/types.h"

// ---- the interface statistics block ---------------------------------------------------------------
// A little-endian block of 4664 bytes: a 16-bit interface count, then 42 entries of 111 bytes.
// The entry of interface slot i sits at IFSTAT_FIRST_ENTRY + IFSTAT_ENTRY_SIZE * i. Slots are given
// by name: at the first request the interfaces take slots in the order of /proc/net/dev; a new
// name later takes the first slot no interface has had; a name seen before gets its old slot back
// for as long as the program runs (when all 42 have been given, the slot of the interface gone
// the longest is given again, but never that of the interface kept by statsKeepSlot).
inline constexpr ULONG SIOSTATIF = 0x6E30;
inline constexpr ULONG IFSTAT_BLOCK_SIZE = 4664;
inline constexpr ULONG IFSTAT_ENTRIES = 42;
inline constexpr ULONG IFSTAT_FIRST_ENTRY = 2;
inline constexpr ULONG IFSTAT_ENTRY_SIZE = 111;

// Offsets inside an entry.
inline constexpr ULONG IFE_DESCRIPTION = 2;        // NUL-terminated; first byte 0: empty slot
inline constexpr ULONG IFE_DESCRIPTION_SIZE = 57;  // bytes 2 to 58, NUL included
inline constexpr ULONG IFE_SPEED = 59;             // 32-bit, bits per second (saturated), 0 unknown
inline constexpr ULONG IFE_RECEIVED = 67;          // 32-bit running byte counters, wrapping
inline constexpr ULONG IFE_SENT = 71;
// The same values in full width, in bytes the 32-bit layout leaves unused.
inline constexpr ULONG IFE_SPEED64 = 75;
inline constexpr ULONG IFE_RECEIVED64 = 83;
inline constexpr ULONG IFE_SENT64 = 91;

inline ULONG ifstatEntryOffset(ULONG slot) { return IFSTAT_FIRST_ENTRY + IFSTAT_ENTRY_SIZE * slot; }

inline ULONG getU32LE(const unsigned char* p) {
    return static_cast<ULONG>(p[0]) | (static_cast<ULONG>(p[1]) << 8) | (static_cast<ULONG>(p[2]) << 16) |
           (static_cast<ULONG>(p[3]) << 24);
}
inline uint64_t getU64LE(const unsigned char* p) {
    return static_cast<uint64_t>(getU32LE(p)) | (static_cast<uint64_t>(getU32LE(p + 4)) << 32);
}
inline void putU32LE(unsigned char* p, ULONG v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void putU64LE(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// ---- calls ------------------------------------------------------------------------------------------
// Per-process set-up of the socket library; nothing is needed here. Returns 0.
int sockInit();
// Opens an internet-family stream socket; returns it, or -1.
int statsSocketOpen();
// Closes a socket from statsSocketOpen; returns 0 or -1.
int statsSocketClose(int socket);
// SIOSTATIF on socket: fills block (length at least IFSTAT_BLOCK_SIZE) from /proc/net/dev. Only
// the interface kept by statsKeepSlot, the one shown, has its speed filled in, from
// /sys/class/net/NAME/speed (Mbit/s there; unknown or unreadable is 0), read when it appears or
// is kept and then every few requests; every other entry's speed is 0. Returns 0, or -1 with
// the block and the slots unchanged when the statistics cannot be read or make no sense.
int statsRequest(int socket, ULONG request, void* block, ULONG length);

// ---- slots and names ----------------------------------------------------------------------------
// The slot of the named interface. When it has none and reserve is set, it is given the first
// free slot now, so that it lands there when it appears. -1 when there is none.
LONG statsSlotOfName(const char* name, bool reserve);
// Gives the named interface a slot, as statsSlotOfName with reserve does, and keeps it for that
// interface alone, also while it is gone, until another is kept instead. When every slot belongs
// to an interface that is there, one of them gives its slot up. -1 for a name no interface can
// have.
LONG statsKeepSlot(const char* name);
// Called for each interface of the last request, in the order of /proc/net/dev, with its slot,
// or -1 when it has none (more interfaces than slots).
using StatsNameSink = void (*)(void* context, const char* name, LONG slot);
void statsListNames(StatsNameSink sink, void* context);
// The name of the interface a slot belongs to, also while that interface is gone; false for a
// slot no interface has had.
bool statsNameOfSlot(LONG slot, char* out, size_t cap);
// The slot of the interface listed at the last request whose system index is ifindex; -1 when none.
LONG statsSlotOfIndex(long ifindex);
// The interface worth showing on a first start, among those listed at the last request: the one
// that carries the default route (/proc/net/route), else the first that is up and not the
// loopback, else the loopback. -1 when none is listed.
LONG statsPreferredSlot();
