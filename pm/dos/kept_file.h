// A system file (under pm::sysRoot()) that stays open and is re-read from offset 0 on every use,
// so a sampler pass costs one read call rather than open, read and close. Not thread-safe: each
// owner guards its own instance.
#pragma once

#include <cstddef>
#include <string>

namespace pm {

class KeptFile {
public:
    // path starts with '/' and is taken below sysRoot(); the pointer must outlive the object.
    explicit KeptFile(const char* path) : path_(path) {}
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;
    ~KeptFile();

    // Reads up to cap bytes from offset 0 to the end of the file into buf; returns the byte count,
    // or -1 when the file cannot be opened or read. Reopens the file when the root changed or a read failed.
    long read(char* buf, size_t cap);
    void close();

private:
    bool open();
    const char* path_;
    std::string root_;  // the root the descriptor was opened under
    int fd_ = -1;
};

// Reads up to cap bytes from offset 0 of an open descriptor; stops at the first short read. For
// small attribute files, which the kernel hands out whole.
long preadWhole(int fd, char* buf, size_t cap);
// Reads up to cap bytes from offset 0 until the end of the file (a read that returns nothing).
// For /proc files made of many records: the kernel hands those out about a page per read.
long preadToEnd(int fd, char* buf, size_t cap);

}  // namespace pm
