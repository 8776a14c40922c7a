/*
 * Starts detached threads, sleeps, hands out recursive mutexes and answers system queries on top
 * of pthreads, the C++ library and Linux clocks. A mutex handle is the address of a heap object,
 * so callers create it, pair each successful request with a release on the same thread, and close
 * it last. Thread numbers and the version override are shared by all threads and are therefore
 * atomic.
 */
#include "pm/dos.h"

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
// Carries both values through the single pointer pthread_create passes on. It lives on the heap
// because DosCreateThread may return before the new thread reads it.
struct ThreadStart {
    PFNTHREAD proc;
    ULONG param;
};

void* threadTrampoline(void* arg) {
    ThreadStart start = *static_cast<ThreadStart*>(arg);
    // The new thread owns the block and frees it before proc runs, so a proc that never returns
    // holds no memory here.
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
    size_t size = stack < kMinimumStack ? kMinimumStack : stack;
    pthread_attr_setstacksize(&attr, size);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* start = new ThreadStart{proc, param};
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, threadTrampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread started, so ownership never moved and the block is freed here.
        delete start;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    static std::atomic<TID> nextTid{2};
    // Numbers count up from 2 and are not pthread ids. proc may already be running when *tid is
    // written.
    if (tid) *tid = nextTid++;
    return NO_ERROR;
}

APIRET DosSleep(ULONG ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return NO_ERROR;
}

APIRET DosCreateMutexSem(PCSZ /*name*/, HMTX* hmtx, ULONG /*attr*/, BOOL initialState) {
    if (!hmtx) return ERROR_INVALID_PARAMETER;
    // Recursive, so the owning thread can request it again without blocking itself; it becomes
    // free after as many releases.
    auto* m = new std::recursive_timed_mutex;
    if (initialState) m->lock();
    *hmtx = reinterpret_cast<HMTX>(m);
    return NO_ERROR;
}

APIRET DosRequestMutexSem(HMTX hmtx, ULONG timeoutMs) {
    auto* m = reinterpret_cast<std::recursive_timed_mutex*>(hmtx);
    if (!m) return ERROR_INVALID_HANDLE;
    if (timeoutMs == SEM_INDEFINITE_WAIT) {
        m->lock();
        return NO_ERROR;
    }
    // A timeout of 0 makes one attempt without waiting.
    return m->try_lock_for(std::chrono::milliseconds(timeoutMs)) ? NO_ERROR : ERROR_TIMEOUT;
}

APIRET DosReleaseMutexSem(HMTX hmtx) {
    auto* m = reinterpret_cast<std::recursive_timed_mutex*>(hmtx);
    if (!m) return ERROR_INVALID_HANDLE;
    m->unlock();
    return NO_ERROR;
}

APIRET DosCloseMutexSem(HMTX hmtx) {
    auto* m = reinterpret_cast<std::recursive_timed_mutex*>(hmtx);
    if (!m) return ERROR_INVALID_HANDLE;
    delete m;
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
    // Values are stored as the loop goes, so when a later index fails, the earlier entries are
    // already written.
    for (ULONG i = first; i <= last; ++i) {
        ULONG v = 0;
        switch (i) {
        case QSV_MS_COUNT: {
            timespec ts{};
            clock_gettime(CLOCK_BOOTTIME, &ts);
            uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
            // Keeps the low 32 bits, so the count wraps after 2^32 ms, about 49.7 days.
            v = static_cast<ULONG>(ms & 0xFFFFFFFFu);
            break;
        }
        case QSV_VERSION_MINOR: {
            LONG o = versionMinorOverride.load(std::memory_order_relaxed);
            if (o == pm::kVersionMinorFails) return ERROR_INVALID_PARAMETER;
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
