/*
 * Starts programs directly with posix_spawn and tells whether they still run. WinStartApp resolves
 * the executable to a path, builds argv from a ready list or by splitting one text with
 * shlSplitParameters, and spawns the child with a fresh signal state. The process id serves as the
 * handle and is given to the reaper, whose set of unreaped children answers shlAppRunning.
 */
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pm/shl/shell_reaper.h"
#include "pm/shl/shl.h"

extern char** environ;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isExecutableFile(const std::string& path) {
    struct stat st{};
    // A directory can pass the X_OK test too, so the regular-file check is what keeps one out.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The file that will run: a name with a slash as it stands (made absolute, since the child
// changes its directory before it runs), a bare name along PATH. Empty when there is none.
std::string resolveExecutable(PCSZ name) {
    if (std::strchr(name, '/')) {
        // Existence is not checked on this branch; a wrong path shows up as a failed spawn.
        std::string path = name;
        if (path[0] != '/') {
            char cwd[4096];
            if (!getcwd(cwd, sizeof cwd)) return {};
            path = std::string(cwd) + "/" + path;
        }
        return path;
    }
    const char* env = std::getenv("PATH");
    std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH element would mean the current directory; it is not searched.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            if (isExecutableFile(candidate)) return candidate;
        }
        if (end == std::string::npos) break;
        // For "/usr/bin:/bin" the colon is at 8, so the next element starts at 9.
        start = end + 1;
    }
    return {};
}

}  // namespace

ULONG shlSplitParameters(PCSZ text, char* buffer, ULONG capacity, PCSZ* words, ULONG maxWords) {
    if (!text || !buffer || capacity == 0) return 0;
    ULONG count = 0;
    ULONG used = 0;
    const char* p = text;
    for (;;) {
        while (isBlank(*p)) ++p;
        if (!*p) break;
        ULONG start = used;
        bool quoted = false;
        bool fits = true;
        while (*p && (quoted || !isBlank(*p))) {
            // Quotes may open in mid-word: x"a b"y is the single word xa by, and "" alone is an
            // empty word. An unclosed quote runs to the end of the text.
            if (*p == '"') {
                quoted = !quoted;
            } else if (used + 1 < capacity) {
                buffer[used++] = *p;
            } else {
                fits = false;
            }
            ++p;
        }
        if (!fits) break;  // this word and every later one are dropped
        buffer[used++] = '\0';
        if (count < maxWords && words) words[count] = buffer + start;
        ++count;
    }
    // A result equal to maxWords can mean that further words were found but not stored.
    return count < maxWords ? count : maxWords;
}

HAPP WinStartApp(HWND /*notify*/, const PROGDETAILS* details, PCSZ parameters, PVOID /*reserved*/,
                 ULONG options) {
    if (!details || details->Length < sizeof(PROGDETAILS)) return 0;
    PCSZ exe = details->pszExecutable;
    if (!exe || !*exe) return 0;
    PCSZ dir = details->pszStartupDir;
    if (dir && std::strlen(dir) >= CCHMAXPATH) return 0;

    std::string file = resolveExecutable(exe);
    if (file.empty()) return 0;

    // Declared out here because argv points into it until the spawn is done.
    std::vector<char> words;
    std::vector<PCSZ> argv;
    // argv[0] is the name as the caller gave it, not the resolved path.
    argv.push_back(exe);
    if (details->apszArguments) {
        for (const PCSZ* a = details->apszArguments; *a; ++a) argv.push_back(*a);
    } else {
        PCSZ text = (options & SAF_INSTALLEDCMDLINE) ? details->pszParameters : parameters;
        if (text && *text) {
            size_t len = std::strlen(text);
            words.resize(len + 1);
            // Words need a blank between them, so len characters hold at most len / 2 + 1: "a b c"
            // has 5 and gives 3.
            std::vector<PCSZ> split(len / 2 + 1);
            ULONG n = shlSplitParameters(text, words.data(), static_cast<ULONG>(words.size()), split.data(),
                                         static_cast<ULONG>(split.size()));
            argv.insert(argv.end(), split.begin(), split.begin() + n);
        }
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (dir && *dir) posix_spawn_file_actions_addchdir_np(&actions, dir);
    // Nothing of ours beyond the three standard descriptors reaches the program.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Blocked and ignored signals survive an exec, so without these two sets the program would
    // inherit ours.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = posix_spawn(&pid, file.c_str(), &actions, &attr, const_cast<char* const*>(argv.data()), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return 0;
    // Registered before the handle is returned, so the caller can ask shlAppRunning at once.
    pm::reapWhenEnded(pid);
    return static_cast<HAPP>(pid);
}

BOOL shlAppRunning(HAPP app) { return app && pm::childRunning(static_cast<pid_t>(app)) ? TRUE : FALSE; }
