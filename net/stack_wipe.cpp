#include "net/stack_wipe.h"

#include <cstddef>

namespace {
// Deeper than a login's calls go: the line's formatting, the send and receive paths and TLS.
constexpr size_t kWipedBytes = 16 * 1024;
}  // namespace

// Not inlined, so that its area lies below the caller's frame; volatile, so that the stores are
// not dropped as dead. No call of another library is made: a first call would bind it and save
// the registers below this frame again. Outside the address sanitizer, which would otherwise move
// the area to a stack of its own on the heap and leave the thread's stack as it was.
[[gnu::noinline, gnu::no_sanitize_address]] void wipeStackBelow() {
    volatile unsigned char area[kWipedBytes];
    for (size_t i = 0; i < kWipedBytes; ++i) area[i] = 0;
    __asm__ __volatile__("" : : "r"(area) : "memory");
}
