// The command line as a user meets it: the real executable, its exit status and its two streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <vector>

extern char** environ;

namespace {

const std::string kExe = TARVEX_BINARY_DIR "/tarvex-monitor";

struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the monitor with args and without a display, so a start of the window would fail
// loudly instead of showing; stdout goes to stdoutPath when one is given.
Outcome runMonitor(const std::vector<std::string>& args, const char* stdoutPath = nullptr) {
    Outcome r;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return r;
    std::vector<std::string> argStore{kExe};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("DISPLAY=", 0) != 0) envStore.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdoutPath)
        posix_spawn_file_actions_addopen(&fa, 1, stdoutPath, O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    pid_t pid = 0;
    bool started = posix_spawn(&pid, kExe.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&fa);
    close(outPipe[1]);
    close(errPipe[1]);
    // Read both streams together, so neither can fill up and stall the program.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (started && open > 0 && poll(fds, 2, 10000) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int st = 0;
    if (started && waitpid(pid, &st, 0) == pid) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(CommandLine, HelpVersionAndRefusedArgumentsGiveTheirStatusOnTheirStream) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* outStart;  // what stdout begins with; "" for nothing at all
        const char* errStart;
        bool wholeOut = false;  // outStart is all of stdout
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: tarvex-monitor [--profile FILE] [--help | --version]\n", ""},
        {{"-h"}, 0, "Usage: tarvex-monitor [--profile FILE] [--help | --version]\n", ""},
        {{"--profile", "x.ini", "--version"}, 0, "Tarvex Monitor 2.04 (build 151)\n", "", true},
        {{"--profile"}, 2, "", "tarvex-monitor: option '--profile' needs a file name\nUsage: tarvex-monitor"},
        {{"--profile="}, 2, "", "tarvex-monitor: option '--profile' needs a file name\n"},
        {{"--profile", ""}, 2, "", "tarvex-monitor: option '--profile' needs a file name\n"},
        {{"--version"}, 0, "Tarvex Monitor 2.04 (build 151)\n", "", true},
        {{"--version", "--bogus"}, 0, "Tarvex Monitor 2.04 (build 151)\n", "", true},  // the first one decides
        {{"--bogus"}, 2, "", "tarvex-monitor: unknown option '--bogus'\nUsage: tarvex-monitor"},
        {{"--bogus", "--help"}, 2, "", "tarvex-monitor: unknown option '--bogus'\n"},
        {{"-x"}, 2, "", "tarvex-monitor: unknown option '-x'\n"},
        {{"--help=all"}, 2, "", "tarvex-monitor: unknown option '--help=all'\n"},
        {{"profile.ini"}, 2, "", "tarvex-monitor: unknown option 'profile.ini'\n"},
        {{""}, 2, "", "tarvex-monitor: unknown option ''\n"},
    };
    for (const auto& c : cases) {
        std::string label;
        for (const auto& a : c.args) label += a + " ";
        Outcome r = runMonitor(c.args);
        EXPECT_EQ(r.status, c.status) << label << "\nstderr: " << r.err;
        if (c.wholeOut || !*c.outStart) EXPECT_EQ(r.out, c.outStart) << label;
        else EXPECT_TRUE(startsWith(r.out, c.outStart)) << label << "\nstdout: " << r.out;
        if (*c.errStart) EXPECT_TRUE(startsWith(r.err, c.errStart)) << label << "\nstderr: " << r.err;
        else EXPECT_EQ(r.err, "") << label;
    }
}

TEST(CommandLine, HelpSaysWhereTheSettingsAreKept) {
    Outcome r = runMonitor({"--help"});
    ASSERT_EQ(r.status, 0);
    for (const char* part : {"--version       show the version and exit", "beside the executable", "installed system-wide",
                             "$XDG_CONFIG_HOME/tarvex-monitor/", "~/.config/tarvex-monitor/", "tarvex-monitor.ini.bad"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    // This copy is in a folder it may write, so its profile lies beside it (the path as the
    // system resolves it, without links).
    std::string beside = std::filesystem::canonical(TARVEX_BINARY_DIR).string() + "/tarvex-monitor.ini";
    EXPECT_NE(r.out.find("This copy keeps its settings in " + beside + "\n"), std::string::npos) << r.out;
}

TEST(CommandLine, AProfileGivenOnTheLineIsTheOneUsed) {
    // Relative to the folder the monitor starts in, as a shell user means it; the last one given
    // counts.
    std::string here = std::filesystem::current_path().string();
    for (const auto& [args, path] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--profile", "work/a.ini", "--help"}, here + "/work/a.ini"},
             {{"--profile=/tmp/b.ini", "-h"}, "/tmp/b.ini"},
             {{"--profile", "/tmp/b.ini", "--profile", "../c.ini", "--help"},
              std::filesystem::path(here).parent_path().string() + "/c.ini"}}) {
        Outcome r = runMonitor(args);
        EXPECT_EQ(r.status, 0) << args[0] << "\n" << r.err;
        EXPECT_NE(r.out.find("This copy keeps its settings in " + path + "\n"), std::string::npos) << r.out;
    }
    Outcome r = runMonitor({"--help"});
    for (const char* part : {"--profile FILE  keep the settings in FILE", "is refused", "-h, --help"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

TEST(CommandLine, AProfileInUseRefusesTheStartBeforeAnyWindow) {
    // The lock held by another process, with a process id in the file: the start is refused
    // with that id, before the missing display could matter.
    auto dir = std::filesystem::temp_directory_path() / ("tarvex-lock-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string profile = (dir / "p.ini").string();
    { std::ofstream(profile + ".lock") << "4242\n"; }
    std::string lock = profile + ".lock";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        int fd = open(lock.c_str(), O_RDWR);
        char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');
    Outcome r = runMonitor({"--profile", profile});
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "tarvex-monitor: another monitor (process 4242) already keeps its settings in " + profile +
                         "; start this one with --profile and a file of its own\n");
    // Free again: the start goes on to the display, which is missing here.
    r = runMonitor({"--profile", profile});
    EXPECT_NE(r.status, 1);
    EXPECT_NE(r.err.find("cannot open the X display"), std::string::npos) << r.err;
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, OutputThatCannotBeWrittenIsAFailure) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(runMonitor({"--version"}, "/dev/full").status, 1);
    EXPECT_EQ(runMonitor({"--help"}, "/dev/full").status, 1);
}

}  // namespace
