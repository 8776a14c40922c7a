// Profile services over our own text file (docs/profile-format.md).

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pm/prf/prf.h"
#include "pm/prf/prf_internal.h"

namespace pm {
namespace {

// A file larger than this is read only up to here (and counts as not read whole).
constexpr size_t kMaxFile = 16u * 1024 * 1024;

std::atomic<ProfileFault> injectedFault{ProfileFault::none};

bool faultAt(ProfileFault step) {
    if (injectedFault.load(std::memory_order_relaxed) != step) return false;
    errno = EIO;
    return true;
}

// ---- text form ---------------------------------------------------------------------------------

const char kHex[] = "0123456789abcdef";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void appendHexByte(std::string& out, unsigned char b) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

// Names are written as they are where that is unambiguous; other bytes become \xHH.
void appendName(std::string& out, const std::string& name) {
    for (unsigned char c : name) {
        if (c > 0x20 && c < 0x7F && !std::strchr("\\=[];#\"", c)) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            appendHexByte(out, c);
        }
    }
}

// Length of the well-formed UTF-8 sequence at p (lead byte >= 0x80), or 0.
size_t utf8Length(const unsigned char* p, size_t n) {
    unsigned char c = p[0];
    size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (n < len) return 0;
    if (p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < len; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return len;
}

// Text is printable characters, tabs, line ends and well-formed UTF-8; a NUL only as last byte.
bool looksLikeText(const std::string& body) {
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    size_t n = body.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c >= 0x80) {
            size_t len = utf8Length(p + i, n - i);
            if (len == 0) return false;
            i += len;
            continue;
        }
        if (c == 0 && i + 1 != n) return false;
        if (c < 0x20 && c != 0 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0x7F) return false;
        ++i;
    }
    return true;
}

void appendValue(std::string& out, const std::string& value) {
    if (value.size() == 4) {
        const auto* p = reinterpret_cast<const unsigned char*>(value.data());
        uint32_t u = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        out += "int32 ";
        out += std::to_string(static_cast<int32_t>(u));
        return;
    }
    size_t zeros = 0;
    while (zeros < value.size() && value[value.size() - 1 - zeros] == 0) ++zeros;
    // One closing NUL stays in the text; a longer run of padding becomes "size N".
    bool padded = zeros >= 2;
    std::string body = padded ? value.substr(0, value.size() - zeros) : value;
    if (looksLikeText(body)) {
        out += '"';
        for (char ch : body) {
            switch (ch) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default: out += ch;
            }
        }
        out += '"';
    } else {
        out += "hex ";
        for (unsigned char c : body) appendHexByte(out, c);
    }
    if (padded) {
        out += " size ";
        out += std::to_string(value.size());
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool parseName(std::string_view s, std::string* out) {
    out->clear();
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\') {
            if (i + 3 >= s.size()) return false;
            if (s[i + 1] != 'x') return false;
            int h = hexDigit(s[i + 2]), l = hexDigit(s[i + 3]);
            if (h < 0 || l < 0) return false;
            c = static_cast<char>(h * 16 + l);
            i += 3;
        }
        if (c == 0) return false;
        *out += c;
        if (out->size() > PRF_MAXNAME) return false;
    }
    return !out->empty();
}

bool parseDecimal(std::string_view s, uint64_t limit, uint64_t* out) {
    if (s.empty() || s.size() > 12) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > limit) return false;
    *out = v;
    return true;
}

// Reads an optional " size N" after a value body and pads the value with NULs to N bytes; a
// length above limit is refused before anything is allocated.
bool parsePadding(std::string_view rest, std::string* value, size_t limit) {
    rest = trim(rest);
    if (rest.empty()) return true;
    if (rest.substr(0, 4) != "size" || rest.size() < 5 || !isBlank(rest[4])) return false;
    uint64_t n = 0;
    if (!parseDecimal(trim(rest.substr(5)), limit, &n)) return false;
    if (n < value->size()) return false;
    value->resize(n, '\0');
    return true;
}

// Reads a value of at most limit bytes.
bool parseValue(std::string_view s, std::string* value, size_t limit) {
    value->clear();
    if (!s.empty() && s[0] == '"') {
        size_t i = 1;
        for (;; ++i) {
            if (i >= s.size()) return false;
            char c = s[i];
            if (c == '"') break;
            if (c == '\\') {
                if (++i >= s.size()) return false;
                switch (s[i]) {
                case '\\': c = '\\'; break;
                case '"': c = '"'; break;
                case 'n': c = '\n'; break;
                case 'r': c = '\r'; break;
                case 't': c = '\t'; break;
                case '0': c = '\0'; break;
                case 'x': {
                    if (i + 2 >= s.size()) return false;
                    int h = hexDigit(s[i + 1]), l = hexDigit(s[i + 2]);
                    if (h < 0 || l < 0) return false;
                    c = static_cast<char>(h * 16 + l);
                    i += 2;
                    break;
                }
                default: return false;
                }
            }
            *value += c;
            if (value->size() > limit) return false;
        }
        return parsePadding(s.substr(i + 1), value, limit);
    }
    if (s.substr(0, 3) == "hex" && (s.size() == 3 || isBlank(s[3]))) {
        std::string_view rest = trim(s.substr(3));
        size_t i = 0;
        while (i + 1 < rest.size() && hexDigit(rest[i]) >= 0 && hexDigit(rest[i + 1]) >= 0) {
            *value += static_cast<char>(hexDigit(rest[i]) * 16 + hexDigit(rest[i + 1]));
            if (value->size() > limit) return false;
            i += 2;
        }
        if (i < rest.size() && !isBlank(rest[i])) return false;
        return parsePadding(rest.substr(i), value, limit);
    }
    if (s.substr(0, 5) == "int32" && s.size() > 5 && isBlank(s[5]) && limit >= 4) {
        std::string_view num = trim(s.substr(5));
        bool negative = !num.empty() && num[0] == '-';
        if (negative) num.remove_prefix(1);
        uint64_t v = 0;
        if (!parseDecimal(num, negative ? 0x80000000ull : 0xFFFFFFFFull, &v)) return false;
        uint32_t u = static_cast<uint32_t>(negative ? (0u - static_cast<uint32_t>(v)) : v);
        for (int b = 0; b < 4; ++b) *value += static_cast<char>((u >> (8 * b)) & 0xFF);
        return true;
    }
    return false;
}

// ---- open profiles -------------------------------------------------------------------------------

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
    std::unordered_map<std::string, size_t> index;

    std::string* find(const std::string& key) {
        auto it = index.find(key);
        return it == index.end() ? nullptr : &keys[it->second].second;
    }
    void put(const std::string& key, std::string value) {
        if (std::string* v = find(key)) {
            *v = std::move(value);
            return;
        }
        index.emplace(key, keys.size());
        keys.emplace_back(key, std::move(value));
    }
    void erase(const std::string& key) {
        auto it = index.find(key);
        if (it == index.end()) return;
        keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(it->second));
        index.clear();
        for (size_t i = 0; i < keys.size(); ++i) index.emplace(keys[i].first, i);
    }
};

struct Profile {
    std::string path;
    std::vector<Section> sections;
    bool whole = true;   // the file was read completely and understood
    bool dirty = false;  // written since it was read
    size_t bytes = 0;    // held in memory, as profileBytes counts, never above PRF_MAXPROFILE
    int users = 0;

    std::unordered_map<std::string, size_t> sectionIndex;

    Section* find(const std::string& app) {
        auto it = sectionIndex.find(app);
        return it == sectionIndex.end() ? nullptr : &sections[it->second];
    }
    Section& add(const std::string& app) {
        sectionIndex.emplace(app, sections.size());
        sections.emplace_back();
        sections.back().name = app;
        return sections.back();
    }
    void erase(const std::string& app) {
        auto it = sectionIndex.find(app);
        if (it == sectionIndex.end()) return;
        sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(it->second));
        sectionIndex.clear();
        for (size_t i = 0; i < sections.size(); ++i) sectionIndex.emplace(sections[i].name, i);
    }
};

std::mutex tableLock;
std::map<HINI, std::shared_ptr<Profile>> handles;
std::map<std::string, std::shared_ptr<Profile>> openByPath;
HINI nextHandle = 1;

std::shared_ptr<Profile> lookup(HINI hini) {
    auto it = handles.find(hini);
    return it == handles.end() ? nullptr : it->second;
}

bool validName(PCSZ s) { return s && *s && std::strlen(s) <= PRF_MAXNAME; }

// ---- files ---------------------------------------------------------------------------------------

bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The temporary files that replaceFile makes for target are named "." + its name + "." and six
// letters or digits (mkostemp's pattern).
constexpr size_t kTempSuffix = 6;

bool isTempOf(const std::string& entry, const std::string& target) {
    if (entry.size() != target.size() + 2 + kTempSuffix || entry[0] != '.' ||
        entry.compare(1, target.size(), target) != 0 || entry[1 + target.size()] != '.')
        return false;
    for (size_t i = entry.size() - kTempSuffix; i < entry.size(); ++i) {
        char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Makes a temporary file for target in its folder, private and locked (see removeStaleTemps).
// The descriptor, or -1; the name goes to *name.
int makeTemp(const std::string& path, std::string* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::string tmpl = folderOf(path) + "/." + baseOf(path) + "." + std::string(kTempSuffix, 'X');
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        int fd = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat st {};
        // Between mkostemp and the lock a save of another process may have taken the file for a
        // stale one; then it is gone from the folder and another name is tried.
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            *name = buf.data();
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

// Puts a file with the bytes that fill() writes at path in one step: a temporary file in the same
// folder, mode 0600, flushed to the disk and renamed over path. On failure path is untouched and
// the temporary file is gone. The temporary file stays locked until it has its final name.
template <typename Fill>
bool replaceFile(const std::string& path, Fill fill) {
    std::string folder = folderOf(path);
    std::string name;
    int fd = faultAt(ProfileFault::createTemp) ? -1 : makeTemp(path, &name);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0 && fill(fd) && !faultAt(ProfileFault::sync) && ::fsync(fd) == 0;
    if (ok && !faultAt(ProfileFault::rename) && ::rename(name.c_str(), path.c_str()) == 0) {
        ::close(fd);
        syncFolder(folder);
        return true;
    }
    ::unlink(name.c_str());
    ::close(fd);
    return false;
}

// Removes the temporary files that saves of path and of its damaged copy left behind when they
// were cut short (the process killed mid-save): only files of our naming pattern, regular, ours,
// mode 0600, and not locked, since a locked one belongs to a save running in another process.
void removeStaleTemps(const std::string& path) {
    int dirFd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(::dup(dirFd));
    if (!dir) {
        ::close(dirFd);
        return;
    }
    const std::string base = baseOf(path);
    const std::string bad = base + ".bad";
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(dir)) {
        std::string entry = e->d_name;
        if (isTempOf(entry, base) || isTempOf(entry, bad)) stale.push_back(entry);
    }
    ::closedir(dir);
    for (const auto& entry : stale) {
        int fd = ::openat(dirFd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {}, now {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600 &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dirFd, entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_dev == st.st_dev && now.st_ino == st.st_ino)
            ::unlinkat(dirFd, entry.c_str(), 0);
        ::close(fd);
    }
    ::close(dirFd);
}

bool saveText(const std::string& path, const std::string& text) {
    return replaceFile(path, [&](int fd) {
        if (injectedFault.load(std::memory_order_relaxed) == ProfileFault::write) {
            // Half the file reaches the disk, then the disk is full.
            writeAll(fd, text.data(), text.size() / 2);
            errno = ENOSPC;
            return false;
        }
        return writeAll(fd, text.data(), text.size());
    });
}

// Copies the file at path to path + ".bad". True also when there is no file to copy.
bool keepDamagedCopy(const std::string& path) {
    int in = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return errno == ENOENT;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    bool ok = !faultAt(ProfileFault::backup) && replaceFile(path + ".bad", [&](int out) {
        char buf[65536];
        for (;;) {
            ssize_t r = ::read(in, buf, sizeof buf);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            if (r == 0) return true;
            if (!writeAll(out, buf, static_cast<size_t>(r))) return false;
        }
    });
    ::close(in);
    return ok;
}

// The file a save replaces: the profile, or the file its link leads to, so that a profile kept in
// another folder and linked here stays that one file. A name that leads nowhere stays as it is.
std::string saveTarget(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string target = real;
    std::free(real);
    return target;
}

// A profile whose owner took its write permission away is left as it is.
bool madeReadOnly(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

bool save(Profile& p) {
    const std::string target = saveTarget(p.path);
    if (madeReadOnly(target)) {
        errno = EACCES;
        return false;
    }
    removeStaleTemps(target);
    if (!p.whole && !keepDamagedCopy(target)) return false;
    std::vector<ProfileSection> out;
    out.reserve(p.sections.size());
    for (const auto& s : p.sections) out.push_back({s.name, s.keys});
    if (!saveText(target, formatProfile(out))) return false;
    p.whole = true;
    p.dirty = false;
    return true;
}

// Reads the file at path into p. False when it is not a regular file or cannot be opened or
// created.
bool load(const std::string& path, Profile& p) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
            return true;
        }
        if (errno != EEXIST) return false;
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::string text;
    bool whole = true;
    char buf[65536];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            whole = false;
            break;
        }
        if (r == 0) break;
        if (text.size() + static_cast<size_t>(r) > kMaxFile) {
            text.append(buf, kMaxFile - text.size());
            whole = false;
            break;
        }
        text.append(buf, static_cast<size_t>(r));
    }
    ::close(fd);
    bool understood = true;
    std::vector<ProfileSection> sections = parseProfile(text, &understood, PRF_MAXPROFILE);
    text = std::string();
    p.bytes = profileBytes(sections);
    for (auto& s : sections) {
        Section& sec = p.add(s.name);
        for (auto& kv : s.keys) sec.put(kv.first, std::move(kv.second));
    }
    p.whole = whole && understood;
    return true;
}

}  // namespace

std::string formatProfile(const std::vector<ProfileSection>& sections) {
    std::string out =
        "; Profile: one [application] section, one \"key = value\" line per key.\n"
        "; Values: \"text\" with \\n \\r \\t \\0 \\\\ \\\" \\xHH escapes, hex bytes, or int32 (4 bytes,\n"
        "; lowest first); \"size N\" pads a value with zero bytes to N bytes.\n";
    for (const auto& s : sections) {
        out += '[';
        appendName(out, s.name);
        out += "]\n";
        for (const auto& kv : s.keys) {
            appendName(out, kv.first);
            out += " = ";
            appendValue(out, kv.second);
            out += '\n';
        }
    }
    return out;
}

size_t profileBytes(const std::vector<ProfileSection>& sections) {
    size_t n = 0;
    for (const auto& s : sections) {
        n += s.name.size() + PROFILE_ENTRY_COST;
        for (const auto& kv : s.keys) n += kv.first.size() + kv.second.size() + PROFILE_ENTRY_COST;
    }
    return n;
}

std::vector<ProfileSection> parseProfile(const std::string& text, bool* whole, size_t limit) {
    std::vector<ProfileSection> sections;
    size_t held = 0;  // counted as profileBytes counts
    std::vector<std::unordered_map<std::string, size_t>> indexes;
    std::unordered_map<std::string, size_t> sectionIndex;
    bool ok = true;
    long current = -1;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            ok = false;  // the last line has no line end: the file was cut off
            break;
        }
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        std::string name;
        if (line[0] == '[') {
            current = -1;
            if (line.back() != ']' || !parseName(trim(line.substr(1, line.size() - 2)), &name)) {
                ok = false;
                continue;
            }
            if (auto it = sectionIndex.find(name); it != sectionIndex.end()) {
                current = static_cast<long>(it->second);
                ok = false;  // a repeated section: its keys join the first one
                continue;
            }
            if (held + name.size() + PROFILE_ENTRY_COST > limit) {
                ok = false;  // no room left: the section and its keys are skipped
                continue;
            }
            held += name.size() + PROFILE_ENTRY_COST;
            current = static_cast<long>(sections.size());
            sectionIndex.emplace(name, sections.size());
            sections.push_back({name, {}});
            indexes.emplace_back();
            continue;
        }
        size_t eq = line.find('=');
        if (current < 0 || eq == std::string_view::npos || !parseName(trim(line.substr(0, eq)), &name)) {
            ok = false;
            continue;
        }
        auto& sec = sections[static_cast<size_t>(current)];
        auto& index = indexes[static_cast<size_t>(current)];
        auto it = index.find(name);
        // The room this line may take: a repeated key gives back what its earlier value held.
        size_t room = limit - held + (it != index.end() ? sec.keys[it->second].second.size() : 0);
        size_t cost = it != index.end() ? 0 : name.size() + PROFILE_ENTRY_COST;
        std::string value;
        if (cost > room ||
            !parseValue(trim(line.substr(eq + 1)), &value, std::min<size_t>(PRF_MAXVALUE, room - cost))) {
            ok = false;  // a damaged line, or one that would take the profile past its bound
            continue;
        }
        held = limit - room + cost + value.size();
        if (it != index.end()) {
            ok = false;  // a repeated key: the later line wins
            sec.keys[it->second].second = std::move(value);
            continue;
        }
        index.emplace(name, sec.keys.size());
        sec.keys.emplace_back(std::move(name), std::move(value));
    }
    if (whole) *whole = ok;
    return sections;
}

void setProfileFault(ProfileFault fault) { injectedFault.store(fault, std::memory_order_relaxed); }

}  // namespace pm

using pm::Profile;

HINI PrfOpenProfile(HAB /*hab*/, PCSZ fileName) {
    if (!fileName || !*fileName) return 0;
    std::lock_guard<std::mutex> g(pm::tableLock);
    std::string path(fileName);
    std::shared_ptr<Profile> p;
    auto it = pm::openByPath.find(path);
    if (it != pm::openByPath.end()) {
        p = it->second;
    } else {
        p = std::make_shared<Profile>();
        p->path = path;
        try {
            if (!pm::load(path, *p)) return 0;
        } catch (const std::bad_alloc&) {
            // Whatever the file holds, it never ends the program: it opens empty, as damaged.
            *p = Profile{};
            p->path = path;
            p->whole = false;
        }
        pm::openByPath.emplace(path, p);
    }
    ++p->users;
    HINI h = pm::nextHandle++;
    pm::handles.emplace(h, p);
    return h;
}

BOOL PrfQueryProfileData(HINI hini, PCSZ app, PCSZ key, PVOID buf, ULONG* pcb) {
    if (!app || !key || !pcb || (!buf && *pcb)) return FALSE;
    std::lock_guard<std::mutex> g(pm::tableLock);
    auto p = pm::lookup(hini);
    pm::Section* s = p ? p->find(app) : nullptr;
    const std::string* v = s ? s->find(key) : nullptr;
    if (!v) {
        *pcb = 0;
        return FALSE;
    }
    ULONG n = v->size() < *pcb ? static_cast<ULONG>(v->size()) : *pcb;
    if (n) std::memcpy(buf, v->data(), n);
    *pcb = n;
    return TRUE;
}

BOOL PrfQueryProfileSize(HINI hini, PCSZ app, PCSZ key, ULONG* pcb) {
    if (!app || !key || !pcb) return FALSE;
    std::lock_guard<std::mutex> g(pm::tableLock);
    auto p = pm::lookup(hini);
    pm::Section* s = p ? p->find(app) : nullptr;
    const std::string* v = s ? s->find(key) : nullptr;
    if (!v) return FALSE;
    *pcb = static_cast<ULONG>(v->size());
    return TRUE;
}

BOOL PrfWriteProfileData(HINI hini, PCSZ app, PCSZ key, const void* data, ULONG cb) {
    if (!pm::validName(app) || (key && !pm::validName(key)) || cb > PRF_MAXVALUE || (!data && key && cb))
        return FALSE;
    std::lock_guard<std::mutex> g(pm::tableLock);
    auto p = pm::lookup(hini);
    if (!p) return FALSE;
    pm::Section* s = p->find(app);
    size_t appCost = std::strlen(app) + pm::PROFILE_ENTRY_COST;
    if (!key) {
        if (s) {
            size_t freed = appCost;
            for (const auto& kv : s->keys) freed += kv.first.size() + kv.second.size() + pm::PROFILE_ENTRY_COST;
            p->erase(app);
            p->bytes -= freed;
            p->dirty = true;
        }
        return TRUE;
    }
    const std::string* old = s ? s->find(key) : nullptr;
    if (!data) {
        if (old) {
            p->bytes -= std::strlen(key) + old->size() + pm::PROFILE_ENTRY_COST;
            s->erase(key);
            p->dirty = true;
        }
        return TRUE;
    }
    size_t after = p->bytes + cb + (s ? 0 : appCost);
    after = old ? after - old->size() : after + std::strlen(key) + pm::PROFILE_ENTRY_COST;
    if (after > PRF_MAXPROFILE) return FALSE;
    if (!s) s = &p->add(app);
    s->put(key, std::string(static_cast<const char*>(data), cb));
    p->bytes = after;
    p->dirty = true;
    return TRUE;
}

BOOL PrfCloseProfile(HINI hini) {
    std::lock_guard<std::mutex> g(pm::tableLock);
    auto it = pm::handles.find(hini);
    if (it == pm::handles.end()) return FALSE;
    std::shared_ptr<Profile> p = it->second;
    pm::handles.erase(it);
    if (--p->users > 0) return TRUE;
    pm::openByPath.erase(p->path);
    return !p->dirty || pm::save(*p);
}
