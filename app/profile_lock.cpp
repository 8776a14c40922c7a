/*
 * Derives the lock file's path from the profile's and takes that lock for the process, giving back
 * either an empty string or the refusal to print.
 */
#include "app/profile_lock.h"

#include <filesystem>
#include <system_error>

#include "pm/dos/module.h"
#include "pm/dos/process_lock.h"

std::string profileLockPath(const std::string& profilePath) {
    std::error_code ec;
    // Resolving the path makes different spellings of one profile meet at the same lock; if that
    // fails, the path is used as given.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(profilePath, ec);
    return (ec ? profilePath : resolved.string()) + ".lock";
}

std::string claimProfile(const std::string& profilePath) {
    if (profilePath.empty()) return {};
    std::string lockPath = profileLockPath(profilePath);
    std::string folder = std::filesystem::path(lockPath).parent_path().string();
    if (!folder.empty() && !pm::folderWritable(folder)) pm::makeFolders(folder);
    pm::ProcessLock lock = pm::lockForProcess(lockPath);
    if (lock.outcome != pm::ProcessLock::Outcome::heldElsewhere) return {};
    // Without a positive process number the message leaves the holder out.
    std::string holder = lock.holder > 0 ? " (process " + std::to_string(lock.holder) + ")" : "";
    return "tarvex-monitor: another monitor" + holder + " already keeps its settings in " + profilePath +
           "; start this one with --profile and a file of its own";
}
