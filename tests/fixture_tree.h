// A small /proc and /sys tree in a temporary folder; pm::sysRoot() points at it while it lives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pm/dos/sysroot.h"

class FixtureTree {
public:
    FixtureTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-fixture-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) ? pattern : std::string();
        pm::setSysRoot(root_);
    }
    ~FixtureTree() {
        pm::setSysRoot("");
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    FixtureTree(const FixtureTree&) = delete;
    FixtureTree& operator=(const FixtureTree&) = delete;

    const std::string& root() const { return root_; }

    // Writes the file in place (same inode), as the kernel's files change under an open reader.
    void write(const std::string& path, const std::string& text) const {
        std::filesystem::path full = root_ + path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary | std::ios::trunc) << text;
    }
    void remove(const std::string& path) const {
        std::error_code ec;
        std::filesystem::remove_all(root_ + path, ec);
    }

private:
    std::string root_;
};
