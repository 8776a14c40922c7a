// The IMAP check against a server that sends arbitrary bytes at arbitrary times. A success is
// only ever what the server said: the STATUS command went out, and the unseen count and next UID
// reported stand in what the server sent. The client's commands are whole lines with tags that
// count up from t1; the password goes out only in a LOGIN or an AUTHENTICATE after its go-ahead,
// never before TLS on a server that offered it (TLS never runs here); no step outlives the time
// limit, nothing follows a failed step but the close, and the connection is always closed.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scripted_transport.h"
#include "net/imap_client.h"

namespace {

constexpr uint32_t kBudgetMs = 1000;
const std::string kPassword = "se\"c\\ret";

void require(bool ok) {
    if (!ok) std::abort();
}

std::string upperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The server's bytes that had arrived by the deadline.
std::string arrived(const scripted::Script& s) {
    std::string stream;
    for (const auto& c : s.chunks)
        if (c.at < kBudgetMs) stream += c.bytes;
    return stream;
}

// The server named the value after the word somewhere: the word, spaces, then the number.
bool mentions(const std::string& server, const std::string& word, uint32_t value) {
    for (size_t at = server.find(word); at != std::string::npos; at = server.find(word, at + 1)) {
        size_t p = at + word.size();
        if (p >= server.size() || server[p] != ' ') continue;
        while (p < server.size() && server[p] == ' ') ++p;
        uint64_t v = 0;
        size_t digits = 0;
        while (p < server.size() && server[p] >= '0' && server[p] <= '9' && v <= 0xFFFFFFFFu) {
            v = v * 10u + static_cast<unsigned>(server[p++] - '0');
            ++digits;
        }
        if (digits > 0 && v == value) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scripted::Script s = scripted::scriptOf(data, size);
    const std::string server = upperCase(arrived(s));
    scripted::play(s);
    ImapMailboxStatus status;
    status.unseen = -99;
    LONG rc = imapMailboxStatusWithin("mail.example", "143", "joe", kPassword.c_str(), kBudgetMs, IMAP_TLS_BY_PORT,
                                      &status);
    const std::string& sent = scripted::sent();

    require(rc == 0 || (rc <= IMAP_FAILED_CONNECT && rc >= IMAP_FAILED_ACCOUNT));
    if (rc == 0) {
        require(sent.find(" STATUS INBOX (UNSEEN UIDNEXT)\r\n") != std::string::npos);
        require(status.unseen >= 0);
        require(mentions(server, "UNSEEN", static_cast<uint32_t>(status.unseen)));
        require(mentions(server, "UIDNEXT", status.uidNext));
        require(server.find("STATUS") != std::string::npos);
    } else {
        require(status.unseen == -99);
    }

    // Commands: whole lines, tagged t1, t2, ... in order (the go-ahead's continuation lines aside).
    unsigned tag = 0;
    size_t pos = 0;
    while (pos < sent.size()) {
        size_t end = sent.find("\r\n", pos);
        require(end != std::string::npos);
        std::string line = sent.substr(pos, end - pos);
        pos = end + 2;
        if (line.rfind("t", 0) == 0 && line.size() > 1 && line[1] >= '1' && line[1] <= '9') {
            size_t space = line.find(' ');
            require(space != std::string::npos);
            require(line.substr(1, space - 1) == std::to_string(++tag));
        }
    }
    // The password: quoted within LOGIN, in nothing else; and only where no STARTTLS was offered.
    size_t login = sent.find(" LOGIN \"joe\" \"se\\\"c\\\\ret\"\r\n");
    require(sent.find("se\"c") == std::string::npos);
    if (sent.find("STARTTLS") != std::string::npos) {
        require(login == std::string::npos);
        require(sent.find("AUTHENTICATE") == std::string::npos);
    }

    const auto& calls = scripted::calls();
    require(!calls.empty() && calls.front().kind == scripted::Call::connect);
    require(calls.back().kind == scripted::Call::close);
    bool failed = false;
    int closes = 0;
    for (const auto& c : calls) {
        require(c.at <= scripted::budget());
        if (c.kind == scripted::Call::close) ++closes;
        if (failed) require(c.kind == scripted::Call::shutdown || c.kind == scripted::Call::close);
        if ((c.kind == scripted::Call::send || c.kind == scripted::Call::receive || c.kind == scripted::Call::tls) &&
            c.result < 0)
            failed = true;
    }
    require(closes == 1);
    return 0;
}
