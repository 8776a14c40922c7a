/*
 * Provides threads, sleeping, mutex semaphores and system queries. A mutex handle is a key into a
 * process-wide table: calls look it up under the table lock, then work on the semaphore under its
 * own lock, with a shared_ptr keeping it in memory meanwhile. Ownership is kept as a thread id and
 * a count, which lets a release by the wrong thread or a close of a busy semaphore be refused.
 * Where both locks are held, the table's is taken first; keep that order to avoid deadlock.
 */
#include "pm/dos/dos.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {
// Bundles proc and param for pthread_create's single argument; allocated by the creator, freed by
// the new thread.
struct ThreadStart {
    PFNTHREAD proc;
    ULONG param;
};

void* threadTrampoline(void* arg) {
    ThreadStart start = *static_cast<ThreadStart*>(arg);
    delete static_cast<ThreadStart*>(arg);
    start.proc(start.param);
    return nullptr;
}

// Host libraries (name lookup, TLS) need far more stack than the small stacks callers ask for.
constexpr size_t kMinimumStack = 1024 * 1024;
}  // namespace

APIRET DosCreateThread(TID* tid, PFNTHREAD proc, ULONG param, ULONG /*flags*/, ULONG stack) {
    if (!proc) return ERROR_INVALID_PARAMETER;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A request of 8192 bytes becomes 1048576; one of 2 MiB stays as asked.
    size_t size = stack < kMinimumStack ? kMinimumStack : stack;
    pthread_attr_setstacksize(&attr, size);
    // Nobody joins these threads, so a detached thread gives back its resources by itself when it
    // ends.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* start = new ThreadStart{proc, param};
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, threadTrampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete start;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    static std::atomic<TID> nextTid{2};
    if (tid) *tid = nextTid++;
    return NO_ERROR;
}

APIRET DosSetThreadName(const char* name) {
    if (!name) return ERROR_INVALID_PARAMETER;
    // Linux allows 16 bytes with the terminator and rejects longer names. Copying at most 15 into
    // a zeroed array keeps the last byte 0: "telemetry-collector" becomes "telemetry-colle".
    char cut[16] = {};
    std::strncpy(cut, name, sizeof cut - 1);
    return pthread_setname_np(pthread_self(), cut) == 0 ? NO_ERROR : ERROR_INVALID_PARAMETER;
}

APIRET DosSleep(ULONG ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return NO_ERROR;
}

namespace {
// A mutex semaphore: owned by one thread, any number of times over. Handles are never given
// out twice, so a call with a closed handle fails instead of touching freed memory.
struct MutexSem {
    std::mutex lock;
    std::condition_variable freed;
    // Meaningful only while count is above 0; guarded by lock, like both counters.
    std::thread::id owner;
    ULONG count = 0;    // requests of the owner not yet released
    ULONG waiters = 0;  // threads waiting in a request
};

struct SemTable {
    std::mutex lock;
    std::unordered_map<HMTX, std::shared_ptr<MutexSem>> sems;
    HMTX next = 0x5E00001;
};

SemTable& semTable() {
    // Never destroyed: a monitor thread may still release while the process ends.
    static SemTable& t = *new SemTable;
    return t;
}

// Returns null for an unknown or closed handle. The table lock is dropped on return, so a long
// wait on one semaphore does not block calls on others.
std::shared_ptr<MutexSem> findSem(HMTX hmtx) {
    SemTable& t = semTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.sems.find(hmtx);
    return it == t.sems.end() ? nullptr : it->second;
}
}  // namespace

APIRET DosCreateMutexSem(PCSZ /*name*/, HMTX* hmtx, ULONG /*attr*/, BOOL initialState) {
    if (!hmtx) return ERROR_INVALID_PARAMETER;
    auto sem = std::make_shared<MutexSem>();
    if (initialState) {
        sem->owner = std::this_thread::get_id();
        sem->count = 1;
    }
    SemTable& t = semTable();
    std::lock_guard<std::mutex> g(t.lock);
    HMTX h = t.next++;
    t.sems.emplace(h, std::move(sem));
    *hmtx = h;
    return NO_ERROR;
}

APIRET DosRequestMutexSem(HMTX hmtx, ULONG timeoutMs) {
    std::shared_ptr<MutexSem> sem = findSem(hmtx);
    if (!sem) return ERROR_INVALID_HANDLE;
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> g(sem->lock);
    // The owner asking again only deepens the count; waiting would deadlock it on itself. Three
    // requests need three releases.
    if (sem->count > 0 && sem->owner == me) {
        ++sem->count;
        return NO_ERROR;
    }
    // Counted before the wait gives up the lock, so DosCloseMutexSem sees this thread and answers
    // busy.
    ++sem->waiters;
    // Tested under the lock before sleeping and after each wake, so spurious wakes do no harm and
    // a timeout of 0 still takes a free semaphore.
    auto isFree = [&] { return sem->count == 0; };
    bool got = true;
    if (timeoutMs == SEM_INDEFINITE_WAIT)
        sem->freed.wait(g, isFree);
    else
        got = sem->freed.wait_for(g, std::chrono::milliseconds(timeoutMs), isFree);
    --sem->waiters;
    if (!got) return ERROR_TIMEOUT;
    sem->owner = me;
    sem->count = 1;
    return NO_ERROR;
}

APIRET DosReleaseMutexSem(HMTX hmtx) {
    std::shared_ptr<MutexSem> sem = findSem(hmtx);
    if (!sem) return ERROR_INVALID_HANDLE;
    std::lock_guard<std::mutex> g(sem->lock);
    if (sem->count == 0 || sem->owner != std::this_thread::get_id()) return ERROR_NOT_OWNER;
    if (--sem->count == 0) {
        sem->owner = std::thread::id();
        // One wake is enough since only one waiter can take it. A thread that requests at that
        // moment may get in first; the woken one then waits on.
        sem->freed.notify_one();
    }
    return NO_ERROR;
}

APIRET DosCloseMutexSem(HMTX hmtx) {
    SemTable& t = semTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.sems.find(hmtx);
    if (it == t.sems.end()) return ERROR_INVALID_HANDLE;
    {
        // Owned, or wanted by a thread that waits for it: closing would pull it from under them.
        std::lock_guard<std::mutex> s(it->second->lock);
        if (it->second->count > 0 || it->second->waiters > 0) return ERROR_SEM_BUSY;
    }
    // The semaphore's own lock is released by now: erasing may drop the last reference, and a
    // mutex must not be destroyed while locked.
    t.sems.erase(it);
    return NO_ERROR;
}

namespace {
std::atomic<LONG> versionMinorOverride{pm::kVersionMinorSystem};
}  // namespace

void pm::overrideVersionMinor(LONG value) { versionMinorOverride.store(value, std::memory_order_relaxed); }

APIRET DosQuerySysInfo(ULONG first, ULONG last, void* buf, ULONG cbBuf) {
    if (!buf || last < first) return ERROR_INVALID_PARAMETER;
    ULONG count = last - first + 1;
    if (cbBuf < count * 4) return ERROR_BUFFER_OVERFLOW;
    auto* out = static_cast<ULONG*>(buf);
    // Each index in the range must be known: 12 to 14 fails at 13, after the entry for 12 has been
    // stored.
    for (ULONG i = first; i <= last; ++i) {
        ULONG v = 0;
        switch (i) {
        case QSV_MS_COUNT: {
            timespec ts{};
            // This clock also counts time spent suspended, unlike CLOCK_MONOTONIC on Linux.
            clock_gettime(CLOCK_BOOTTIME, &ts);
            uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
            v = static_cast<ULONG>(ms & 0xFFFFFFFFu);
            break;
        }
        case QSV_VERSION_MINOR: {
            LONG o = versionMinorOverride.load(std::memory_order_relaxed);
            if (o == pm::kVersionMinorFails) return ERROR_INVALID_PARAMETER;
            // Zero is a valid override and is answered as 0; negative values other than
            // kVersionMinorFails give 45.
            v = o >= 0 ? static_cast<ULONG>(o) : 45;
            break;
        }
        case QSV_NUMPROCESSORS: {
            long n = sysconf(_SC_NPROCESSORS_ONLN);
            if (n < 1) return ERROR_INVALID_PARAMETER;
            v = static_cast<ULONG>(n);
            break;
        }
        default: return ERROR_INVALID_PARAMETER;
        }
        out[i - first] = v;
    }
    return NO_ERROR;
}
