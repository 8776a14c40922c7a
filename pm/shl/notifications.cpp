#include "pm/shl/notifications.h"

#include <systemd/sd-bus.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace pm {

namespace {

constexpr size_t kMaxWaiting = 16;
// How long one call may take before the notification is given up.
constexpr uint64_t kCallTimeoutUsec = 3'000'000;

struct Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable settled;
    std::deque<Notification> waiting;
    bool busy = false;       // the sender holds one taken from the queue
    bool started = false;
    uint64_t delivered = 0;
};

Queue& queue() {
    static auto* q = new Queue;  // the sender thread outlives every static destructor
    return *q;
}

// The sender's side: the bus connection and the ids the service gave each tag.
class Sender {
public:
    void send(const Notification& n, Queue& q) {
        if (!bus_ && sd_bus_open_user(&bus_) < 0) {
            bus_ = nullptr;
            return;
        }
        uint32_t replaces = 0;
        if (!n.tag.empty()) {
            auto it = ids_.find(n.tag);
            if (it != ids_.end()) replaces = it->second;
        }
        sd_bus_message* call = nullptr;
        sd_bus_message* reply = nullptr;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        int r = sd_bus_message_new_method_call(bus_, &call, "org.freedesktop.Notifications",
                                               "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                               "Notify");
        // Notify(app_name s, replaces_id u, app_icon s, summary s, body s, actions as,
        //        hints a{sv}, expire_timeout i) -> id u
        const int32_t expireAsTheServiceLikes = -1;
        if (r >= 0) r = sd_bus_message_append_basic(call, 's', "Tarvex Monitor");
        if (r >= 0) r = sd_bus_message_append_basic(call, 'u', &replaces);
        if (r >= 0) r = sd_bus_message_append_basic(call, 's', "tarvex-monitor");
        if (r >= 0) r = sd_bus_message_append_basic(call, 's', n.summary.c_str());
        if (r >= 0) r = sd_bus_message_append_basic(call, 's', n.body.c_str());
        if (r >= 0) r = sd_bus_message_open_container(call, 'a', "s");
        if (r >= 0) r = sd_bus_message_close_container(call);
        // The menu entry the notification comes from, for the service's icon and grouping.
        if (r >= 0) r = sd_bus_message_open_container(call, 'a', "{sv}");
        if (r >= 0) r = sd_bus_message_open_container(call, 'e', "sv");
        if (r >= 0) r = sd_bus_message_append_basic(call, 's', "desktop-entry");
        if (r >= 0) r = sd_bus_message_open_container(call, 'v', "s");
        if (r >= 0) r = sd_bus_message_append_basic(call, 's', "tarvex-monitor");
        if (r >= 0) r = sd_bus_message_close_container(call);
        if (r >= 0) r = sd_bus_message_close_container(call);
        if (r >= 0) r = sd_bus_message_close_container(call);
        if (r >= 0) r = sd_bus_message_append_basic(call, 'i', &expireAsTheServiceLikes);
        if (r >= 0) r = sd_bus_call(bus_, call, kCallTimeoutUsec, &error, &reply);
        uint32_t id = 0;
        if (r >= 0 && sd_bus_message_read_basic(reply, 'u', &id) > 0) {
            if (!n.tag.empty()) ids_[n.tag] = id;
            std::lock_guard<std::mutex> lock(q.mutex);
            ++q.delivered;
        } else if (r < 0 && !sd_bus_error_is_set(&error)) {
            // Not the service's answer but the connection's failure (the bus went away, say):
            // the next notification opens a new one.
            sd_bus_flush_close_unref(bus_);
            bus_ = nullptr;
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_message_unref(call);
    }

private:
    sd_bus* bus_ = nullptr;
    std::map<std::string, uint32_t> ids_;
};

void senderThread() {
    Queue& q = queue();
    Sender sender;
    for (;;) {
        Notification n;
        {
            std::unique_lock<std::mutex> lock(q.mutex);
            q.busy = false;
            q.settled.notify_all();
            q.wake.wait(lock, [&] { return !q.waiting.empty(); });
            n = std::move(q.waiting.front());
            q.waiting.pop_front();
            q.busy = true;
        }
        sender.send(n, q);
    }
}

}  // namespace

void postNotification(const Notification& n) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.waiting.size() >= kMaxWaiting) return;
    if (!q.started) {
        try {
            std::thread(senderThread).detach();
        } catch (...) {
            return;  // no thread: no notifications, and nothing else changes
        }
        q.started = true;
    }
    q.waiting.push_back(n);
    q.wake.notify_one();
}

uint64_t waitForNotificationsSent(int timeoutMs) {
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    q.settled.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return q.waiting.empty() && !q.busy; });
    return q.delivered;
}

}  // namespace pm
