/*
 * Takes an flock on a file and keeps the descriptor open for the life of the process, since
 * closing it would release the lock. A map of held paths, guarded by heldMutex during the whole
 * attempt, answers repeat requests before flock is tried.
 */
#include "pm/dos/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace pm {

namespace {

std::mutex heldMutex;
// The descriptors of the locks this process holds, by path; never closed.
std::map<std::string, int>& heldLocks() {
    static auto* held = new std::map<std::string, int>;
    return *held;
}

pid_t readHolder(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    long v = std::strtol(buf, &end, 10);
    // The digits must end at a newline or the end of the text: "4321" gives 4321, "43x" gives 0,
    // meaning unknown.
    return v > 0 && (*end == '\n' || *end == '\0') ? static_cast<pid_t>(v) : 0;
}

}  // namespace

ProcessLock lockForProcess(const std::string& lockPath) {
    ProcessLock r;
    std::lock_guard<std::mutex> guard(heldMutex);
    // A second open of the same file would conflict with this process's own flock, so the map is
    // asked first.
    if (heldLocks().count(lockPath)) {
        r.outcome = ProcessLock::Outcome::taken;
        r.holder = ::getpid();
        return r;
    }
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int e = errno;
        if (e == EWOULDBLOCK) {
            r.outcome = ProcessLock::Outcome::heldElsewhere;
            r.holder = readHolder(fd);
        } else {
            r.error = e;
        }
        ::close(fd);
        return r;
    }
    std::string pid = std::to_string(::getpid()) + "\n";
    // Truncate only once the lock is held, or a refused process would erase the holder's id.
    if (::ftruncate(fd, 0) == 0) {
        ssize_t n = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)n;  // the id is for the message of a refused copy; the lock holds without it
    }
    heldLocks()[lockPath] = fd;
    r.outcome = ProcessLock::Outcome::taken;
    r.holder = ::getpid();
    return r;
}

}  // namespace pm
