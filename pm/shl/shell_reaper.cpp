// One thread reaps every program WinStartApp started: it sleeps in one poll on a descriptor for
// each running child (pidfd), which becomes readable when the child ends, and on a wakeup for
// children started since. A child that gets no descriptor (a kernel without pidfds) is looked at
// once a second instead.
#include "pm/shl/shell_reaper.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

namespace pm {
namespace {

struct Reaper {
    std::mutex lock;
    std::unordered_set<pid_t> running;  // started and not yet reaped
    std::vector<pid_t> arrived;         // started since the thread last looked
    int wake = -1;
    bool threadRuns = false;
};

Reaper& reaper() {
    // Never destroyed: the thread runs until the process ends.
    static Reaper& r = *new Reaper;
    return r;
}

int pidDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

struct Child {
    pid_t pid;
    int fd;
};

// Reaps what has ended of children; true for those gone.
bool reaped(const Child& c) {
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(c.pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    return r == c.pid || (r < 0 && errno == ECHILD);
}

void reaperLoop() {
    pthread_setname_np(pthread_self(), "reaper");
    Reaper& r = reaper();
    std::vector<Child> children;
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign(1, pollfd{r.wake, POLLIN, 0});
        bool undescribed = false;
        for (const Child& c : children) {
            if (c.fd >= 0)
                fds.push_back(pollfd{c.fd, POLLIN, 0});
            else
                undescribed = true;
        }
        if (::poll(fds.data(), fds.size(), undescribed ? 1000 : -1) < 0 && errno != EINTR) undescribed = true;
        if (fds[0].revents & POLLIN) {
            uint64_t n;
            ssize_t got = ::read(r.wake, &n, sizeof n);
            (void)got;
        }
        {
            std::lock_guard<std::mutex> g(r.lock);
            for (pid_t pid : r.arrived) children.push_back(Child{pid, pidDescriptor(pid)});
            r.arrived.clear();
        }
        std::vector<pid_t> gone;
        for (size_t i = 0; i < children.size();) {
            if (reaped(children[i])) {
                if (children[i].fd >= 0) ::close(children[i].fd);
                gone.push_back(children[i].pid);
                children[i] = children.back();
                children.pop_back();
            } else {
                ++i;
            }
        }
        if (!gone.empty()) {
            std::lock_guard<std::mutex> g(r.lock);
            for (pid_t pid : gone) r.running.erase(pid);
        }
    }
}

}  // namespace

void reapWhenEnded(pid_t pid) {
    Reaper& r = reaper();
    std::lock_guard<std::mutex> g(r.lock);
    r.running.insert(pid);
    if (!r.threadRuns) {
        if (r.wake < 0) r.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (r.wake >= 0) {
            try {
                std::thread(reaperLoop).detach();
                r.threadRuns = true;
                // The children swept below until now are the thread's from here on.
                r.arrived.assign(r.running.begin(), r.running.end());
            } catch (const std::system_error&) {
            }
        }
        if (!r.threadRuns) {
            // No thread to be had: what has ended is reaped at each start until there is one.
            for (auto it = r.running.begin(); it != r.running.end();)
                it = reaped(Child{*it, -1}) ? r.running.erase(it) : std::next(it);
            return;
        }
    } else {
        r.arrived.push_back(pid);
    }
    uint64_t one = 1;
    ssize_t put = ::write(r.wake, &one, sizeof one);
    (void)put;
}

bool childRunning(pid_t pid) {
    Reaper& r = reaper();
    std::lock_guard<std::mutex> g(r.lock);
    return r.running.count(pid) != 0;
}

}  // namespace pm
