// One monitor per profile: two copies writing the same file would lose each other's settings.
#pragma once

#include <string>

// The lock file of a profile: the file the path leads to (links followed), with ".lock" added.
std::string profileLockPath(const std::string& profilePath);

// Takes the profile's lock for the rest of the run, making the profile's folder when it is
// missing. Empty when this monitor may go on, which it also may when no lock can be made there
// (a folder nobody may write: the profile cannot be written either); else the line that
// refuses the start, naming the profile and the monitor that holds it.
std::string claimProfile(const std::string& profilePath);
