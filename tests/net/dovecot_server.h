// A real Dovecot (Debian's dovecot-imapd and dovecot-pop3d) on the loopback interface, with a
// configuration, a user and a mailbox of its own in a private folder, and a certificate from the
// test authority of test_pki.h. Mail is delivered, read and counted with doveadm, as another
// mail client would. Started as root (as CI runs) the mail is kept by "nobody"; started by
// another user, everything runs as that user.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <poll.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_pki.h"

extern char** environ;

namespace dovecot {

inline const char* kDovecot = "/usr/sbin/dovecot";
inline const char* kDoveadm = "/usr/bin/doveadm";

struct Options {
    std::string user = "joe";
    std::string password = "secret";
    bool tls = true;  // offer TLS: STARTTLS and STLS on the plain ports, and the TLS ports
    std::vector<std::pair<std::string, std::string>> others;  // more users, with their passwords
    uint16_t pop3Port = 0;  // the plain POP3 port; 0 for any free one
    bool idle = true;       // announce IDLE
};

// Root with every user id at hand, not the root of a user namespace that maps one id alone.
inline bool realRoot() {
    if (geteuid() != 0) return false;
    std::ifstream map("/proc/self/uid_map");
    unsigned long inside = 1, outside = 1, count = 0;
    map >> inside >> outside >> count;
    return inside == 0 && outside == 0 && count > 65534;
}

// Loopback ports that nothing listens on right now, all different: the sockets that found
// them stay bound until every one is chosen, so the system cannot hand out one port twice.
template <size_t N>
inline void freePorts(uint16_t (&ports)[N]) {
    int socks[N];
    for (size_t i = 0; i < N; ++i) {
        socks[i] = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(socks[i], reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        socklen_t len = sizeof sa;
        getsockname(socks[i], reinterpret_cast<sockaddr*>(&sa), &len);
        ports[i] = ntohs(sa.sin_port);
    }
    for (int s : socks) close(s);
}

// Runs a program with its arguments, the input given on its standard input; its output and
// exit status.
inline int run(const std::vector<std::string>& argv, const std::string& input, std::string* output) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        return -1;
    }
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Server {
public:
    explicit Server(Options options = {}) : options_(std::move(options)) {
        if (access(kDovecot, X_OK) != 0 || access(kDoveadm, X_OK) != 0) {
            why_ = "Dovecot is not installed (scripts/install-deps installs dovecot-imapd and dovecot-pop3d)";
            return;
        }
        char tmpl[] = "/tmp/tarvex-dovecot-XXXXXX";
        if (!mkdtemp(tmpl)) {
            why_ = "no private folder";
            return;
        }
        dir_ = tmpl;
        chmod(dir_.c_str(), 0755);  // the mail user, another uid, reaches its home through it
        // The free ports were free when looked at; another test may take one first. Then the
        // server does not come up, and starts again on other ports.
        for (int attempt = 0; attempt < 5 && !started_; ++attempt) {
            writeFiles();
            std::filesystem::remove(dir_ + "/log");
            pid_t pid = -1;
            std::vector<std::string> argv = {kDovecot, "-F", "-c", config()};
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            if (posix_spawn(&pid, kDovecot, nullptr, nullptr, args.data(), environ) != 0) {
                why_ = "dovecot could not be started";
                return;
            }
            pid_ = pid;
            started_ = waitReady();
            if (!started_) why_ = "dovecot did not come up; its log:\n" + log();
            if (!started_ && log().find("Address already in use") == std::string::npos) return;
        }
    }
    ~Server() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (!dir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool started() const { return started_; }
    // Why the server is not running.
    const std::string& why() const { return why_; }
    const std::string& trustFile() const { return pki_.trustFile(); }
    std::string imapPort() const { return std::to_string(ports_[0]); }
    std::string imapsPort() const { return std::to_string(ports_[1]); }
    std::string pop3Port() const { return std::to_string(ports_[2]); }
    std::string pop3sPort() const { return std::to_string(ports_[3]); }

    // Saves a new, unread message into INBOX, as a delivery does.
    bool deliver(const std::string& subject) {
        std::string message = "From: sender@example.org\r\nTo: " + options_.user + "@example.org\r\nSubject: " +
                              subject + "\r\n\r\nA message for the test.\r\n";
        return doveadm({"save", "-u", options_.user}, message) == 0;
    }
    // Marks a message read, as a mail client elsewhere would.
    bool markSeen(unsigned uid) {
        return doveadm({"flags", "add", "-u", options_.user, "\\Seen", "mailbox", "INBOX", "uid",
                        std::to_string(uid)}) == 0;
    }
    // A value of doveadm's mailbox status for INBOX ("unseen", "uidnext", "messages"); -1 unknown.
    long mailboxValue(const std::string& name) {
        std::string out;
        if (doveadm({"mailbox", "status", "-u", options_.user, name, "INBOX"}, "", &out) != 0) return -1;
        size_t at = out.find(name + "=");
        if (at == std::string::npos) return -1;
        return std::strtol(out.c_str() + at + name.size() + 1, nullptr, 10);
    }
    std::string log() const {
        std::ifstream f(dir_ + "/log");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // The log's login lines: Dovecot writes "TLS" in them for a session that ran TLS. Its log
    // process writes them a moment after the session, so up to five seconds are given for at
    // least `expected` of them to be there.
    std::vector<std::string> logins(size_t expected = 0) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            std::vector<std::string> out;
            std::istringstream s(log());
            for (std::string line; std::getline(s, line);)
                if (line.find("-login: Info: Login:") != std::string::npos) out.push_back(line);
            if (out.size() >= expected || std::chrono::steady_clock::now() > end) return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    std::string config() const { return dir_ + "/dovecot.conf"; }

    int doveadm(const std::vector<std::string>& args, const std::string& input = "", std::string* out = nullptr) {
        std::vector<std::string> argv = {kDoveadm, "-c", config()};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, input, out);
    }

    void writeFiles() {
        testpki::KeyAndCert server = pki_.server("IP:127.0.0.1,DNS:localhost", true);
        FILE* f = std::fopen((dir_ + "/cert.pem").c_str(), "w");
        PEM_write_X509(f, server.cert);
        std::fclose(f);
        f = std::fopen((dir_ + "/key.pem").c_str(), "w");
        PEM_write_PrivateKey(f, server.key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        testpki::free(server);

        std::filesystem::create_directories(dir_ + "/run");
        std::vector<std::pair<std::string, std::string>> users = options_.others;
        users.emplace_back(options_.user, options_.password);
        const bool root = geteuid() == 0;
        uid_t uid = geteuid();
        gid_t gid = getegid();
        std::string self;
        if (passwd* pw = getpwuid(geteuid())) self = pw->pw_name;
        std::string group;
        if (::group* gr = getgrgid(getegid())) group = gr->gr_name;
        if (root) {
            // Dovecot keeps no mail as root.
            uid = 65534;
            gid = 65534;
        }
        std::ofstream pw(dir_ + "/passwd");
        for (const auto& [user, password] : users) {
            std::filesystem::create_directories(dir_ + "/home/" + user);
            if (root) chown((dir_ + "/home/" + user).c_str(), uid, gid);
            pw << user << ":{PLAIN}" << password << "\n";
        }
        pw.close();
        chmod((dir_ + "/passwd").c_str(), 0644);

        freePorts(ports_);
        if (options_.pop3Port) ports_[2] = options_.pop3Port;
        std::ofstream c(config());
        c << "instance_name = tarvex-test-" << getpid() << "-" << ports_[0] << "\n"
          << "base_dir = " << dir_ << "/run\n"
          << "state_dir = " << dir_ << "/run\n"
          << "log_path = " << dir_ << "/log\n"
          << "info_log_path = " << dir_ << "/log\n"
          << "protocols = imap pop3\n"
          << "listen = 127.0.0.1\n"
          << "ssl = " << (options_.tls ? "yes" : "no") << "\n";
        if (options_.tls)
            c << "ssl_cert = <" << dir_ << "/cert.pem\n"
              << "ssl_key = <" << dir_ << "/key.pem\n";
        c << "disable_plaintext_auth = no\n"
          << "auth_mechanisms = plain login\n"
          << "auth_failure_delay = 0\n"
          << "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " << dir_ << "/passwd\n}\n"
          << "userdb {\n  driver = static\n  args = uid=" << uid << " gid=" << gid << " home=" << dir_
          << "/home/%u\n}\n"
          << "mail_location = maildir:~/Maildir\n";
        if (!options_.idle) c << "imap_capability = IMAP4rev1 SASL-IR LOGIN-REFERRALS ID ENABLE LITERAL+\n";
        if (root) c << "default_login_user = dovenull\ndefault_internal_user = dovecot\n";
        else
            c << "default_login_user = " << self << "\ndefault_internal_user = " << self << "\n"
              << "default_internal_group = " << group << "\n";
        // No growing delay after failed logins from one address (the tests make several): the
        // authentication process cannot reach the penalty's socket.
        c << "service anvil {\n" << (root ? "" : "  chroot =\n")
          << "  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n";
        auto listener = [&](const char* service, const char* name, uint16_t port, bool tls, bool last) {
            c << "  inet_listener " << name << " {\n    port = " << port << "\n" << (tls ? "    ssl = yes\n" : "")
              << "  }\n";
            if (last) c << "}\n";
            (void)service;
        };
        c << "service imap-login {\n" << (root ? "" : "  chroot =\n");
        listener("imap", "imap", ports_[0], false, false);
        listener("imap", "imaps", options_.tls ? ports_[1] : 0, options_.tls, true);
        c << "service pop3-login {\n" << (root ? "" : "  chroot =\n");
        listener("pop3", "pop3", ports_[2], false, false);
        listener("pop3", "pop3s", options_.tls ? ports_[3] : 0, options_.tls, true);
    }

    // Up once the IMAP listener greets with the server's ready line (before it, the login
    // process may still wait for its authentication process).
    bool waitReady() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            if (greets()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool greets() const {
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(ports_[0]);
        bool ready = false;
        if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            std::string text;
            char buf[512];
            for (int i = 0; i < 20 && text.find("ready") == std::string::npos; ++i) {
                pollfd p{s, POLLIN, 0};
                if (poll(&p, 1, 100) <= 0) continue;
                ssize_t n = recv(s, buf, sizeof buf, 0);
                if (n <= 0) break;
                text.append(buf, static_cast<size_t>(n));
            }
            ready = text.find("ready") != std::string::npos;
        }
        close(s);
        return ready;
    }

    Options options_;
    testpki::Pki pki_;
    std::string dir_;
    std::string why_;
    bool started_ = false;
    pid_t pid_ = -1;
    uint16_t ports_[4] = {};
};

}  // namespace dovecot

// Starts the server or leaves the test: skipped when Dovecot is not installed (outside CI, which
// installs it), failed when it is there and does not come up.
#define START_DOVECOT(server)                                                                    \
    do {                                                                                         \
        if (!(server).started()) {                                                               \
            if (access(dovecot::kDovecot, X_OK) != 0 && !std::getenv("CI")) GTEST_SKIP() << (server).why(); \
            FAIL() << (server).why();                                                            \
        }                                                                                        \
    } while (0)
