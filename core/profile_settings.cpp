#include "core/profile_settings.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/globals.h"
#include "pm/dos/dos.h"
#include "pm/dos/module.h"
#include "pm/prf/prf.h"

namespace {

constexpr int32_t kAnyMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kAnyMax = std::numeric_limits<int32_t>::max();

constexpr ProfileKey stringKey(const char* key, StringSetting SettingsRecord::*s) {
    return {key, nullptr, s, 0, 0, OutOfRange::keep};
}

constexpr ProfileKey intKey(const char* key, IntSetting SettingsRecord::*i, int32_t lo, int32_t hi,
                            OutOfRange rule) {
    return {key, i, nullptr, lo, hi, rule};
}

constexpr ProfileKey anyInt(const char* key, IntSetting SettingsRecord::*i) {
    return {key, i, nullptr, kAnyMin, kAnyMax, OutOfRange::keep};
}

// A choice among a few values: anything else falls back to the default.
constexpr ProfileKey choice(const char* key, IntSetting SettingsRecord::*i, int32_t hi) {
    return intKey(key, i, 0, hi, OutOfRange::useDefault);
}

// A count or percentage: brought into its range.
constexpr ProfileKey bounded(const char* key, IntSetting SettingsRecord::*i, int32_t lo, int32_t hi) {
    return intKey(key, i, lo, hi, OutOfRange::clamp);
}

using S = SettingsRecord;

}  // namespace

HMTX siteListMutex = 0;

const ProfileKey ProfileKeyTable[kProfileKeyCount] = {
    // Any stored value is taken; the loader then settles it to 1 (see loadSettings).
    anyInt("iEncripted", &S::iEncripted),
    stringKey("cConnRunProg", &S::cConnRunProg),
    stringKey("cConnProgParm", &S::cConnProgParm),
    stringKey("cFont1", &S::cFont1),
    stringKey("cFont2", &S::cFont2),
    stringKey("cFont3", &S::cFont3),
    stringKey("cFont4", &S::cFont4),
    stringKey("cMailProgParm", &S::cMailProgParm),
    stringKey("cMailProg", &S::cMailProg),
    stringKey("cMailRun", &S::cMailRun),
    stringKey("cMailServ", &S::cMailServ),
    stringKey("cMailUser", &S::cMailUser),
    stringKey("cMailPass", &S::cMailPass),
    stringKey("cMailPort", &S::cMailPort),
    choice("iCurrPalette", &S::iCurrPalette, 8),
    choice("iPal0", &S::iPal0, 0xFFFFFF),
    choice("iPal1", &S::iPal1, 0xFFFFFF),
    choice("iPal2", &S::iPal2, 0xFFFFFF),
    choice("iPal3", &S::iPal3, 0xFFFFFF),
    choice("iPal4", &S::iPal4, 0xFFFFFF),
    choice("iPal5", &S::iPal5, 0xFFFFFF),
    choice("iFloat", &S::iFloat, 1),
    choice("iLock", &S::iLock, 1),
    choice("iAttach", &S::iAttach, 1),
    choice("iDrawBorder", &S::iDrawBorder, 1),
    choice("iBtLeft", &S::iBtLeft, 4),
    choice("iBtRight", &S::iBtRight, 1),
    bounded("iSplit1", &S::iSplit1, 2, 98),
    bounded("iSplit2", &S::iSplit2, 2, 98),
    bounded("iSplit3", &S::iSplit3, 2, 98),
    // Within the frame's tracking boundary: beyond it a place only overflows or wraps.
    bounded("iStartX", &S::iStartX, -30000, 30000),
    bounded("iStartY", &S::iStartY, -30000, 30000),
    // No larger than the largest screen a display offers: a wild size from an edited file would
    // otherwise have the first placement ask for gigabytes of pixels and end the program at
    // every start.
    bounded("iSizeX", &S::iSizeX, 0, 16384),
    bounded("iSizeY", &S::iSizeY, 0, 16384),
    choice("iMailEnabled", &S::iMailEnabled, 1),
    choice("iMailLoop", &S::iMailLoop, 1),
    choice("iMailBeep", &S::iMailBeep, 1),
    choice("iMailRun", &S::iMailRun, 1),
    bounded("iMailInterval", &S::iMailInterval, 10, 999),
    bounded("iCPUInterval", &S::iCPUInterval, 1, 10),
    choice("iCPUGraph", &S::iCPUGraph, 2),
    choice("iCPUText", &S::iCPUText, 1),
    bounded("iIPInterval", &S::iIPInterval, 1, 100),
    choice("iIPGraphEnabled", &S::iIPGraphEnabled, 2),
    choice("iIPTotals", &S::iIPTotals, 2),
    choice("iIPCurrent", &S::iIPCurrent, 41),
    // The name of the shown interface, so a restart finds it whatever slot it has then.
    stringKey("cIPInterface", &S::cIPInterface),
    choice("iIPAdaptive", &S::iIPAdaptive, 1),
    bounded("iRAMInterval", &S::iRAMInterval, 1, 100),
    choice("iRAMUptime", &S::iRAMUptime, 1),
    choice("iRAMText", &S::iRAMText, 1),
    choice("iConnRunProg", &S::iConnRunProg, 1),
    choice("iConnBeep", &S::iConnBeep, 1),
    bounded("iConnInterval", &S::iConnInterval, 1, 999),
    choice("iRAMClock", &S::iRAMClock, 1),
    choice("iRAMMethod", &S::iRAMMethod, 1),
    // The CPU pane shows the whole machine and its busiest processor (1) or processors 0 and 1 (0).
    choice("iCPUAll", &S::iCPUAll, 1),
    // The mailbox's protocol: 0 POP3, 1 IMAP.
    choice("iMailProtocol", &S::iMailProtocol, 1),
    choice("iMailNotify", &S::iMailNotify, 1),
    choice("iConnNotify", &S::iConnNotify, 1),
    // Memory and rates in compact units ("21.3G", "1.2K/s") (1), or as the plain figures (0).
    choice("iCompactUnits", &S::iCompactUnits, 1),
    stringKey("cSourceUrl", &S::cSourceUrl),
    stringKey("cSourceUser", &S::cSourceUser),
    stringKey("cSourcePass", &S::cSourcePass),
};

const char* const ScrambledKeys[kScrambledKeyCount] = {"cMailPass", "cSourcePass"};

bool isScrambledKey(const char* key) {
    for (const char* k : ScrambledKeys)
        if (std::strcmp(k, key) == 0) return true;
    return false;
}

void swapNibbles(char* text) {
    for (auto* p = reinterpret_cast<unsigned char*>(text); p && *p; ++p)
        *p = static_cast<unsigned char>(((*p & 0x0F) << 4) | (*p >> 4));
}

// ---- site list -----------------------------------------------------------------------------------

char* copySiteList() {
    DosRequestMutexSem(siteListMutex, SEM_INDEFINITE_WAIT);
    const char* text = Settings.SiteList ? Settings.SiteList : "";
    size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    DosReleaseMutexSem(siteListMutex);
    return copy;
}

void installSiteList(char* text) {
    DosRequestMutexSem(siteListMutex, SEM_INDEFINITE_WAIT);
    char* old = Settings.SiteList;
    Settings.SiteList = text;
    DosReleaseMutexSem(siteListMutex);
    std::free(old);
}

// ---- where the profile is ------------------------------------------------------------------------

namespace {

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The system's folders of installed programs. A copy installed there (by a package or by
// `cmake --install`) keeps its settings in the user's folder even when it may write there, as
// root may: settings never land among the system's programs, and each user has their own.
bool systemProgramFolder(const std::string& folder) {
    static const char* const folders[] = {"/bin",       "/sbin",       "/usr/bin",       "/usr/sbin",
                                          "/usr/games", "/usr/local/bin", "/usr/local/sbin", "/usr/local/games"};
    for (const char* f : folders)
        if (folder == f) return true;
    return false;
}

void toBytes(int32_t v, unsigned char (&b)[4]) {
    auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
}

int32_t fromBytes(const unsigned char (&b)[4]) {
    uint32_t u = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    return static_cast<int32_t>(u);
}

int32_t settle(const ProfileKey& row, int32_t value, int32_t before) {
    if (value >= row.minValue && value <= row.maxValue) return value;
    switch (row.outOfRange) {
    case OutOfRange::keep: return value;
    case OutOfRange::clamp: return value < row.minValue ? row.minValue : row.maxValue;
    case OutOfRange::useDefault: break;
    }
    return before >= row.minValue && before <= row.maxValue ? before : row.minValue;
}

}  // namespace

std::string profileNameFor(const std::string& executablePath) {
    size_t dot = executablePath.rfind('.');
    size_t slash = executablePath.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return executablePath.substr(0, dot) + ".ini";
    return executablePath + ".ini";
}

namespace {
std::string chosenProfile;  // set once at start-up, before any thread
}  // namespace

void useProfileFile(const std::string& path) {
    if (path.empty() || path[0] == '/') {
        chosenProfile = path;
        return;
    }
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    chosenProfile = ec ? path : absolute.lexically_normal().string();
}

std::string profilePath() {
    if (!chosenProfile.empty()) return chosenProfile;
    std::string exe = pm::queryExecutablePath();
    if (exe.empty()) return {};
    std::string beside = profileNameFor(exe);
    if (!systemProgramFolder(folderOf(beside)) && pm::folderWritable(folderOf(beside))) return beside;
    // Installed system-wide, or where we may not write: keep the settings in the user's folder.
    std::string config = pm::userConfigFolder();
    if (config.empty()) return beside;
    return config + "/tarvex-monitor/" + beside.substr(beside.rfind('/') + 1);
}

HINI openProfile() {
    std::string path = profilePath();
    if (path.empty()) return 0;
    std::string folder = folderOf(path);
    if (!pm::folderWritable(folder)) pm::makeFolders(folder);
    return PrfOpenProfile(hab, path.c_str());
}

// ---- load and save -------------------------------------------------------------------------------

namespace {
// Which rows the last load found in the profile.
bool storedRows[kProfileKeyCount] = {};
}  // namespace

bool settingWasStored(const char* key) {
    for (size_t i = 0; i < kProfileKeyCount; ++i)
        if (std::strcmp(ProfileKeyTable[i].key, key) == 0) return storedRows[i];
    return false;
}

void loadSettings() {
    for (bool& b : storedRows) b = false;
    Settings.cFont1 = "8.Helv";
    Settings.cFont2 = "8.Helv";
    Settings.cFont3 = "8.Helv";
    Settings.cFont4 = "8.Helv";

    HINI hini = openProfile();
    if (!hini) {
        Settings.iEncripted = 1;
        return;
    }

    for (size_t i = 0; i < kProfileKeyCount; ++i) {
        const ProfileKey& row = ProfileKeyTable[i];
        if (row.key[0] == 'c') {
            StringSetting& setting = Settings.*row.stringSetting;
            char buf[StringSetting::kSize];
            setting.copyTo(buf);
            buf[StringSetting::kSize - 1] = '\0';
            ULONG cb = StringSetting::kSize - 1;
            storedRows[i] = PrfQueryProfileData(hini, kProfileApp, row.key, buf, &cb) != FALSE;
            // A text stored without its NUL (written by hand or by another tool) ends where its
            // bytes end, rather than running on into the tail of the value it replaces.
            if (storedRows[i] && cb > 0 && std::memchr(buf, '\0', cb) == nullptr) buf[cb] = '\0';
            setting.setBuffer(buf);
        } else {
            IntSetting& setting = Settings.*row.intSetting;
            int32_t before = setting;
            unsigned char bytes[4];
            toBytes(before, bytes);
            ULONG cb = 4;
            storedRows[i] = PrfQueryProfileData(hini, kProfileApp, row.key, bytes, &cb) != FALSE;
            setting = settle(row, fromBytes(bytes), before);
        }
    }

    ULONG size = 0;
    if (PrfQueryProfileSize(hini, kProfileApp, kSiteListKey, &size)) {
        // All of it, however many sites: the next save writes back what was read. The profile
        // keeps no value longer than 1 MiB.
        if (auto* text = static_cast<char*>(std::malloc(size + 1))) {
            text[size] = '\0';
            ULONG cb = size;
            PrfQueryProfileData(hini, kProfileApp, kSiteListKey, text, &cb);
            installSiteList(text);
        }
    } else if (auto* empty = static_cast<char*>(std::calloc(1, 1))) {
        installSiteList(empty);
    }

    if (Settings.iEncripted != 0) {
        for (const ProfileKey& row : ProfileKeyTable) {
            if (row.key[0] != 'c' || !isScrambledKey(row.key)) continue;
            StringSetting& setting = Settings.*row.stringSetting;
            char buf[StringSetting::kSize];
            setting.copyTo(buf);
            swapNibbles(buf);
            setting.setBuffer(buf);
        }
    }
    // From here on the scrambled strings are plain in memory and are stored scrambled.
    Settings.iEncripted = 1;

    PrfCloseProfile(hini);
}

void saveSettings() {
    HINI hini = openProfile();
    if (!hini) return;

    // The flag is written first, and the strings follow it, so the file never says "plain" about a
    // scrambled password.
    bool scramble = Settings.iEncripted != 0;
    for (const ProfileKey& row : ProfileKeyTable) {
        if (row.key[0] == 'c') {
            char buf[StringSetting::kSize];
            (Settings.*row.stringSetting).copyTo(buf);
            if (scramble && isScrambledKey(row.key)) swapNibbles(buf);
            PrfWriteProfileData(hini, kProfileApp, row.key, buf, StringSetting::kSize);
        } else {
            unsigned char bytes[4];
            toBytes(Settings.*row.intSetting, bytes);
            PrfWriteProfileData(hini, kProfileApp, row.key, bytes, 4);
        }
    }

    DosRequestMutexSem(siteListMutex, SEM_INDEFINITE_WAIT);
    const char* text = Settings.SiteList ? Settings.SiteList : "";
    PrfWriteProfileData(hini, kProfileApp, kSiteListKey, text, static_cast<ULONG>(std::strlen(text) + 1));
    DosReleaseMutexSem(siteListMutex);

    PrfCloseProfile(hini);
}
