// Profile internals shared with the tests: the text form of a profile and a fault switch for the
// file writer.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "pm/prf/prf.h"

namespace pm {

struct ProfileSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;  // in file order; values are raw bytes
};

// Turns sections into the file's text.
std::string formatProfile(const std::vector<ProfileSection>& sections);

// What a profile holds in memory as counted against its bound: the bytes of every name and value,
// and PROFILE_ENTRY_COST for each section and key (its records and index entries).
inline constexpr size_t PROFILE_ENTRY_COST = 32;
size_t profileBytes(const std::vector<ProfileSection>& sections);

// Reads the file's text. Lines that cannot be understood are skipped, and so is every line that
// would take what is read past limit bytes (as profileBytes counts); *whole is set to false when
// anything was skipped, repeated or cut off.
std::vector<ProfileSection> parseProfile(const std::string& text, bool* whole, size_t limit = PRF_MAXPROFILE);

// Makes the next saves fail at one step, as a full disk or an I/O error would.
enum class ProfileFault { none, createTemp, write, sync, rename, backup };
void setProfileFault(ProfileFault fault);

}  // namespace pm
