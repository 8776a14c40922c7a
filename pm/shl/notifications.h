// Desktop notifications: the freedesktop notification service (org.freedesktop.Notifications)
// on the user's session bus. Posting never waits: a thread of its own talks to the bus, so a
// missing bus, a missing service or a slow one delays nobody and changes nothing else.
#pragma once

#include <cstdint>
#include <string>

namespace pm {

struct Notification {
    std::string summary;
    std::string body;
    // Notifications with the same tag replace each other on the desktop instead of stacking
    // (the service's replaces_id); an empty tag never replaces and is never replaced.
    std::string tag;
};

// Queues the notification for the service and returns at once. Nothing is kept for a service
// that is not there: a notification that cannot be delivered is dropped (and so is one posted
// while more than a few are still waiting).
void postNotification(const Notification& n);

// For tests: waits up to timeoutMs for every notification posted so far to be delivered or
// dropped; the number delivered since the start. Never called by the program.
uint64_t waitForNotificationsSent(int timeoutMs);

}  // namespace pm
