/*
 * Checks a store of byte values, kept under section and key names in a text file, through the Prf
 * calls and at the end through its formatter and parser directly. A typical case prepares a file,
 * changes values through a handle, closes it, looks at the bytes, mode bits and neighbours left on
 * disk, and opens the file again to read the values back. The close is the turning point, since
 * changes stay in memory until the last handle on a file goes. Each file lives in a temporary
 * folder of its own, so a stray file shows up in a listing. The injected fault and the file size
 * limit reach beyond one handle, so they are set just before the close they are meant for and put
 * back right after it.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pm/prf/prf.h"
#include "pm/prf/prf_internal.h"

namespace fs = std::filesystem;

namespace {

// The destructor also runs when an ASSERT leaves the test early, so the folder goes with all its
// contents even after a failure.
struct TempDir {
    std::string path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "profile_test.XXXXXX").string();
        // mkdtemp writes the chosen letters over the X's in place, so it needs a writable buffer
        // ending in a NUL.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path = ::mkdtemp(buf.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Gives "" both for an empty file and for one that cannot be opened, so an empty result alone does
// not prove that the file exists.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode keeps NULs and CRLF as given, and the stream is flushed and closed on return, so an
// open that follows sees the whole text.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Directory order is unspecified, hence the sort. Names with a leading dot are listed too, which
// is how a leftover temporary file would be noticed.
std::vector<std::string> folderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The value of app/key, or "<missing>".
std::string query(HINI h, const char* app, const char* key) {
    // The size is asked for first because a value may hold NULs, so its length cannot be told from
    // its bytes.
    ULONG size = 0;
    if (!PrfQueryProfileSize(h, app, key, &size)) return "<missing>";
    std::string v(size, '\0');
    // Goes in as the room in the buffer and comes back as the bytes copied.
    ULONG cb = size;
    EXPECT_TRUE(PrfQueryProfileData(h, app, key, v.data(), &cb));
    EXPECT_EQ(cb, size);
    return v;
}

// The explicit length keeps inner NULs and adds none at the end. An empty string still passes a
// non-null pointer with length 0, which stores an empty value; a null pointer would delete the key
// instead.
bool write(HINI h, const char* app, const char* key, const std::string& v) {
    return PrfWriteProfileData(h, app, key, v.data(), static_cast<ULONG>(v.size())) != FALSE;
}

// Takes ints so that bytes above 0x7F can be listed without a narrowing error; the cast keeps the
// low eight bits.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Fills up with NULs to the full size: padded("8.Helv", 262) is 6 characters and 256 NULs. A text
// longer than the size would be cut.
std::string padded(const std::string& text, size_t size) {
    std::string s = text;
    s.resize(size, '\0');
    return s;
}

// The mask drops the file type and keeps the permission and set-id bits. A link is followed to its
// target, and a path that cannot be read gives 0, as the struct starts zeroed.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// The name doubles as the key the value is stored under, which is why each expected line begins
// with it.
struct ValueCase {
    const char* name;
    std::string value;
    const char* line;  // how the line reads in the file, or nullptr when it does not matter
};

std::vector<ValueCase> valueCases() {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // Exactly the longest value allowed, with a NUL inside and a control byte in the last place,
    // so stopping at the NUL or losing the end would both show.
    std::string big(PRF_MAXVALUE, 'x');
    big[12345] = '\0';
    big[PRF_MAXVALUE - 1] = '\x01';
    // The expected lines pin down which form a value gets. One NUL at the end becomes an escape,
    // while two or 256 of them become a total size, as in "8.Helv" size 262. A NUL with text after
    // it, or bytes that are not valid UTF-8 such as c3 28, go to hex. The four bytes FE FF FF FF,
    // lowest first, read as int32 -2.
    return {
        {"empty", "", "empty = \"\""},
        {"int", bytes({30, 0, 0, 0}), "int = int32 30"},
        {"negative", bytes({0xFE, 0xFF, 0xFF, 0xFF}), "negative = int32 -2"},
        {"text4", "abc", "text4 = \"abc\""},
        {"font", padded("8.Helv", 262), "font = \"8.Helv\" size 262"},
        {"blank", padded("", 262), "blank = \"\" size 262"},
        {"sites", std::string("a\nb\n") + '\0', "sites = \"a\\nb\\n\\0\""},
        {"nul", std::string(1, '\0'), "nul = \"\\0\""},
        {"quotes", "say \"hi\" \\ \t\r", "quotes = \"say \\\"hi\\\" \\\\ \\t\\r\""},
        {"utf8", "Gr\xc3\xbc\xc3\x9f" "e", "utf8 = \"Gr\xc3\xbc\xc3\x9f" "e\""},
        {"scrambled", padded(bytes({0x07, 0x16, 0x37, 0xF6}), 262), "scrambled = hex 071637f6 size 262"},
        {"badutf8", "\xc3(", "badutf8 = hex c328"},
        {"zeros2", std::string(2, '\0'), "zeros2 = \"\" size 2"},
        {"inner_nul", std::string("a\0b", 3), "inner_nul = hex 610062"},
        {"all_bytes", all, nullptr},
        {"long_text", std::string(262, 'z'), nullptr},
        {"largest", big, nullptr},
    };
}

}  // namespace

// The values are compared after a close and a new open, so they have been through the text form
// and are not just echoed from memory.
TEST(ProfileFile, EveryValueComesBackExactlyAndTextStaysReadable) {
    TempDir dir;
    std::string path = dir.file("t.ini");
    HINI h = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(h, 0u);
    for (const auto& c : valueCases()) ASSERT_TRUE(write(h, "App", c.name, c.value)) << c.name;
    ASSERT_TRUE(PrfCloseProfile(h));

    std::string text = readFile(path);
    // The newlines on both sides make the whole line match, so extra text after the value or a
    // longer key ending in the same name does not pass.
    for (const auto& c : valueCases())
        if (c.line) {
            EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << c.line;
        }

    h = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(h, 0u);
    for (const auto& c : valueCases()) EXPECT_EQ(query(h, "App", c.name), c.value) << c.name;
    PrfCloseProfile(h);
    EXPECT_FALSE(fs::exists(path + ".bad")) << "a file we wrote must read back whole";
}

TEST(ProfileFile, OddNamesKeepTheirBytes) {
    TempDir dir;
    std::string path = dir.file("names.ini");
    // These characters mean something to the file format: an equals sign ends a key, a bracket
    // opens a header, # and ; start comments, and blanks before a key are dropped. Each name
    // serves as section, key and value at once, so it has to survive all three places.
    const char* names[] = {"a=b", "[x]", "with space", "#hash", ";semi", "back\\slash", "q\"uote", "\xc3\xbc", " lead"};
    HINI h = PrfOpenProfile(0, path.c_str());
    for (const char* n : names) {
        ASSERT_TRUE(write(h, n, n, n)) << n;
    }
    ASSERT_TRUE(PrfCloseProfile(h));
    h = PrfOpenProfile(0, path.c_str());
    for (const char* n : names) EXPECT_EQ(query(h, n, n), n) << n;
    PrfCloseProfile(h);
}

TEST(ProfileFile, QueryWriteAndHandleRules) {
    TempDir dir;
    std::string path = dir.file("q.ini");
    HINI h = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(write(h, "App", "k", "0123456789"));

    // A value longer than the buffer is cut to it.
    char buf[8];
    // The filler shows which bytes the call touched. With room for 4, "0123" arrives and the other
    // four stay '#', so no NUL is added after a cut value.
    std::memset(buf, '#', sizeof buf);
    ULONG cb = 4;
    EXPECT_TRUE(PrfQueryProfileData(h, "App", "k", buf, &cb));
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(std::string(buf, 8), "0123####");

    // A missing key leaves the buffer alone.
    cb = 8;
    EXPECT_FALSE(PrfQueryProfileData(h, "App", "nokey", buf, &cb));
    EXPECT_FALSE(PrfQueryProfileData(h, "NoApp", "k", buf, &cb));
    EXPECT_EQ(std::string(buf, 8), "0123####");
    ULONG size = 99;
    EXPECT_FALSE(PrfQueryProfileSize(h, "App", "nokey", &size));

    // Names and sizes that cannot be stored.
    std::string longName(PRF_MAXNAME + 1, 'n');
    EXPECT_FALSE(write(h, "", "k", "v"));
    EXPECT_FALSE(write(h, "App", "", "v"));
    EXPECT_FALSE(write(h, longName.c_str(), "k", "v"));
    // One byte over the limit; a value of exactly PRF_MAXVALUE bytes is accepted, as the "largest"
    // case shows.
    EXPECT_FALSE(write(h, "App", "big", std::string(PRF_MAXVALUE + 1, 'v')));

    // Deleting a key, and a whole application.
    ASSERT_TRUE(write(h, "App", "gone", "x"));
    ASSERT_TRUE(write(h, "Other", "k", "y"));
    // Null data deletes the one key. A null key as well, as further down, deletes the whole
    // section.
    EXPECT_TRUE(PrfWriteProfileData(h, "App", "gone", nullptr, 0));
    EXPECT_EQ(query(h, "App", "gone"), "<missing>");
    EXPECT_EQ(query(h, "App", "k"), "0123456789");
    EXPECT_TRUE(PrfWriteProfileData(h, "Other", nullptr, nullptr, 0));
    EXPECT_EQ(query(h, "Other", "k"), "<missing>");

    ASSERT_TRUE(PrfCloseProfile(h));
    // A closed or made-up handle is refused, not followed.
    EXPECT_FALSE(PrfCloseProfile(h));
    EXPECT_FALSE(PrfQueryProfileSize(h, "App", "k", &size));
    EXPECT_FALSE(write(h, "App", "k", "v"));
    EXPECT_FALSE(PrfCloseProfile(0xDEAD));

    // The new open reads what the close saved: the deletions are in the file, and the "v" offered
    // through the closed handle is not.
    h = PrfOpenProfile(0, path.c_str());
    EXPECT_EQ(query(h, "App", "k"), "0123456789");
    EXPECT_EQ(query(h, "App", "gone"), "<missing>");
    EXPECT_EQ(query(h, "Other", "k"), "<missing>");
    PrfCloseProfile(h);
}

TEST(ProfileFile, TwoHandlesOnOneFileShareIt) {
    TempDir dir;
    std::string path = dir.file("shared.ini");
    HINI a = PrfOpenProfile(0, path.c_str());
    HINI b = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(a, 0u);
    // The handles differ but stand for one profile in memory, so b sees what a wrote before
    // anything reaches the disk.
    ASSERT_NE(b, a);
    ASSERT_TRUE(write(a, "App", "k", "from a"));
    EXPECT_EQ(query(b, "App", "k"), "from a");
    // Closing the first handle must neither save nor take the profile away from b. The file is
    // still as empty as the open created it.
    ASSERT_TRUE(PrfCloseProfile(a));
    EXPECT_EQ(readFile(path), "") << "saved only when the last handle closes";
    ASSERT_TRUE(PrfCloseProfile(b));
    HINI c = PrfOpenProfile(0, path.c_str());
    EXPECT_EQ(query(c, "App", "k"), "from a");
    PrfCloseProfile(c);
}

TEST(ProfileFile, CreatedPrivateAndReplacedOnlyAtClose) {
    TempDir dir;
    std::string path = dir.file("p.ini");
    ::umask(022);
    HINI h = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(fs::exists(path)) << "opening creates the file";
    // A umask of 022 would let 0644 through, so 0600 has to come from the open itself.
    EXPECT_EQ(modeOf(path), 0600u);
    PrfCloseProfile(h);

    // An existing file that others may read becomes private at the next save.
    writeFile(path, "[App]\nold = \"1\"\n");
    ::chmod(path.c_str(), 0644);
    std::string before = readFile(path);
    h = PrfOpenProfile(0, path.c_str());
    // Many writes in a row, so that a save after each one or after a batch would change the file
    // before the close.
    for (int i = 0; i < 56; ++i) write(h, "App", ("k" + std::to_string(i)).c_str(), "v");
    EXPECT_EQ(readFile(path), before) << "writes stay in memory until the close";
    ASSERT_TRUE(PrfCloseProfile(h));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_NE(readFile(path), before);
    EXPECT_EQ(folderEntries(dir.path), std::vector<std::string>{"p.ini"}) << "no temporary file is left";

    // Opening and closing without a write leaves the file alone.
    struct stat st1 {}, st2 {};
    ::stat(path.c_str(), &st1);
    before = readFile(path);
    h = PrfOpenProfile(0, path.c_str());
    query(h, "App", "k3");
    PrfCloseProfile(h);
    ::stat(path.c_str(), &st2);
    // A save puts a new file in place by renaming, which changes the inode number. The same number
    // therefore shows that no save took place, even one that would have written equal bytes.
    EXPECT_EQ(st1.st_ino, st2.st_ino);
    EXPECT_EQ(readFile(path), before);
}

// A save that was killed leaves its temporary file, which holds the whole profile. The next save
// removes such files, and only files that are certainly ours and not in use.
TEST(ProfileFile, StaleTemporaryFilesGoAtTheNextSaveAndOnlyOurs) {
    TempDir dir;
    std::string path = dir.file("p.ini");
    writeFile(path, "[App]\na = \"1\"\n");
    writeFile(dir.file("elsewhere"), "not ours");
    // How each entry is made on disk. All but the folder and the link are regular files; `file`
    // gets mode 0644 and the rest 0600, so a locked or foreign file differs from a stale one in
    // that single respect.
    enum Kind { file, privateFile, folder, link, locked, otherOwner };
    // A stale name is a dot, the profile's name, perhaps ".bad", another dot and six letters or
    // digits, as in .p.ini.Ab3dE9. The near misses have five or seven characters, a hyphen, no
    // leading dot or another profile's name. The remaining entries have a fitting name but the
    // wrong mode, type, lock or owner.
    struct Case {
        const char* name;
        Kind kind;
        bool stale;
    } cases[] = {
        {".p.ini.Ab3dE9", privateFile, true},       {".p.ini.bad.Zz0099", privateFile, true},
        {".p.ini.Ab3dE", privateFile, false},       {".p.ini.Ab3dE9x", privateFile, false},
        {".p.ini.Ab-dE9", privateFile, false},      {"p.ini.Ab3dE9", privateFile, false},
        {".q.ini.Ab3dE9", privateFile, false},      {".p.ini.Mm3333", file, false},
        {".p.ini.Kk1111", folder, false},           {".p.ini.Ll2222", link, false},
        {".p.ini.Nn4444", locked, false},           {".p.ini.Oo5555", otherOwner, false},
    };
    // Starts with the two files that must survive in any case; each entry that is not stale joins
    // them as it is made.
    std::vector<std::string> expected = {"elsewhere", "p.ini"};
    std::vector<int> held;
    for (const auto& c : cases) {
        std::string f = dir.file(c.name);
        switch (c.kind) {
        case folder: fs::create_directory(f); break;
        case link: fs::create_symlink(dir.file("elsewhere"), f); break;
        default:
            writeFile(f, "[App]\na = \"1\"\n");
            ::chmod(f.c_str(), c.kind == file ? 0644 : 0600);
        }
        if (c.kind == locked) {
            // A save of another process, still writing.
            held.push_back(::open(f.c_str(), O_RDONLY | O_CLOEXEC));
            // An flock belongs to the opening, not the process, so this descriptor conflicts with
            // one the save opens itself. It stays in `held` until the checks are done, because
            // closing it would release the lock.
            ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
        }
        if (c.kind == otherOwner && ::chown(f.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0) {
            fs::remove(f);  // only root can give a file away
            continue;
        }
        if (!c.stale) expected.push_back(c.name);
    }
    std::sort(expected.begin(), expected.end());

    HINI h = PrfOpenProfile(0, path.c_str());
    // The cleanup is part of a save, and a close with nothing changed makes none, so a value has
    // to change first.
    ASSERT_TRUE(write(h, "App", "a", "2"));
    ASSERT_TRUE(PrfCloseProfile(h));
    EXPECT_EQ(folderEntries(dir.path), expected);
    // The symbolic link among the entries points here, so this catches a cleanup that acts on the
    // target of a link.
    EXPECT_EQ(readFile(dir.file("elsewhere")), "not ours");
    for (int fd : held) ::close(fd);
}

// A profile kept in another folder and linked where the program looks for it is saved into that
// file, the link staying a link; one its owner made read-only is left as it is.
TEST(ProfileFile, ALinkedProfileIsSavedThroughTheLinkAndAReadOnlyOneIsLeftAlone) {
    struct Case {
        const char* what;
        bool linked;
        mode_t mode;
        bool saved;
    };
    const Case cases[] = {
        {"linked", true, 0600, true},
        {"linked, others may read it", true, 0644, true},
        {"read-only", false, 0400, false},
        {"read-only for everyone", false, 0444, false},
        {"linked to a read-only file", true, 0400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // The real file gets a folder of its own, so the listing below would show a temporary file
        // left beside the target.
        fs::create_directory(dir.file("dotfiles"));
        const std::string real = dir.file("dotfiles/p.ini");
        const std::string old = "[App]\nk = \"old\"\n";
        writeFile(real, old);
        ::chmod(real.c_str(), c.mode);
        std::string path = real;
        if (c.linked) {
            path = dir.file("p.ini");
            // The relative target counts from the folder that holds the link, not from the working
            // directory, so a save has to resolve it that way to reach the real file.
            fs::create_symlink("dotfiles/p.ini", path);
        }
        HINI h = PrfOpenProfile(0, path.c_str());
        ASSERT_NE(h, 0u);
        EXPECT_EQ(query(h, "App", "k"), "old");
        // Writing succeeds even for a read-only file, since it changes only memory; the refusal
        // comes at the close.
        ASSERT_TRUE(write(h, "App", "k", "new"));
        EXPECT_EQ(PrfCloseProfile(h) != FALSE, c.saved);
        if (c.linked) {
            EXPECT_TRUE(fs::is_symlink(path)) << "the link became a file of its own";
        }
        // A save tightens 0644 to 0600, while a refused one leaves 0400 or 0444 as it was.
        EXPECT_EQ(modeOf(real), c.saved ? 0600u : c.mode);
        if (c.saved) {
            EXPECT_NE(readFile(real).find("k = \"new\""), std::string::npos) << readFile(real);
        } else {
            EXPECT_EQ(readFile(real), old);
        }
        EXPECT_EQ(folderEntries(dir.file("dotfiles")), std::vector<std::string>{"p.ini"}) << "no temporary file is left";
        h = PrfOpenProfile(0, path.c_str());
        // After a refused save the changed value is gone with its handle, and the next open reads
        // "old" from the file again.
        EXPECT_EQ(query(h, "App", "k"), c.saved ? "new" : "old");
        PrfCloseProfile(h);
    }
}

TEST(ProfileFile, OnlyRegularFilesOpen) {
    TempDir dir;
    EXPECT_EQ(PrfOpenProfile(0, nullptr), 0u);
    EXPECT_EQ(PrfOpenProfile(0, ""), 0u);
    EXPECT_EQ(PrfOpenProfile(0, dir.path.c_str()), 0u) << "a folder";
    // Opening a pipe for reading normally waits for a writer. None ever comes here, so a plain
    // open would hang the test.
    std::string fifo = dir.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(PrfOpenProfile(0, fifo.c_str()), 0u) << "a pipe must neither open nor block";
    EXPECT_EQ(PrfOpenProfile(0, dir.file("missing/x.ini").c_str()), 0u) << "a folder that does not exist";
}

// Every step of a save that can fail leaves the old file as it was, byte for byte.
TEST(ProfileFile, FailedSaveKeepsTheOldFile) {
    struct Case {
        pm::ProfileFault fault;
        bool damaged;  // a file that was not read whole also needs its copy kept
    };
    // The backup step appears only with a damaged file, because a file that was read whole is not
    // copied.
    const Case cases[] = {
        {pm::ProfileFault::createTemp, false}, {pm::ProfileFault::write, false},
        {pm::ProfileFault::sync, false},       {pm::ProfileFault::rename, false},
        {pm::ProfileFault::backup, true},      {pm::ProfileFault::write, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        TempDir dir;
        std::string path = dir.file("f.ini");
        std::string old = "[App]\nk = \"old value\"\nother = int32 7\n";
        if (c.damaged) old += "garbage line\n";
        writeFile(path, old);
        HINI h = PrfOpenProfile(0, path.c_str());
        ASSERT_NE(h, 0u);
        ASSERT_TRUE(write(h, "App", "k", std::string(5000, 'n')));
        // Set after the open and the write, so that only the save meets the fault, and cleared
        // before the next case opens its file.
        pm::setProfileFault(c.fault);
        EXPECT_FALSE(PrfCloseProfile(h));
        pm::setProfileFault(pm::ProfileFault::none);
        EXPECT_EQ(readFile(path), old);
        std::vector<std::string> expected = {"f.ini"};
        // When writing the new file fails, the copy of the damaged original has already been made
        // and stays. When the copy itself fails, nothing is left beside the old file.
        if (c.damaged && c.fault != pm::ProfileFault::backup) expected.push_back("f.ini.bad");
        EXPECT_EQ(folderEntries(dir.path), expected) << "temporary files are removed";
    }
}

// A real full disk: the file size limit makes the writer's write() fail.
TEST(ProfileFile, FileSizeLimitDuringSaveKeepsTheOldFile) {
    TempDir dir;
    std::string path = dir.file("full.ini");
    std::string old = "[App]\nk = \"old\"\n";
    writeFile(path, old);
    HINI h = PrfOpenProfile(0, path.c_str());
    ASSERT_TRUE(write(h, "App", "k", std::string(100000, 'n')));

    rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // Only the soft limit is lowered, so it can be raised again without privileges.
    rlimit small = saved;
    small.rlim_cur = 4096;
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // write() fail with an error that the save can report.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are back, as the limit
    // holds for the whole process and could also hit the test's own output to a file.
    BOOL ok = PrfCloseProfile(h);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(ok);
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(folderEntries(dir.path), std::vector<std::string>{"full.ini"});
}

// Damaged files load what is valid; what the user had is copied aside before it is replaced.
TEST(ProfileFile, DamagedFilesLoadWhatIsValid) {
    std::string garbage;
    // The fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) garbage += static_cast<char>(rng() & 0xFF);
    std::string longLine = "huge = \"" + std::string(PRF_MAXVALUE + 10, 'x') + "\"\n";

    struct Case {
        const char* name;
        std::string text;
        // False means that something in the text is skipped or merged, and so the first save must
        // leave a .bad copy.
        bool whole;
        std::vector<std::pair<std::string, std::string>> expect;  // key in [App] -> value
    };
    const std::string good = "[App]\na = \"1\"\n";
    // A last line without a newline counts as cut even when it parses: "int32 12" might have been
    // the start of a longer number. Repeats count as damage too, though their content loads. An
    // int32 may be written signed or unsigned, so -2147483648 gives 00 00 00 80 and 4294967295
    // gives four FF bytes, while 5000000000 fits neither range.
    const std::vector<Case> cases = {
        {"clean with comments and CRLF", "; note\r\n[App]\r\na = \"1\"\r\n\r\n# more\n", true, {{"a", "1"}}},
        {"unknown section kept", good + "[Elsewhere]\nz = \"9\"\n", true, {{"a", "1"}}},
        {"cut in a line", good + "b = \"23", false, {{"a", "1"}, {"b", "<missing>"}}},
        {"cut before a padding length", good + "b = \"2\" size 26", false, {{"b", "<missing>"}}},
        {"cut in a number", good + "n = int32 12", false, {{"n", "<missing>"}}},
        {"binary garbage", good + garbage + "\n[App]\nc = \"3\"\n", false, {{"a", "1"}, {"c", "3"}}},
        {"garbage only", garbage, false, {}},
        {"overlong value", good + longLine + "c = \"3\"\n", false, {{"huge", "<missing>"}, {"c", "3"}}},
        {"padding beyond the limit", good + "p = \"x\" size 4000000000\n", false, {{"p", "<missing>"}}},
        {"padding shorter than text", good + "p = \"xyz\" size 2\n", false, {{"p", "<missing>"}}},
        {"duplicate key: the later wins", good + "a = \"2\"\n", false, {{"a", "2"}}},
        {"repeated section joins", good + "[Other]\n[App]\nb = \"2\"\n", false, {{"a", "1"}, {"b", "2"}}},
        {"key before any section", "x = \"0\"\n" + good, false, {{"a", "1"}, {"x", "<missing>"}}},
        {"bad escapes and forms", good + "e = \"\\q\"\nf = \"\\x4\"\ng = hex 0\nh = int32 5000000000\ni = bogus\n",
         false, {{"e", "<missing>"}, {"f", "<missing>"}, {"g", "<missing>"}, {"h", "<missing>"}, {"i", "<missing>"}}},
        {"name with NUL escape", good + "bad\\x00 = \"1\"\n", false, {{"a", "1"}}},
        {"broken section header", "[App\na = \"1\"\n", false, {{"a", "<missing>"}}},
        {"hand-written forms", "[App]\n  spaced\t=\t\"v\"  \nh = hex 0A0b \nn = int32 -2147483648\nu = int32 4294967295\n",
         true, {{"spaced", "v"}, {"h", "\n\x0b"}, {"n", bytes({0, 0, 0, 0x80})}, {"u", bytes({0xFF, 0xFF, 0xFF, 0xFF})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("d.ini");
        writeFile(path, c.text);
        HINI h = PrfOpenProfile(0, path.c_str());
        ASSERT_NE(h, 0u);
        for (const auto& [key, value] : c.expect) EXPECT_EQ(query(h, "App", key.c_str()), value) << key;
        // The first save keeps a copy of a file that was not read whole.
        ASSERT_TRUE(write(h, "App", "saved", "yes"));
        ASSERT_TRUE(PrfCloseProfile(h));
        EXPECT_EQ(fs::exists(path + ".bad"), !c.whole);
        if (!c.whole) {
            EXPECT_EQ(readFile(path + ".bad"), c.text);
            EXPECT_EQ(modeOf(path + ".bad"), 0600u);
        }
        // The same expectations now hold for the rewritten file, so the save has kept what was
        // loaded and has not brought back what was skipped.
        h = PrfOpenProfile(0, path.c_str());
        EXPECT_EQ(query(h, "App", "saved"), "yes");
        for (const auto& [key, value] : c.expect) EXPECT_EQ(query(h, "App", key.c_str()), value) << key;
        // The name is a plain pointer, and the std::string makes this compare text instead of
        // addresses. The expectations above look only into [App], so the other section is checked
        // here.
        if (c.name == std::string("unknown section kept")) {
            EXPECT_EQ(query(h, "Elsewhere", "z"), "9");
        }
        ASSERT_TRUE(write(h, "App", "saved", "again"));
        PrfCloseProfile(h);
        // The rewritten file is whole: a second save makes no new copy.
        fs::remove(path + ".bad");
        h = PrfOpenProfile(0, path.c_str());
        write(h, "App", "saved", "third");
        PrfCloseProfile(h);
        EXPECT_FALSE(fs::exists(path + ".bad"));
    }
}

// A file of many small sections and keys is read in one pass, whatever repeats in it.
TEST(ProfileFile, ManySectionsAndKeysLoad) {
    TempDir dir;
    std::string path = dir.file("many.ini");
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "[s" + std::to_string(i) + "]\nk = \"" + std::to_string(i) + "\"\n";
    // Returns to a section met near the start, so the reader has to find it again among 100000.
    text += "[s5]\n";
    // The remainder makes each key from k0 to k49999 come twice. Searching all earlier keys for
    // every line would make the time grow with the square of the count.
    for (int i = 0; i < 100000; ++i) text += "k" + std::to_string(i % 50000) + " = \"v\"\n";
    writeFile(path, text);
    HINI h = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(query(h, "s99999", "k"), "99999");
    EXPECT_EQ(query(h, "s5", "k"), "5");
    EXPECT_EQ(query(h, "s5", "k49999"), "v");
    // Taking a section out of the middle may shift those behind it, so s8 is looked up next to
    // show that lookups still land on the right one.
    EXPECT_TRUE(PrfWriteProfileData(h, "s7", nullptr, nullptr, 0));
    EXPECT_EQ(query(h, "s7", "k"), "<missing>");
    EXPECT_EQ(query(h, "s8", "k"), "8") << "the sections after a deleted one are still found";
    PrfCloseProfile(h);
}

TEST(ProfileFile, OversizedFileLoadsItsBeginning) {
    TempDir dir;
    std::string path = dir.file("big.ini");
    std::string text = "[App]\na = \"1\"\n";
    // Comment lines add length but no values, so it is the size of the file that is tested here
    // and not the amount of data held.
    std::string filler = "; " + std::string(1000, '-') + "\n";
    while (text.size() < 17u * 1024 * 1024) text += filler;
    text += "b = \"2\"\n";
    writeFile(path, text);
    HINI h = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(query(h, "App", "a"), "1");
    EXPECT_EQ(query(h, "App", "b"), "<missing>");
    // This forces a save, and the new file cannot contain the part that was not read, such as key
    // b. The copy is then the one place where that part survives.
    write(h, "App", "c", "3");
    ASSERT_TRUE(PrfCloseProfile(h));
    EXPECT_EQ(fs::file_size(path + ".bad"), text.size()) << "the whole original is kept, not just what was read";
}

// Padding multiplies a short line into a large value: what the file may make the program hold is
// bounded, the rest is skipped as damaged, and the reader goes on after it.
TEST(ProfileFile, APaddingBombLoadsWithinItsBound) {
    TempDir dir;
    std::string path = dir.file("bomb.ini");
    std::string text = "[App]\nfirst = \"1\"\n";
    const int bombs = 40;  // 40 MiB asked for in 1 KB of text
    // Each line is a few dozen bytes long and asks for 1048576 bytes of NULs, the largest single
    // value allowed.
    for (int i = 0; i < bombs; ++i) text += "k" + std::to_string(i) + " = \"\" size 1048576\n";
    text += "last = \"2\"\n";
    writeFile(path, text);
    HINI h = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(h, 0u);
    size_t held = 0;
    int loaded = 0;
    for (int i = 0; i < bombs; ++i) {
        ULONG size = 0;
        if (PrfQueryProfileSize(h, "App", ("k" + std::to_string(i)).c_str(), &size)) {
            // A padded value loads at its full size or not at all; it is not shortened to fit what
            // is left of the bound.
            EXPECT_EQ(size, PRF_MAXVALUE);
            held += size;
            ++loaded;
        }
    }
    EXPECT_LE(held, PRF_MAXPROFILE);
    EXPECT_GE(loaded, 14) << "the bound is the stated one, not a smaller one";
    EXPECT_EQ(query(h, "App", "first"), "1");
    EXPECT_EQ(query(h, "App", "last"), "2") << "a line that fits after the bound is reached still loads";
    // With the bound used up by the load, another value of full size has no room, while the three
    // bytes of "yes" below still fit.
    EXPECT_FALSE(PrfWriteProfileData(h, "App", "more", std::string(PRF_MAXVALUE, 'x').data(), PRF_MAXVALUE))
        << "a write past the bound fails";
    ASSERT_TRUE(write(h, "App", "saved", "yes"));
    ASSERT_TRUE(PrfCloseProfile(h));
    EXPECT_EQ(readFile(path + ".bad"), text) << "the file is damaged: its copy is kept";
}

// Whatever sections and values go in, the text form gives them back and reads as whole; random
// bytes never break the reader.
TEST(ProfileText, FormatThenParseIsExactAndNoiseIsSafe) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        std::vector<pm::ProfileSection> in;
        int nsec = 1 + static_cast<int>(rng() % 3);
        for (int s = 0; s < nsec; ++s) {
            pm::ProfileSection sec;
            // The number keeps the names distinct whatever random byte follows, since a repeated
            // section or key would make the text read as damaged. The byte runs from 1 to 255,
            // leaving out NUL, which a name cannot hold.
            sec.name = "S" + std::to_string(s) + std::string(1, static_cast<char>(1 + rng() % 255));
            // From 0 to 7 keys, so a section without keys has to come back as well.
            int nkey = static_cast<int>(rng() % 8);
            for (int k = 0; k < nkey; ++k) {
                std::string key = "k" + std::to_string(k) + std::string(1, static_cast<char>(1 + rng() % 255));
                // About one value in six is 262 bytes long and the others 0 to 11, which covers
                // empty values and the four-byte ones that may be written as numbers.
                size_t len = rng() % 6 == 0 ? 262 : rng() % 12;
                std::string value;
                // Textual values use the printable characters from space to '~', the others any
                // byte, so both the quoted and the hex forms come up.
                bool textual = rng() % 2;
                for (size_t i = 0; i < len; ++i)
                    value += textual ? static_cast<char>(' ' + rng() % 95) : static_cast<char>(rng() & 0xFF);
                // Turns the second half into NULs to reach the padded form: of 11 bytes the first
                // 5 stay and 6 become NUL.
                if (rng() % 3 == 0 && !value.empty()) value.replace(value.size() / 2, std::string::npos, value.size() - value.size() / 2, '\0');
                sec.keys.emplace_back(key, value);
            }
            in.push_back(sec);
        }
        std::string text = pm::formatProfile(in);
        bool whole = false;
        auto out = pm::parseProfile(text, &whole);
        EXPECT_TRUE(whole) << text;
        // Has to stop the test on a mismatch, because the loop below indexes `out` by the
        // positions of `in`.
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            EXPECT_EQ(out[i].name, in[i].name);
            EXPECT_EQ(out[i].keys, in[i].keys) << text;
        }
        // The same text with bytes flipped or cut parses to something without crashing.
        std::string noisy = text;
        for (int f = 0; f < 5 && !noisy.empty(); ++f) noisy[rng() % noisy.size()] = static_cast<char>(rng() & 0xFF);
        // Cuts to a random length from nothing up to the full text, so the end may fall inside a
        // header, an escape or a number.
        noisy.resize(rng() % (noisy.size() + 1));
        // The result is ignored on purpose, since damaged text has no single right reading; what
        // counts is that the call returns.
        pm::parseProfile(noisy, &whole);
    }
}
