// Moving the settings between the Settings record and the profile file, and the site list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/settings.h"
#include "pm/types.h"

// Application name under which every setting is stored.
inline constexpr const char* kProfileApp = "Zelko";
// Key of the site list, stored apart from the table.
inline constexpr const char* kSiteListKey = "cConnSites";

// What the loader does with a stored integer outside [minValue, maxValue].
enum class OutOfRange { keep, clamp, useDefault };

// One row of the profile key table: the key and the setting it stores. A key that begins with 'c'
// is a string setting (stringSetting), every other key an integer setting (intSetting).
struct ProfileKey {
    const char* key;
    IntSetting SettingsRecord::*intSetting;
    StringSetting SettingsRecord::*stringSetting;
    int32_t minValue;
    int32_t maxValue;
    OutOfRange outOfRange;
};

inline constexpr size_t kProfileKeyCount = 64;
extern const ProfileKey ProfileKeyTable[kProfileKeyCount];

// String settings stored scrambled (with swapNibbles) when iEncripted is 1.
inline constexpr size_t kScrambledKeyCount = 2;
extern const char* const ScrambledKeys[kScrambledKeyCount];
bool isScrambledKey(const char* key);

// Exchanges the two 4-bit halves of every byte before the NUL. Applying it twice gives the text back.
void swapNibbles(char* text);

// Guards Settings.SiteList. Start-up creates it (unnamed, shared, not owned) before loadSettings
// and closes it after the last saveSettings.
extern HMTX siteListMutex;

// A new heap copy (malloc; the caller frees it with free) of the site list text, taken under
// siteListMutex; null when no memory is left.
char* copySiteList();
// Puts text (a malloc'd NUL-terminated buffer whose ownership passes over; null for the empty
// text) in place of the site list under siteListMutex and frees the old text afterwards.
void installSiteList(char* text);

// The profile's file name for an executable: its extension (a dot after the last '/') replaced by
// ".ini", or ".ini" appended when it has none.
std::string profileNameFor(const std::string& executablePath);
// Makes path the profile file for the rest of the run (--profile), made absolute against the
// current folder; empty goes back to the usual place.
void useProfileFile(const std::string& path);
// Full path of the profile file, or empty when the executable's path cannot be obtained. The
// file given to useProfileFile when there is one; else the profile lies beside the executable; when that folder cannot be written, or is one of the
// system's program folders (/usr/bin, /usr/local/bin, ...), it lies in
// $XDG_CONFIG_HOME/tarvex-monitor/ (default ~/.config/tarvex-monitor/) under the same name.
std::string profilePath();
// Opens the profile at profilePath (created when missing); 0 when there is none.
HINI openProfile();

// Fills Settings and the site list from the profile (start-up, once).
void loadSettings();
// Writes every setting and the site list to the profile (shutdown, and each time the notebook
// closes, both after rememberShownInterfaceBeforeSave).
void saveSettings();
// Whether the last loadSettings found the key in the profile.
bool settingWasStored(const char* key);
