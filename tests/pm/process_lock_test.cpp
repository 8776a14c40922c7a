#include "pm/dos/process_lock.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(ProcessLock, TakenOnceHeldForTheProcessAndRefusedToAnotherOpening) {
    auto dir = std::filesystem::temp_directory_path() / ("tarvex-plock-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string path = (dir / "p.lock").string();

    pm::ProcessLock first = pm::lockForProcess(path);
    EXPECT_EQ(first.outcome, pm::ProcessLock::Outcome::taken);
    // Asked again, this process already holds it.
    EXPECT_EQ(pm::lockForProcess(path).outcome, pm::ProcessLock::Outcome::taken);
    // The file names the holder, and any other opening of it (another program's) is refused.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), std::to_string(getpid()) + "\n");
    int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);

    // A lock that cannot be made says why.
    pm::ProcessLock none = pm::lockForProcess((dir / "missing" / "p.lock").string());
    EXPECT_EQ(none.outcome, pm::ProcessLock::Outcome::unavailable);
    EXPECT_EQ(none.error, ENOENT);
    std::filesystem::remove_all(dir);
}

}  // namespace
