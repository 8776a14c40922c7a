/*
 * Finds the running executable and the user's settings folder, and tests or creates folders.
 * Failures come back as an empty string or false, without the errno reason. The executable lookup
 * goes through sysPath; the folder functions use paths as given.
 */
#include "pm/dos/module.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "pm/dos/sysroot.h"

namespace pm {

std::string queryExecutablePath() {
    std::string link = sysPath("/proc/self/exe");
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0) return {};
        // readlink cuts a long target silently and adds no terminator, so a completely filled
        // buffer counts as cut: a 256-byte target is read again with room for 512.
        if (static_cast<size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<size_t>(n));
            // The kernel marks an executable that was replaced while it runs (an upgrade).
            static const std::string deleted = " (deleted)";
            if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
                path.resize(path.size() - deleted.size());
            if (path.empty() || path[0] != '/') return {};
            return path;
        }
        if (buf.size() >= 65536) return {};
        buf.resize(buf.size() * 2);
    }
}

bool folderWritable(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Creating an entry in a folder takes search permission as well as write.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

std::string userConfigFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return std::string(pw->pw_dir) + "/.config";
    return {};
}

bool makeFolders(const std::string& path) {
    if (path.empty()) return false;
    // Starting at 1 skips a leading slash: "/a/b" makes "/a", then "/a/b".
    for (size_t pos = 1;; ++pos) {
        pos = path.find('/', pos);
        std::string part = path.substr(0, pos);
        // EEXIST is also reported for a plain file, so the final stat decides.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace pm
