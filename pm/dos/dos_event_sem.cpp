// Event semaphores: a flag that threads wait for until another thread posts it, and that stays
// posted until it is reset, so that a post made while nobody waits is not lost.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "pm/dos/dos.h"

namespace {

struct EventSem {
    std::mutex lock;
    std::condition_variable posted;
    ULONG posts = 0;    // posts since the last reset; 0: reset
    ULONG waiters = 0;  // threads waiting in DosWaitEventSem
};

struct EventTable {
    std::mutex lock;
    std::unordered_map<HEV, std::shared_ptr<EventSem>> sems;
    HEV next = 0x5E80001;
};

EventTable& eventTable() {
    // Never destroyed: a monitor thread may still wait while the process ends.
    static EventTable& t = *new EventTable;
    return t;
}

std::shared_ptr<EventSem> findEvent(HEV hev) {
    EventTable& t = eventTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.sems.find(hev);
    return it == t.sems.end() ? nullptr : it->second;
}

}  // namespace

APIRET DosCreateEventSem(PCSZ /*name*/, HEV* hev, ULONG /*attr*/, BOOL posted) {
    if (!hev) return ERROR_INVALID_PARAMETER;
    auto sem = std::make_shared<EventSem>();
    sem->posts = posted ? 1 : 0;
    EventTable& t = eventTable();
    std::lock_guard<std::mutex> g(t.lock);
    HEV h = t.next++;
    t.sems.emplace(h, std::move(sem));
    *hev = h;
    return NO_ERROR;
}

APIRET DosPostEventSem(HEV hev) {
    std::shared_ptr<EventSem> sem = findEvent(hev);
    if (!sem) return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> g(sem->lock);
    bool already = sem->posts > 0;
    ++sem->posts;
    sem->posted.notify_all();
    return already ? ERROR_ALREADY_POSTED : NO_ERROR;
}

APIRET DosResetEventSem(HEV hev, ULONG* postCount) {
    std::shared_ptr<EventSem> sem = findEvent(hev);
    if (!sem) return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> g(sem->lock);
    if (postCount) *postCount = sem->posts;
    bool already = sem->posts == 0;
    sem->posts = 0;
    return already ? ERROR_ALREADY_RESET : NO_ERROR;
}

APIRET DosWaitEventSem(HEV hev, ULONG timeoutMs) {
    std::shared_ptr<EventSem> sem = findEvent(hev);
    if (!sem) return ERROR_INVALID_HANDLE;
    std::unique_lock<std::mutex> g(sem->lock);
    auto isPosted = [&] { return sem->posts > 0; };
    ++sem->waiters;
    bool got = true;
    if (timeoutMs == SEM_INDEFINITE_WAIT)
        sem->posted.wait(g, isPosted);
    else
        got = sem->posted.wait_for(g, std::chrono::milliseconds(timeoutMs), isPosted);
    --sem->waiters;
    return got ? NO_ERROR : ERROR_TIMEOUT;
}

APIRET DosCloseEventSem(HEV hev) {
    EventTable& t = eventTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.sems.find(hev);
    if (it == t.sems.end()) return ERROR_INVALID_HANDLE;
    {
        std::lock_guard<std::mutex> s(it->second->lock);
        if (it->second->waiters > 0) return ERROR_SEM_BUSY;
    }
    t.sems.erase(it);
    return NO_ERROR;
}
