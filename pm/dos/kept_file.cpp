#include "pm/dos/kept_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "pm/dos/sysroot.h"

namespace pm {

long preadWhole(int fd, char* buf, size_t cap) {
    size_t total = 0;
    while (total < cap) {
        size_t want = cap - total;
        ssize_t n = ::pread(fd, buf + total, want, static_cast<off_t>(total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        total += static_cast<size_t>(n);
        // A short read is the end of a small attribute file: asking again would only cost a
        // second call.
        if (static_cast<size_t>(n) < want) break;
    }
    return static_cast<long>(total);
}

long preadToEnd(int fd, char* buf, size_t cap) {
    size_t total = 0;
    while (total < cap) {
        ssize_t n = ::pread(fd, buf + total, cap - total, static_cast<off_t>(total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return static_cast<long>(total);
}

KeptFile::~KeptFile() { close(); }

void KeptFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool KeptFile::open() {
    close();
    root_ = sysRoot();
    std::string full = root_ + path_;
    fd_ = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ >= 0;
}

long KeptFile::read(char* buf, size_t cap) {
    if (fd_ < 0 || root_ != sysRoot()) {
        if (!open()) return -1;
        return preadToEnd(fd_, buf, cap);
    }
    long n = preadToEnd(fd_, buf, cap);
    if (n >= 0) return n;
    // The descriptor went stale (file replaced or gone): try once with a fresh one.
    if (!open()) return -1;
    return preadToEnd(fd_, buf, cap);
}

}  // namespace pm
