// Memory given back once the program is idle again after work that left it larger than it
// needs to be: a top-level window gone (a dialog, the notebook, a menu), a burst of news about
// other programs' windows. The driver lets go of what the host keeps for that work (the
// toolkit's fonts, spare event records), and the C library returns the free pages of its heaps,
// those of every thread, to the system.
#include <malloc.h>

#include <atomic>
#include <chrono>

#include "pm/driver.h"
#include "pm/win/win_internal.h"

namespace pm {

namespace {
using Clock = std::chrono::steady_clock;
// What went may still be on its way out (the toolkit deletes a window's widgets at its next
// wait), and a burst goes on for a moment: the memory is given back this long after the last
// note, when the window thread would sleep.
constexpr auto kSettle = std::chrono::milliseconds(500);
// The time of the last note (the clock's count), 0 for none since the memory was last given
// back. Windows are mostly destroyed on the window thread, but not only there.
std::atomic<Clock::rep> dueAfter{0};
}  // namespace

void noteMemoryToGiveBack() { dueAfter.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed); }

double giveMemoryBackWhenDue(double seconds) {
    const Clock::rep noted = dueAfter.load(std::memory_order_relaxed);
    if (noted == 0) return seconds;
    const auto dueAt = Clock::time_point(Clock::duration(noted)) + kSettle;
    const auto now = Clock::now();
    if (now < dueAt) {
        const double left = std::chrono::duration<double>(dueAt - now).count();
        return seconds < 0 || left < seconds ? left : seconds;
    }
    // A note that came since is kept for the next time.
    Clock::rep expected = noted;
    if (!dueAfter.compare_exchange_strong(expected, 0, std::memory_order_relaxed)) return 0;
    driver().releaseCaches();
    malloc_trim(0);
    return seconds;
}

}  // namespace pm
