#include "pm/tcpip/tcpip.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

uint64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

constexpr uint64_t kNoDeadline = UINT64_MAX;

// What a stream socket carries besides its descriptor: the time by which its exchange must be
// over, and its TLS session once one has been started.
struct StreamState {
    uint64_t deadline = kNoDeadline;
    SSL* ssl = nullptr;
};

// Never destroyed: a thread that ends while the process exits (a probing thread closing the
// socket it kept) may still close a socket after the static destructors have run.
std::mutex& streamsLock = *new std::mutex;
std::unordered_map<int, StreamState>& streams = *new std::unordered_map<int, StreamState>;

StreamState* findStream(int s) {
    std::lock_guard<std::mutex> g(streamsLock);
    auto it = streams.find(s);
    return it == streams.end() ? nullptr : &it->second;
}

// Milliseconds left before the deadline for poll(): -1 waits without end, 0 means it has passed.
int remainingMs(uint64_t deadline) {
    if (deadline == kNoDeadline) return -1;
    uint64_t now = nowMs();
    if (now >= deadline) return 0;
    uint64_t left = deadline - now;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Waits for the events on s until the deadline. true when they came.
bool waitFor(int s, short events, uint64_t deadline) {
    for (;;) {
        int left = remainingMs(deadline);
        if (left == 0) return false;
        pollfd p{s, events, 0};
        int rc = poll(&p, 1, left);
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return false;
    }
}

// OpenSSL writes to the socket with write(), which raises SIGPIPE on a connection the peer has
// closed. The signal is held back on this thread for the call and a pending one is taken away.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigset_t pipeSet;
        sigemptyset(&pipeSet);
        sigaddset(&pipeSet, SIGPIPE);
        sigpending(&pending_);
        wasPending_ = sigismember(&pending_, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet, &old_);
    }
    ~SigpipeGuard() {
        if (!wasPending_) {
            sigset_t pipeSet;
            sigemptyset(&pipeSet);
            sigaddset(&pipeSet, SIGPIPE);
            timespec zero{0, 0};
            while (sigtimedwait(&pipeSet, nullptr, &zero) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t old_{};
    sigset_t pending_{};
    bool wasPending_ = false;
};

// ---- TLS context ----------------------------------------------------------------------------

std::mutex tlsLock;
SSL_CTX* tlsContext = nullptr;
std::string tlsTrustFile;

// How one file or folder of the trust anchors looked when the context was built. Updating the
// system's store (update-ca-certificates) rewrites its bundle and the links in its folder, which
// changes the bundle's and the folder's modification times.
struct TrustSource {
    std::string path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const TrustSource& o) const {
        return path == o.path && exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};
std::vector<TrustSource> tlsSources;

// The places the context reads its trust anchors from: the file given to tcpipSetTrustFile, or
// the system's bundle and folders where OpenSSL looks for them (SSL_CERT_FILE and SSL_CERT_DIR
// move them), each as it is now.
std::vector<TrustSource> trustSources() {
    std::vector<std::string> paths;
    if (!tlsTrustFile.empty()) {
        paths.push_back(tlsTrustFile);
    } else {
        const char* file = std::getenv(X509_get_default_cert_file_env());
        paths.emplace_back(file ? file : X509_get_default_cert_file());
        const char* dirs = std::getenv(X509_get_default_cert_dir_env());
        std::string list = dirs ? dirs : X509_get_default_cert_dir();
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) paths.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    std::vector<TrustSource> sources;
    for (auto& p : paths) {
        TrustSource t;
        t.path = std::move(p);
        struct stat st {};
        if (::stat(t.path.c_str(), &st) == 0) {
            t.exists = true;
            t.device = st.st_dev;
            t.inode = st.st_ino;
            t.size = st.st_size;
            t.modified = st.st_mtim;
        }
        sources.push_back(std::move(t));
    }
    return sources;
}

// The shared client context; built on first use, and again whenever its trust anchors changed
// since, so a removed authority fails the next check and an added one is trusted at it.
SSL_CTX* acquireTlsContext() {
    std::lock_guard<std::mutex> g(tlsLock);
    std::vector<TrustSource> sources = trustSources();
    if (tlsContext && sources == tlsSources) {
        SSL_CTX_up_ref(tlsContext);
        return tlsContext;
    }
    if (tlsContext) SSL_CTX_free(tlsContext);  // sessions still running keep their own reference
    tlsContext = nullptr;
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return nullptr;
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    int ok = tlsTrustFile.empty() ? SSL_CTX_set_default_verify_paths(ctx)
                                  : SSL_CTX_load_verify_locations(ctx, tlsTrustFile.c_str(), nullptr);
    if (ok != 1) {
        SSL_CTX_free(ctx);
        return nullptr;
    }
    tlsContext = ctx;
    tlsSources = std::move(sources);
    SSL_CTX_up_ref(ctx);
    return ctx;
}

// Runs one TLS step until it completes, fails or the deadline passes. Returns the step's result
// (> 0 done, 0 for a read: end of stream) or -1.
template <typename Step>
int runTls(int s, SSL* ssl, uint64_t deadline, Step step) {
    for (;;) {
        ERR_clear_error();
        int rc = step();
        if (rc > 0) return rc;
        switch (SSL_get_error(ssl, rc)) {
        case SSL_ERROR_WANT_READ:
            if (!waitFor(s, POLLIN, deadline)) return -1;
            break;
        case SSL_ERROR_WANT_WRITE:
            if (!waitFor(s, POLLOUT, deadline)) return -1;
            break;
        case SSL_ERROR_ZERO_RETURN: return 0;
        default: return -1;
        }
    }
}

bool isDottedAddress(PCSZ host) {
    in_addr a{};
    return inet_pton(AF_INET, host, &a) == 1;
}

}  // namespace

ULONG tcpipDottedAddress(PCSZ text) {
    if (!text) return TCPIP_INADDR_NONE;
    return static_cast<ULONG>(inet_addr(text));
}

BOOL tcpipLookupHost(PCSZ name, ULONG* address) {
    if (!name || !address) return FALSE;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &result) != 0 || !result) return FALSE;
    BOOL found = FALSE;
    for (addrinfo* ai = result; ai; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET && ai->ai_addr) {
            *address = reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr.s_addr;
            found = TRUE;
            break;
        }
    }
    freeaddrinfo(result);
    return found;
}

USHORT tcpipHostToNetShort(USHORT value) { return htons(value); }

// ---- stream sockets ---------------------------------------------------------------------------

LONG tcpipStreamSocket() {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return -1;
    std::lock_guard<std::mutex> g(streamsLock);
    streams[s] = StreamState{};
    return s;
}

LONG tcpipConnect(LONG s, const TCPIPADDR* to, ULONG budgetMs) {
    StreamState* st = findStream(s);
    if (!st || !to) return -1;
    st->deadline = nowMs() + budgetMs;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = to->port;
    sa.sin_addr.s_addr = to->address;
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return 0;
    if (errno != EINPROGRESS && errno != EINTR) return -1;
    if (!waitFor(s, POLLOUT, st->deadline)) return -1;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return -1;
    return 0;
}

LONG tcpipStartTls(LONG s, PCSZ host) {
    StreamState* st = findStream(s);
    if (!st || st->ssl || !host) return -1;
    SSL_CTX* ctx = acquireTlsContext();
    if (!ctx) return -1;
    SSL* ssl = SSL_new(ctx);
    SSL_CTX_free(ctx);  // the session holds its own reference
    if (!ssl) return -1;
    bool ok = SSL_set_fd(ssl, s) == 1;
    if (ok) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        if (isDottedAddress(host)) {
            ok = X509_VERIFY_PARAM_set1_ip_asc(param, host) == 1;
        } else {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            ok = X509_VERIFY_PARAM_set1_host(param, host, 0) == 1 &&
                 SSL_set_tlsext_host_name(ssl, host) == 1;
        }
    }
    if (ok) {
        SigpipeGuard guard;
        ok = runTls(s, ssl, st->deadline, [&] { return SSL_connect(ssl); }) > 0 &&
             SSL_get_verify_result(ssl) == X509_V_OK;
    }
    if (!ok) {
        SSL_free(ssl);
        return -1;
    }
    st->ssl = ssl;
    return 0;
}

LONG tcpipSend(LONG s, const void* data, ULONG length) {
    StreamState* st = findStream(s);
    if (!st || (!data && length)) return -1;
    const char* p = static_cast<const char*>(data);
    ULONG sent = 0;
    while (sent < length) {
        if (st->ssl) {
            SigpipeGuard guard;
            int n = runTls(s, st->ssl, st->deadline,
                           [&] { return SSL_write(st->ssl, p + sent, static_cast<int>(length - sent)); });
            if (n <= 0) return -1;
            sent += static_cast<ULONG>(n);
            continue;
        }
        if (remainingMs(st->deadline) == 0) return -1;
        ssize_t n = send(s, p + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<ULONG>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(s, POLLOUT, st->deadline)) return -1;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return -1;
        }
    }
    return static_cast<LONG>(sent);
}

LONG tcpipReceive(LONG s, void* data, ULONG length) {
    StreamState* st = findStream(s);
    if (!st || !data) return -1;
    if (length == 0) return 0;
    if (st->ssl) {
        return runTls(s, st->ssl, st->deadline,
                      [&] { return SSL_read(st->ssl, data, static_cast<int>(length)); });
    }
    for (;;) {
        if (remainingMs(st->deadline) == 0) return -1;
        ssize_t n = recv(s, data, length, 0);
        if (n >= 0) return static_cast<LONG>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(s, POLLIN, st->deadline)) return -1;
        } else if (errno != EINTR) {
            return -1;
        }
    }
}

namespace {
// One look at what has arrived (peek) or one take of it, as much as fits: the count, 0 at the end
// of the stream, -1 on failure or at the deadline.
LONG receiveStep(int s, StreamState* st, char* data, ULONG length, bool peek) {
    if (st->ssl) {
        return runTls(s, st->ssl, st->deadline, [&] {
            return peek ? SSL_peek(st->ssl, data, static_cast<int>(length))
                        : SSL_read(st->ssl, data, static_cast<int>(length));
        });
    }
    for (;;) {
        if (remainingMs(st->deadline) == 0) return -1;
        ssize_t n = recv(s, data, length, peek ? MSG_PEEK : 0);
        if (n >= 0) return static_cast<LONG>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(s, POLLIN, st->deadline)) return -1;
        } else if (errno != EINTR) {
            return -1;
        }
    }
}
}  // namespace

LONG tcpipReceiveLine(LONG s, void* data, ULONG length) {
    StreamState* st = findStream(s);
    if (!st || !data) return -1;
    auto* out = static_cast<char*>(data);
    ULONG got = 0;
    while (got < length) {
        // What has arrived is looked at, and taken up to its line feed only: the rest stays
        // queued for the next read.
        LONG n = receiveStep(static_cast<int>(s), st, out + got, length - got, true);
        if (n < 0) return -1;
        if (n == 0) break;
        const void* lf = std::memchr(out + got, '\n', static_cast<size_t>(n));
        ULONG take = lf ? static_cast<ULONG>(static_cast<const char*>(lf) - (out + got)) + 1 : static_cast<ULONG>(n);
        if (receiveStep(static_cast<int>(s), st, out + got, take, false) != static_cast<LONG>(take)) return -1;
        got += take;
        if (lf) break;
    }
    return static_cast<LONG>(got);
}

LONG tcpipSetBudget(LONG s, ULONG budgetMs) {
    StreamState* st = findStream(s);
    if (!st) return -1;
    st->deadline = nowMs() + budgetMs;
    return 0;
}

LONG tcpipShutdown(LONG s) {
    StreamState* st = findStream(s);
    if (st && st->ssl) {
        SigpipeGuard guard;
        SSL_shutdown(st->ssl);  // one attempt at the close notification; no answer is awaited
    }
    return shutdown(s, SHUT_RDWR) == 0 ? 0 : -1;
}

LONG tcpipClose(LONG s) {
    SSL* ssl = nullptr;
    {
        std::lock_guard<std::mutex> g(streamsLock);
        auto it = streams.find(s);
        if (it != streams.end()) {
            ssl = it->second.ssl;
            streams.erase(it);
        }
    }
    if (ssl) SSL_free(ssl);
    return close(s) == 0 ? 0 : -1;
}

void tcpipSetTrustFile(PCSZ pemFile) {
    std::lock_guard<std::mutex> g(tlsLock);
    tlsTrustFile = pemFile ? pemFile : "";
    if (tlsContext) SSL_CTX_free(tlsContext);
    tlsContext = nullptr;
}

// ---- ICMP echo ---------------------------------------------------------------------------------

namespace {
bool isPingSocket(int s) {
    int type = 0;
    socklen_t len = sizeof type;
    return getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_DGRAM;
}

// The Internet checksum of the bytes, in the byte order in which they were summed.
uint16_t internetChecksum(const unsigned char* p, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2) {
        uint16_t w;
        std::memcpy(&w, p + i, 2);
        sum += w;
    }
    if (n & 1) {
        unsigned char last[2] = {p[n - 1], 0};
        uint16_t w;
        std::memcpy(&w, last, 2);
        sum += w;
    }
    sum = (sum >> 16) + (sum & 0xFFFFu);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum & 0xFFFFu);
}

// Reads one error that the stack queued for a ping socket and writes it out as the ICMP error
// message it stands for. Returns the length written, 0 when no ICMP error was queued, -1 on failure.
LONG receiveQueuedIcmpError(int s, unsigned char* out, ULONG capacity, ULONG* from) {
    unsigned char quoted[64];
    sockaddr_in dest{};
    char control[512];
    iovec iov{quoted, sizeof quoted};
    msghdr msg{};
    msg.msg_name = &dest;
    msg.msg_namelen = sizeof dest;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(s, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
        sock_extended_err ee;
        std::memcpy(&ee, CMSG_DATA(c), sizeof ee);
        if (ee.ee_origin != SO_EE_ORIGIN_ICMP) continue;
        sockaddr_in offender{};
        std::memcpy(&offender, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))),
                    sizeof offender);
        unsigned char m[36] = {};
        m[0] = ee.ee_type;
        m[1] = ee.ee_code;
        size_t q = static_cast<size_t>(n) < 8 ? static_cast<size_t>(n) : 8;
        // The quoted IPv4 header of our request: 20 bytes, protocol ICMP, to the probed address.
        unsigned char* ip = m + 8;
        ip[0] = 0x45;
        ip[3] = static_cast<unsigned char>(20 + q);
        ip[8] = 64;
        ip[9] = IPPROTO_ICMP;
        std::memcpy(ip + 16, &dest.sin_addr.s_addr, 4);
        std::memcpy(m + 28, quoted, q);
        ULONG len = static_cast<ULONG>(28 + q);
        uint16_t sum = internetChecksum(m, len);
        std::memcpy(m + 2, &sum, 2);
        if (len > capacity) len = capacity;
        std::memcpy(out, m, len);
        if (from) *from = offender.sin_addr.s_addr;
        return static_cast<LONG>(len);
    }
    return 0;
}
}  // namespace

namespace {
// Set at the first refusal of a ping socket (the process's group lies outside the stack's
// ping_group_range): from then on an echo socket is a raw one straight away.
std::atomic<bool> pingSocketRefused{false};
}  // namespace

LONG tcpipEchoSocket(const BYTE identifier[2]) {
    int s = -1;
    if (!pingSocketRefused.load(std::memory_order_relaxed)) {
        s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (s < 0 && (errno == EACCES || errno == EPERM)) pingSocketRefused.store(true, std::memory_order_relaxed);
    }
    if (s >= 0) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        if (identifier) std::memcpy(&sa.sin_port, identifier, 2);
        // A taken identifier leaves the socket unbound; the stack then picks one on the first send.
        bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        int on = 1;
        setsockopt(s, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
        return s;
    }
    s = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    return s >= 0 ? s : -1;
}

BOOL tcpipEchoIdentifier(LONG s, BYTE identifier[2]) {
    if (!identifier || !isPingSocket(s)) return FALSE;
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return FALSE;
    std::memcpy(identifier, &sa.sin_port, 2);
    return TRUE;
}

LONG tcpipSendTo(LONG s, const void* data, ULONG length, const TCPIPADDR* to) {
    if (!to || (!data && length)) return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = to->port;
    sa.sin_addr.s_addr = to->address;
    ssize_t n;
    do {
        n = sendto(s, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<LONG>(n);
}

LONG tcpipWaitReadable(LONG s, ULONG timeoutMs) {
    uint64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        uint64_t now = nowMs();
        int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
        pollfd p{s, POLLIN, 0};
        int rc = poll(&p, 1, left);
        if (rc > 0) return 1;
        if (rc == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

LONG tcpipReceiveIcmp(LONG s, void* buffer, ULONG capacity, ULONG* from) {
    if (!buffer) return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    bool ping = isPingSocket(s);
    if (ping) {
        LONG e = receiveQueuedIcmpError(s, out, capacity, from);
        if (e != 0) return e;
    }
    unsigned char packet[2048];
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    ssize_t n;
    do {
        n = recvfrom(s, packet, sizeof packet, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
    size_t offset = 0;
    if (!ping) {
        // A raw socket delivers the IP header too.
        if (n < 20) return 0;
        offset = static_cast<size_t>(packet[0] & 0x0F) * 4;
        if (offset < 20 || offset > static_cast<size_t>(n)) return 0;
    }
    size_t icmpLength = static_cast<size_t>(n) - offset;
    if (icmpLength > capacity) icmpLength = capacity;
    std::memcpy(out, packet + offset, icmpLength);
    if (from) *from = sa.sin_addr.s_addr;
    return static_cast<LONG>(icmpLength);
}
