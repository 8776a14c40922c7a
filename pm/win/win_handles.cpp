// The handle table: window records by handle, each slot with a generation so that a destroyed
// window's handle never matches again, and the lock over the table and the class registry.
#include <memory>

#include "pm/win/win_internal.h"

namespace pm {

namespace {

// A free slot has a null w but keeps its generation, which runs from 1 to 0x7FFF.
struct Slot {
    uint32_t generation = 1;
    std::unique_ptr<Window> w;
};

std::vector<Slot>& slots() {
    static std::vector<Slot> s(1);  // slot 0 unused
    return s;
}
std::vector<uint32_t>& freeSlots() {
    static std::vector<uint32_t> f;
    return f;
}

// Bit 31 is the tag, bits 16 to 30 the generation, bits 0 to 15 the index: index 3 in generation 2
// gives 0x80020003.
constexpr HWND kHandleTag = 0x80000000u;
HWND makeHandle(uint32_t index, uint32_t gen) { return kHandleTag | ((gen & 0x7FFF) << 16) | index; }

}  // namespace

std::mutex& windowTableLock() {
    static std::mutex tableLock;
    return tableLock;
}

Window* lookupWindowLocked(HWND hwnd) {
    if ((hwnd & kHandleTag) == 0 || hwnd > 0xFFFFFFFFu) return nullptr;
    uint32_t index = static_cast<uint32_t>(hwnd & 0xFFFF);
    uint32_t gen = static_cast<uint32_t>((hwnd >> 16) & 0x7FFF);
    auto& s = slots();
    if (index == 0 || index >= s.size() || !s[index].w || (s[index].generation & 0x7FFF) != gen) return nullptr;
    return s[index].w.get();
}

// The lock is released on return, so the pointer holds only until freeWindow takes the record out.
Window* window(HWND hwnd) {
    if ((hwnd & kHandleTag) == 0 || hwnd > 0xFFFFFFFFu) return nullptr;
    std::lock_guard<std::mutex> g(windowTableLock());
    return lookupWindowLocked(hwnd);
}

HWND allocWindow(std::unique_ptr<Window> w) {
    std::lock_guard<std::mutex> g(windowTableLock());
    auto& s = slots();
    uint32_t index;
    if (!freeSlots().empty()) {
        index = freeSlots().back();
        freeSlots().pop_back();
    } else {
        // The index must fit the handle's low 16 bits; the highest one given out is 0xFFFE.
        if (s.size() >= 0xFFFF) return 0;
        index = static_cast<uint32_t>(s.size());
        s.emplace_back();
    }
    // A reused slot already carries the generation that freeWindow raised, so handles from its
    // earlier use mismatch.
    HWND h = makeHandle(index, s[index].generation);
    w->hwnd = h;
    s[index].w = std::move(w);
    return h;
}

void freeWindow(HWND hwnd) {
    // Declared outside the locked block, so the record is destroyed after the lock is released.
    std::unique_ptr<Window> dead;
    {
        std::lock_guard<std::mutex> g(windowTableLock());
        uint32_t index = static_cast<uint32_t>(hwnd & 0xFFFF);
        auto& s = slots();
        if (index == 0 || index >= s.size() || !s[index].w) return;
        // Keeps the count of pending invalidations right: left too high, takePendingInvalidations
        // would scan the table on every call.
        dropPendingInvalidation(*s[index].w);
        dead = std::move(s[index].w);
        s[index].generation = (s[index].generation + 1) & 0x7FFF;
        if (s[index].generation == 0) s[index].generation = 1;
        freeSlots().push_back(index);
    }
}

// Returns handles, not pointers: a window may go once the lock is released, so the caller looks
// each one up again.
std::vector<HWND> windowsWithPendingInvalidation(Queue* q) {
    std::vector<HWND> all;
    std::lock_guard<std::mutex> g(windowTableLock());
    for (auto& s : slots())
        if (s.w && s.w->queue == q && s.w->pendingInvalidate.load()) all.push_back(s.w->hwnd);
    return all;
}

}  // namespace pm
