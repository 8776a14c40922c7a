// Runs a piece of a test in a child process inside a network namespace of its own, where only
// the loopback interface exists: the test may then change the namespace's network settings,
// bind any port and use raw sockets without touching the host's network.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace netns {

inline bool writeFile(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Enters a new network namespace, through a new user namespace when we lack the privilege for
// the network namespace alone. Empty on success, else why not.
inline std::string enter() {
    if (unshare(CLONE_NEWNET) == 0) return {};
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return std::string("cannot create a network namespace: ") + std::strerror(errno);
    writeFile("/proc/self/setgroups", "deny");
    if (!writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return "cannot map our user into the new user namespace";
    return {};
}

inline std::string loopbackUp() {
    int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return "no socket for the interface request";
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    close(s);
    return ok ? std::string() : std::string("cannot bring the loopback interface up");
}

// A sysctl of the namespace, e.g. set("net/ipv4/ping_group_range", "0 0").
inline std::string set(const char* key, const std::string& value) {
    std::string path = std::string("/proc/sys/") + key;
    return writeFile(path.c_str(), value) ? std::string() : "cannot set " + std::string(key);
}

struct Result {
    bool skipped = false;
    std::string message;  // why it was skipped, or what failed; empty when the body passed
};

// Runs body in a forked child inside a fresh namespace. The body returns "" when everything it
// checked held, else a description of what did not; a body that returns a text starting with
// "SKIP:" asks for the test to be skipped.
inline Result run(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {false, "no pipe"};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) return {false, "no fork"};
    if (pid == 0) {
        close(fds[0]);
        std::string why = enter();
        std::string msg;
        if (!why.empty()) {
            msg = "SKIP:" + why;
        } else {
            msg = loopbackUp();
            if (!msg.empty()) msg = "SKIP:" + msg;
            else msg = body();
        }
        ssize_t unused = write(fds[1], msg.data(), msg.size());
        (void)unused;
        _exit(0);
    }
    close(fds[1]);
    std::string msg;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) msg.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return {false, "the namespace child crashed"};
    if (msg.rfind("SKIP:", 0) == 0) return {true, msg.substr(5)};
    return {false, msg};
}

}  // namespace netns

// Runs body in a namespace and reports its outcome as this test's.
#define RUN_IN_NETNS(body)                                                                    \
    do {                                                                                      \
        netns::Result r_ = netns::run(body);                                                  \
        if (r_.skipped) GTEST_SKIP() << "needs a private network namespace: " << r_.message; \
        EXPECT_EQ(r_.message, "");                                                            \
    } while (0)
