// The metrics servers of the remote-source tests, on the loopback interface: Debian's real node
// exporter, started and stopped by the test, and a scripted server that answers each fetch with
// whatever the test asks for, hostile pages included.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves this declaration to the program; posix_spawn needs it to hand the test's
// environment to the exporter.
extern char** environ;

namespace metrics_test {

// A port on the loopback that nothing listens on as we look.
inline int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // sin_port is still 0 here, so the kernel picks a free port and getsockname reports which. If
    // either call fails, the result is 0.
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Tells whether something listens on the port by connecting and closing again, without sending a
// request.
inline bool accepts(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Asks done every 20 ms on the steady clock, so a change of the wall clock neither shortens nor
// stretches the limit.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Asked once more after the limit, so a condition met during the last sleep still counts.
    return done();
}

inline constexpr const char* kExporterPath = "/usr/bin/prometheus-node-exporter";

// The node exporter on 127.0.0.1, with the collectors of the meters only and the loopback device
// listed (Debian leaves it out by default).
class NodeExporter {
public:
    // Port 0 means pick a free one. Naming a port lets a second exporter take the place of one
    // that was stopped.
    explicit NodeExporter(int port = 0) : port_(port ? port : freePort()) {}
    ~NodeExporter() { stop(); }
    // A copy would hold the same process id, and both destructors would try to stop that one
    // process.
    NodeExporter(const NodeExporter&) = delete;
    NodeExporter& operator=(const NodeExporter&) = delete;

    bool start() { return startWith({}); }
    // Started with further arguments, such as a web configuration.
    bool startWith(const std::vector<std::string>& extra) {
        const std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(port_);
        std::vector<std::string> args = {kExporterPath,          listen,
                                         "--collector.disable-defaults", "--collector.cpu",
                                         "--collector.meminfo",  "--collector.time",
                                         "--collector.stat",     "--collector.netdev",
                                         "--collector.netclass", "--collector.netdev.device-exclude=^$",
                                         "--log.level=error"};
        args.insert(args.end(), extra.begin(), extra.end());
        // These pointers lead into the strings of args, so args must stay unchanged until the
        // spawn is done. The list ends with a null pointer, as posix_spawn requires.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawn(&pid_, kExporterPath, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // posix_spawn returns the error number itself, and pid_ is not defined after a failure; -1
        // keeps stop() from signalling a stray process.
        if (rc != 0) {
            pid_ = -1;
            return false;
        }
        // A successful spawn only means that the process exists; it is ready once its port
        // accepts. Asking exited() first keeps another program's listener on that port from
        // passing for an exporter that has ended.
        return waitFor([&] { return exited() ? false : accepts(port_); }, std::chrono::seconds(20));
    }
    void stop() {
        // kill() takes 0 and negative numbers as groups of processes, so only a real process id
        // may get past here.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        // Waiting without WNOHANG returns once the process is gone, so its port can be used for a
        // restart and no zombie is left.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    int port() const { return port_; }
    // Whether it has ended by itself (a port already taken, a bad configuration).
    bool exited() {
        int status = 0;
        // WNOHANG gives 0 while the process runs. Once it has been reaped the system may reuse its
        // number, so pid_ is forgotten at once.
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
        return pid_ <= 0;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/metrics"; }

private:
    int port_;
    pid_t pid_ = -1;
};

// What the scripted server does with a fetch: the reply's head and body, given whole, or sent
// on and on (endless; slowly when pauseMs is set) until the client goes or 10 s have passed.
struct Reply {
    // No Content-Length is given, so the client takes the closing of the connection as the end of
    // the body.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n";
    std::string body;
    bool endless = false;
    int pauseMs = 0;
};

// A single thread answers the connections one after another, while the test sets the reply and
// reads the requests from its own thread.
class ScriptedMetricsServer {
public:
    ScriptedMetricsServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 8);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, because serve() uses the listener at once; the members declared after
        // thread_ are already built when the constructor's body runs.
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedMetricsServer() {
        // The order matters: the flag ends the loops in the thread, join waits for that, and only
        // then is the listener closed, so the thread never polls a closed descriptor.
        stopping_ = true;
        thread_.join();
        ::close(listener_);
    }
    // Holds for the requests completed from now on, and stays until the next call; a reply already
    // being sent is not changed.
    void reply(Reply r) {
        std::lock_guard<std::mutex> hold(lock_);
        reply_ = std::move(r);
    }
    void page(const std::string& body) {
        Reply r;
        r.body = body;
        reply(r);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/metrics"; }
    // The requests as they arrived, head only.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> hold(lock_);
        return requests_;
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            // The 50 ms timeout brings the loop back to stopping_ even when no client comes.
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            answer(fd);
            ::close(fd);
        }
    }
    void answer(int fd) {
        std::string request;
        char buf[4096];
        // One limit of 10 s covers both reading the request and sending an endless reply.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The head may arrive in several pieces; the empty line marks its end. When the time runs
        // out first, what has arrived is recorded and answered all the same.
        while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < limit) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // A client that leaves before its head is complete is neither recorded nor answered.
            if (n <= 0) return;
            request.append(buf, static_cast<size_t>(n));
        }
        Reply r;
        {
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(request);
            // Copied so that the lock is free during the sending, which can take seconds; the test
            // can call reply() or requests() meanwhile.
            r = reply_;
        }
        if (!sendAll(fd, r.head)) return;
        if (!r.endless) {
            sendAll(fd, r.body);
            return;
        }
        // An empty chunk would make sendAll succeed without sending, and the loop would not notice
        // that the client had gone.
        const std::string chunk = r.body.empty() ? std::string(4096, 'x') : r.body;
        while (std::chrono::steady_clock::now() < limit && !stopping_) {
            if (!sendAll(fd, chunk)) return;
            if (r.pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.pauseMs));
        }
    }
    static bool sendAll(int fd, const std::string& s) {
        size_t at = 0;
        while (at < s.size()) {
            // send() may take only part of the data, so at moves on by what was taken.
            // MSG_NOSIGNAL turns a departed client into an error here instead of a SIGPIPE that
            // would end the test program.
            ssize_t n = ::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    // Guards reply_ and requests_, which the test's thread and the serving thread share.
    std::mutex lock_;
    Reply reply_;
    std::vector<std::string> requests_;
};

}  // namespace metrics_test
