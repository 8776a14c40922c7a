/*
 * Checks the splitting of a parameter string into words and the start of programs by WinStartApp.
 * The splitter is called directly with small buffers; the starts run the record_args helper and
 * compare its record with what was asked for. What the child inherits, such as the record's path,
 * PATH and the marker value, must be in the environment before the start. Failed starts must
 * answer 0 and leave no record behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pm/shl/shl.h"
#include "spawn_record.h"

namespace {

// Copies the words into strings before the local buffer that holds their text goes away. The test
// texts must stay within 512 bytes and 64 words, or the result is cut short.
std::vector<std::string> split(const char* text) {
    char buffer[512];
    PCSZ words[64];
    ULONG n = shlSplitParameters(text, buffer, sizeof buffer, words, 64);
    return std::vector<std::string>(words, words + n);
}

// The record only borrows the caller's strings, which have to live until WinStartApp returns.
// SAF_INSTALLEDCMDLINE selects the parameters in the record, so the call's own parameter argument
// can be null. An argument vector, when given, takes the place of the parameter string.
HAPP start(const std::string& exe, const char* parameters, const char* dir = nullptr,
           const PCSZ* arguments = nullptr) {
    PROGDETAILS d;
    d.Length = sizeof d;
    d.pszExecutable = exe.c_str();
    d.pszParameters = parameters;
    d.pszStartupDir = dir;
    d.apszArguments = arguments;
    return WinStartApp(NULLHANDLE, &d, nullptr, nullptr, SAF_INSTALLEDCMDLINE);
}

// The temporary stream is closed at the end of its statement, so the text is on file before the
// mode changes. The mode is set by chmod because a stream creates files without execute
// permission.
std::string writeFile(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
    return path;
}

}  // namespace

// Double quotes group blanks and are removed, even inside a word: a"b c"d gives the single word ab
// cd. A backslash is an ordinary character and does not escape a quote, so in the last case the
// quote after it opens a group that holds the blank.
TEST(ShellSplitParameters, WordsQuotesAndNothingElse) {
    struct Case {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b", {"a", "b"}},
        {"  a \t b  ", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"x \"\" y", {"x", "", "y"}},
        {"'a b'", {"'a", "b'"}},
        {"\"open to the end", {"open to the end"}},
        {"$HOME;rm${IFS}-rf|x>y`z`\\n&&*?~", {"$HOME;rm${IFS}-rf|x>y`z`\\n&&*?~"}},
        {"back\\\"slash x\"", {"back\\slash x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(split(c.text), c.words) << "text: " << c.text;
}

TEST(ShellSplitParameters, StopsAtTheBufferEnd) {
    char buffer[8];
    PCSZ words[8];
    // "abc" and "def" fit with their NULs (8 bytes); "gh" does not and is dropped.
    ULONG n = shlSplitParameters("abc def gh", buffer, sizeof buffer, words, 8);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(words[0], "abc");
    EXPECT_STREQ(words[1], "def");
    // Here the word limit stops the split: "a b c" needs 6 of the 8 bytes, but there is room for
    // only 2 words.
    EXPECT_EQ(shlSplitParameters("a b c", buffer, sizeof buffer, words, 2), 2u);
}

TEST(ShellStartApp, ArgumentsDirectoryEnvironmentAndDescriptors) {
    RecordDir rec;
    setenv("RECORD_ARGS_MARK", "inherited value", 1);
    // A descriptor of ours that is not close-on-exec must not reach the program either.
    int leaky = open("/dev/null", O_RDONLY);
    // The number must lie above the standard three, or the later comparison with 0, 1 and 2 could
    // not tell a leak. It stays open until the start has returned.
    ASSERT_GE(leaky, 3);
    const char* params = "plain \"two words\" 'single' $HOME;ls|cat>x `id` a\\b \"\" *";
    HAPP app = start(recordArgsPath(), params, rec.dir().c_str());
    close(leaky);
    ASSERT_NE(app, 0u);
    auto r = rec.wait();
    ASSERT_TRUE(r);
    std::vector<std::string> expected = {recordArgsPath(), "plain", "two words", "'single'", "$HOME;ls|cat>x",
                                         "`id`",           "a\\b",  "",          "*"};
    EXPECT_EQ(r->args, expected);
    EXPECT_EQ(std::filesystem::canonical(r->cwd), std::filesystem::canonical(rec.dir()));
    EXPECT_EQ(r->env, "inherited value");
    std::vector<int> fds = r->fds;
    // The helper lists its descriptors in directory order, which is not guaranteed to be sorted.
    std::sort(fds.begin(), fds.end());
    EXPECT_EQ(fds, (std::vector<int>{0, 1, 2}));
    // The handle serves as the process id. A zombie keeps its entry in /proc, so the entry
    // vanishes only after the process has been reaped.
    EXPECT_TRUE(processReaped(static_cast<long>(app))) << "the ended program stays a zombie";
}

TEST(ShellStartApp, ArgumentVectorIsPassedExactly) {
    RecordDir rec;
    PCSZ args[] = {"a b", "\"quoted\"", "", "%s;$(x)", nullptr};
    // The vector wins over "ignored words", and its elements are not split again: quotes, blanks
    // and the empty string arrive unchanged.
    HAPP app = start(recordArgsPath(), "ignored words", nullptr, args);
    ASSERT_NE(app, 0u);
    auto r = rec.wait();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->args, (std::vector<std::string>{recordArgsPath(), "a b", "\"quoted\"", "", "%s;$(x)"}));
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    EXPECT_EQ(r->cwd, cwd) << "no start-up directory: ours";
}

TEST(ShellStartApp, BareNameIsLookedUpAlongPath) {
    RecordDir rec;
    std::string dir = std::filesystem::path(recordArgsPath()).parent_path();
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The directory that does not exist comes first, so the search has to go on past a failure.
    // PATH is restored before the assertion, which would leave the test at once if it failed.
    setenv("PATH", ("/nonexistent:" + dir + ":" + oldPath).c_str(), 1);
    HAPP app = start("record_args", "x");
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_NE(app, 0u);
    auto r = rec.wait();
    ASSERT_TRUE(r);
    // The program sees the name as it was given, not the path where it was found.
    EXPECT_EQ(r->args, (std::vector<std::string>{"record_args", "x"}));
}

TEST(ShellStartApp, NothingStartsAndNoShellRuns) {
    RecordDir rec;
    std::string marker = rec.dir() + "/shell-ran";
    // Executable text without an interpreter line: a shell would run it; exec refuses it.
    std::string script = writeFile(rec.dir() + "/script", "touch " + marker + "\n", 0755);
    std::string plainFile = writeFile(rec.dir() + "/not-executable", "data\n", 0644);
    std::string longDir(CCHMAXPATH, 'd');
    longDir[0] = '/';
    struct Case {
        const char* what;
        std::string exe;
        const char* dir;
    } cases[] = {
        {"empty path", "", nullptr},
        {"missing program", rec.dir() + "/missing", nullptr},
        {"missing bare name", "tarvex-no-such-program-here", nullptr},
        {"a directory", rec.dir(), nullptr},
        {"not executable", plainFile, nullptr},
        {"no interpreter line", script, nullptr},
        {"start-up directory too long", recordArgsPath(), longDir.c_str()},
        {"start-up directory missing", recordArgsPath(), "/nonexistent/dir"},
    };
    // The answer must already tell of a failed exec or directory change, not just of a failed
    // fork.
    for (const auto& c : cases) EXPECT_EQ(start(c.exe, "a b", c.dir), 0u) << c.what;
    EXPECT_EQ(WinStartApp(NULLHANDLE, nullptr, nullptr, nullptr, 0), 0u);
    PROGDETAILS shortRecord;
    shortRecord.Length = 8;
    shortRecord.pszExecutable = recordArgsPath().c_str();
    EXPECT_EQ(WinStartApp(NULLHANDLE, &shortRecord, nullptr, nullptr, 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_FALSE(std::filesystem::exists(rec.out()));
}

TEST(ShellStartApp, CallParametersWithoutInstalledCommandLine) {
    RecordDir rec;
    PROGDETAILS d;
    d.Length = sizeof d;
    std::string exe = recordArgsPath();
    d.pszExecutable = exe.c_str();
    d.pszParameters = "from record";
    // Without SAF_INSTALLEDCMDLINE the parameters of the call replace those of the record; they
    // are not appended to them.
    HAPP app = WinStartApp(NULLHANDLE, &d, "from \"the call\"", nullptr, 0);
    ASSERT_NE(app, 0u);
    auto r = rec.wait();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->args, (std::vector<std::string>{exe, "from", "the call"}));
}
