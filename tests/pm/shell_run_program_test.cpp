/*
 * Checks the start of a program from a path and its parameters, given as one string, as a list of
 * arguments, or through settings read when a message is handled. Where a start should succeed, the
 * program is the record_args helper, whose record shows the arguments it really got. A RecordDir
 * has to exist before the start, because the helper learns from the environment where to write. A
 * start that fails answers 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings.h"
#include "spawn_record.h"
#include "core/run_program.h"

TEST(RunProgramStartupDir, CutAtTheLastSlash) {
    struct Case {
        std::string path;
        BOOL fits;
        std::string dir;
    } cases[] = {
        {"/opt/tools/reader", TRUE, "/opt/tools"},
        {"reader", TRUE, ""},
        {"/reader", TRUE, "/"},
        {"tools/reader", TRUE, "tools"},
        {"/opt/tools/", TRUE, "/opt/tools"},
        {"", TRUE, ""},
        {"/" + std::string(258, 'x'), TRUE, "/"},
        {"/" + std::string(259, 'x'), FALSE, ""},
    };
    for (const auto& c : cases) {
        char dir[CCHMAXPATH];
        // The fill shows whether the buffer was written: even when the answer is FALSE it must
        // hold an empty string. The limit counts the whole path, since 259 characters fit and 260
        // do not, though the directory is "/" in both cases.
        std::memset(dir, '#', sizeof dir);
        EXPECT_EQ(runProgramStartupDir(c.path.c_str(), dir), c.fits) << c.path;
        EXPECT_EQ(std::string(dir), c.dir) << c.path;
    }
}

TEST(RunProgram, StartsInItsOwnDirectoryWithItsParameters) {
    RecordDir rec;
    HAPP app = runProgram(recordArgsPath().c_str(), "--mail \"In Box\" ;x");
    ASSERT_NE(app, 0u);
    auto r = rec.wait();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->args, (std::vector<std::string>{recordArgsPath(), "--mail", "In Box", ";x"}));
    EXPECT_EQ(std::filesystem::canonical(r->cwd),
              std::filesystem::canonical(std::filesystem::path(recordArgsPath()).parent_path()));
}

TEST(RunProgram, ArgumentsOneByOne) {
    RecordDir rec;
    PCSZ args[] = {"site with \"quotes\" and blanks", nullptr};
    ASSERT_NE(runProgramWithArguments(recordArgsPath().c_str(), args), 0u);
    auto r = rec.wait();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->args, (std::vector<std::string>{recordArgsPath(), "site with \"quotes\" and blanks"}));
}

TEST(RunProgram, NothingStartsForAnEmptyOrOverlongPath) {
    RecordDir rec;
    EXPECT_EQ(runProgram("", ""), 0u);
    EXPECT_EQ(runProgram(nullptr, ""), 0u);
    // A path of 260 bytes whose directory part alone would still fit.
    std::string longName = recordArgsPath();
    // The helper's own path must not be longer than CCHMAXPATH, or this unsigned subtraction
    // wraps.
    longName += std::string(CCHMAXPATH - longName.size(), 'x');
    ASSERT_EQ(longName.size(), CCHMAXPATH);
    EXPECT_EQ(runProgram(longName.c_str(), ""), 0u);
    EXPECT_FALSE(std::filesystem::exists(rec.out()));
}

TEST(RunProgramMessage, ReadsTheSettingsWhenHandled) {
    RecordDir rec;
    // With these first values no program could start. The message parameters carry the addresses
    // of the settings, so both objects must live until the message is handled.
    StringSetting path("/nonexistent/program");
    StringSetting parameters("old");
    MPARAM mp1 = MPFROMP(&path);
    MPARAM mp2 = MPFROMP(&parameters);
    // The settings change after the request was made and before it is handled.
    path.set(recordArgsPath().c_str());
    parameters.set("new \"and live\"");
    ASSERT_NE(runProgramMessage(mp1, mp2), 0u);
    auto r = rec.wait();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->args, (std::vector<std::string>{recordArgsPath(), "new", "and live"}));
    EXPECT_EQ(runProgramMessage(0, 0), 0u);
}

TEST(RunProgramMessage, NoParameterSetting) {
    RecordDir rec;
    StringSetting path(recordArgsPath().c_str());
    ASSERT_NE(runProgramMessage(MPFROMP(&path), MPVOID), 0u);
    auto r = rec.wait();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->args, (std::vector<std::string>{recordArgsPath()}));
}
