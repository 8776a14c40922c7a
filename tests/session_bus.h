// A private session bus in a temporary folder, with no service it would start by itself, and
// Debian's dunst as the real notification service on it (on the display the tests run on).
// DBUS_SESSION_BUS_ADDRESS points at the bus while it lives.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-bus-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        dir_ = pattern;
        address_ = "unix:path=" + dir_ + "/bus";
        // Anyone on the bus may talk to and watch anyone; no service directories.
        std::ofstream(dir_ + "/bus.conf") << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                             "<busconfig><type>session</type><listen>"
                                          << address_
                                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                             "<allow own=\"*\"/></policy></busconfig>\n";
        daemon_ = spawn({"dbus-daemon", "--nofork", "--config-file=" + dir_ + "/bus.conf"});
        for (int i = 0; i < 200 && !std::filesystem::exists(dir_ + "/bus"); ++i) pauseMs(25);
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateSessionBus() {
        stopService();
        stop(monitor_);
        stop(daemon_);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool running() const { return daemon_ > 0 && std::filesystem::exists(dir_ + "/bus"); }
    const std::string& address() const { return address_; }

    // Starts dunst and waits until it answers on the bus.
    bool startService() {
        std::ofstream(dir_ + "/dunstrc") << "[global]\n    notification_limit = 0\n";
        service_ = spawn({"dunst", "-config", dir_ + "/dunstrc"});
        for (int i = 0; i < 200; ++i) {
            if (displayed() >= 0) return true;
            pauseMs(50);
        }
        return false;
    }
    void stopService() { stop(service_); }
    // Holds the service still (it keeps its name and answers nothing) or lets it go on.
    void freezeService(bool frozen) {
        if (service_ > 0) ::kill(service_, frozen ? SIGSTOP : SIGCONT);
    }

    // The notifications the service has up now (shown and waiting to be), -1 when it does not answer.
    int displayed() const {
        int shown = count("displayed"), waiting = count("waiting");
        return shown < 0 || waiting < 0 ? -1 : shown + waiting;
    }

    // Records every call to and answer from the notification service into a log.
    void watch() {
        monitor_ = spawn({"dbus-monitor", "--address", address_}, dir_ + "/monitor.log");
        // Becoming a monitor, it gives up its own name, and says so.
        for (int i = 0; i < 400 && watched().find("member=NameLost") == std::string::npos; ++i) pauseMs(25);
    }
    std::string watched() const {
        std::ifstream f(dir_ + "/monitor.log");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    static void pauseMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    // dunstctl count KIND: a number on stdout, or a failure when dunst is not on the bus.
    int count(const char* kind) const {
        std::string out = dir_ + "/count.out";
        pid_t pid = spawn({"dunstctl", "count", kind}, out);
        int st = 0;
        if (pid <= 0 || waitpid(pid, &st, 0) != pid || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return -1;
        std::ifstream f(out);
        int n = -1;
        f >> n;
        return n;
    }
    pid_t spawn(std::vector<std::string> args, const std::string& stdoutPath = "/dev/null") const {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&fa);
        return pid;
    }
    static void stop(pid_t& pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }

    std::string dir_, address_;
    pid_t daemon_ = 0, service_ = 0, monitor_ = 0;
};
