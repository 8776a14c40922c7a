// A POP3 server on the loopback interface that answers one connection from a script, over plain
// TCP or TLS, and records every line the client sent.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Pop3TestServer {
public:
    // The server's end of the connection.
    class Link {
    public:
        Link(Pop3TestServer& server, int fd, SSL* ssl) : server_(server), fd_(fd), ssl_(ssl) {}
        bool send(const std::string& text) {
            if (ssl_) return SSL_write(ssl_, text.data(), static_cast<int>(text.size())) == static_cast<int>(text.size());
            return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
        }
        // Reads one line (up to its line feed); false at the end of the stream or after 20 s.
        bool readLine(std::string& line) {
            line.clear();
            for (;;) {
                char c;
                if (!readByte(c)) {
                    if (!line.empty()) server_.record(line);
                    return false;
                }
                line += c;
                if (c == '\n') {
                    server_.record(line);
                    return true;
                }
            }
        }
        // Reads one line and answers it.
        bool answer(const std::string& reply) {
            std::string line;
            return readLine(line) && send(reply);
        }
        // Ends our sending direction; the client sees the end of the stream.
        void closeWrite() {
            if (ssl_) SSL_shutdown(ssl_);
            shutdown(fd_, SHUT_WR);
        }
        // Drops the connection with a reset; the client's next receive fails.
        void reset() {
            linger l{1, 0};
            setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            close(fd_);
            fd_ = -1;
        }
        bool open() const { return fd_ >= 0; }

    private:
        bool readByte(char& c) {
            if (fd_ < 0) return false;
            if (ssl_ && SSL_pending(ssl_) > 0) return SSL_read(ssl_, &c, 1) == 1;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20000) <= 0) return false;
            if (ssl_) return SSL_read(ssl_, &c, 1) == 1;
            return recv(fd_, &c, 1, 0) == 1;
        }
        Pop3TestServer& server_;
        int fd_;
        SSL* ssl_;
    };

    using Script = std::function<void(Link&)>;

    // Listens on 127.0.0.1 (port 0: any free port). With tls, the connection runs TLS.
    explicit Pop3TestServer(Script script, SSL_CTX* tls = nullptr, uint16_t port = 0) : script_(std::move(script)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(port);
        bound_ = bind(listener_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(listener_, 4) == 0;
        socklen_t len = sizeof sa;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        if (bound_) thread_ = std::thread([this, tls] { serve(tls); });
    }
    ~Pop3TestServer() {
        stop_ = true;
        finish();
        close(listener_);
    }
    Pop3TestServer(const Pop3TestServer&) = delete;
    Pop3TestServer& operator=(const Pop3TestServer&) = delete;

    bool bound() const { return bound_; }
    std::string port() const { return std::to_string(port_); }
    // Waits until the connection is over (the client closed it) and the server has stopped.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    // Every line the client sent, in order, including lines after the script ended.
    std::vector<std::string> lines() {
        std::lock_guard<std::mutex> g(lock_);
        return lines_;
    }
    int accepted() const { return accepted_; }
    bool handshakeFailed() const { return handshakeFailed_; }
    // True when a connection waits to be accepted (checked once the client call has returned).
    bool connectionPending() const {
        pollfd p{listener_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

private:
    void record(const std::string& line) {
        std::lock_guard<std::mutex> g(lock_);
        lines_.push_back(line);
    }
    void serve(SSL_CTX* tls) {
        // A client that gives up leaves our writes to a closed connection: no SIGPIPE for them.
        sigset_t pipeSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
        int fd = -1;
        for (int waited = 0; waited < 20000 && !stop_; waited += 50) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                break;
            }
        }
        if (fd < 0) return;
        ++accepted_;
        SSL* ssl = nullptr;
        if (tls) {
            ssl = SSL_new(tls);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) != 1) {
                handshakeFailed_ = true;
                SSL_free(ssl);
                close(fd);
                return;
            }
        }
        Link link(*this, fd, ssl);
        script_(link);
        // Whatever else the client sends is recorded until it closes the connection.
        std::string line;
        while (link.readLine(line)) {
        }
        if (ssl) SSL_free(ssl);
        if (link.open()) close(fd);
    }

    Script script_;
    int listener_ = -1;
    bool bound_ = false;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::atomic<bool> handshakeFailed_{false};
    std::mutex lock_;
    std::vector<std::string> lines_;
};
