/*
 * Keeps one status record per meter, each under its own mutex, so reports on different meters do
 * not wait for each other. Reports take the time from the replaceable clock and then update the
 * record; readers get a copy.
 */
#include "core/meter_status.h"

#include <chrono>
#include <mutex>

namespace {
struct Slot {
    std::mutex lock;
    MeterStatus status;
};
Slot slots[kMeterCount];

Slot& slotOf(Meter m) { return slots[static_cast<int>(m)]; }

int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

int64_t (*meterStatusClock)() = systemSeconds;

void reportReadingFailed(Meter m, const char* reason) {
    Slot& s = slotOf(m);
    int64_t now = meterStatusClock();
    std::lock_guard<std::mutex> hold(s.lock);
    // Tested before stale is set: failures at 100 and 160 leave staleSince at 100, and a failure
    // at 200 after a success sets it to 200.
    if (!s.status.stale) s.status.staleSince = now;
    s.status.stale = true;
    s.status.reason = reason ? reason : "";
}

void reportReadingOk(Meter m) {
    Slot& s = slotOf(m);
    int64_t now = meterStatusClock();
    std::lock_guard<std::mutex> hold(s.lock);
    s.status.stale = false;
    s.status.everRead = true;
    s.status.lastSuccess = now;
    s.status.staleSince = 0;
    s.status.reason.clear();
}

MeterStatus meterStatus(Meter m) {
    Slot& s = slotOf(m);
    std::lock_guard<std::mutex> hold(s.lock);
    return s.status;
}

void resetMeterStatus(Meter m) {
    Slot& s = slotOf(m);
    std::lock_guard<std::mutex> hold(s.lock);
    s.status = MeterStatus{};
}
