// Shared by the program-start tests: a private directory for the record that the record_args
// helper writes, and readers for that record and for the state of a started process.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

struct SpawnRecord {
    std::string cwd;
    std::vector<std::string> args;  // args[0] is argv[0]
    std::vector<int> fds;
    std::string env;
};

// A fresh directory; the record_args helper is told through the environment where to write.
class RecordDir {
public:
    RecordDir() {
        char tmpl[] = "/tmp/tarvex-spawn-XXXXXX";
        dir_ = mkdtemp(tmpl);
        out_ = dir_ + "/record";
        setenv("RECORD_ARGS_OUT", out_.c_str(), 1);
    }
    ~RecordDir() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    RecordDir(const RecordDir&) = delete;
    RecordDir& operator=(const RecordDir&) = delete;
    const std::string& dir() const { return dir_; }
    const std::string& out() const { return out_; }

    // The record once the helper has written it; nothing after waiting ten seconds.
    std::optional<SpawnRecord> wait() const {
        for (int i = 0; i < 1000; ++i) {
            if (std::filesystem::exists(out_)) return read();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

private:
    SpawnRecord read() const {
        std::ifstream in(out_, std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SpawnRecord r;
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find('\0', start);
            if (end == std::string::npos) end = all.size();
            std::string field = all.substr(start, end - start);
            if (field.rfind("cwd=", 0) == 0) r.cwd = field.substr(4);
            else if (field.rfind("arg=", 0) == 0) r.args.push_back(field.substr(4));
            else if (field.rfind("fd=", 0) == 0) r.fds.push_back(std::stoi(field.substr(3)));
            else if (field.rfind("env=", 0) == 0) r.env = field.substr(4);
            start = end + 1;
        }
        return r;
    }
    std::string dir_;
    std::string out_;
};

// True once the process has ended and been reaped (it no longer exists, not even as a zombie);
// false if that has not happened within ten seconds.
inline bool processReaped(long pid) {
    std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(stat);
        if (!in) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline std::string recordArgsPath() { return RECORD_ARGS_PATH; }
