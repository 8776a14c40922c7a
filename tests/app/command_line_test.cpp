// The command line as a user meets it: the real executable, its exit status and its two streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
        {{"--help"}, 0, "Usage: tarvex-monitor [--help | --version]\n", ""},
        {{"--version"}, 0, "Tarvex Monitor 2.04 (build 151)\n", "", true},
        {{"--version", "--bogus"}, 0, "Tarvex Monitor 2.04 (build 151)\n", "", true},  // the first one decides
        {{"--bogus"}, 2, "", "tarvex-monitor: unknown option '--bogus'\nUsage: tarvex-monitor"},
        {{"--bogus", "--help"}, 2, "", "tarvex-monitor: unknown option '--bogus'\n"},
        {{"-h"}, 2, "", "tarvex-monitor: unknown option '-h'\n"},
        {{"--help=all"}, 2, "", "tarvex-monitor: unknown option '--help=all'\n"},
        {{"profile.ini"}, 2, "", "tarvex-monitor: unknown option 'profile.ini'\n"},
        {{""}, 2, "", "tarvex-monitor: unknown option ''\n"},
    };
    for (const auto& c : cases) {
        std::string label = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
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
    for (const char* part : {"--version  show the version and exit", "beside the executable", "installed system-wide",
                             "$XDG_CONFIG_HOME/tarvex-monitor/", "~/.config/tarvex-monitor/", "tarvex-monitor.ini.bad"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    // This copy is in a folder it may write, so its profile lies beside it (the path as the
    // system resolves it, without links).
    std::string beside = std::filesystem::canonical(TARVEX_BINARY_DIR).string() + "/tarvex-monitor.ini";
    EXPECT_NE(r.out.find("This copy keeps its settings in " + beside + "\n"), std::string::npos) << r.out;
}

TEST(CommandLine, OutputThatCannotBeWrittenIsAFailure) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(runMonitor({"--version"}, "/dev/full").status, 1);
    EXPECT_EQ(runMonitor({"--help"}, "/dev/full").status, 1);
}

}  // namespace
