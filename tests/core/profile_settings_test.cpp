/*
 * Runs the loading and saving of settings against real profile files in a temporary folder. The
 * fixture plants a fake executable link under a private system root, which decides where the
 * profile goes, and puts the global Settings and site list back to their defaults. A typical test
 * writes raw values with writeProfile, calls loadSettings, checks Settings, then calls
 * saveSettings and reads the raw bytes back through stored. Because Settings is shared by the
 * whole process, resetSettings must come between a save and a load that is meant to prove
 * something was read from the file.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/profile_settings.h"
#include "core/settings.h"
#include "pm/dos/dos.h"
#include "pm/dos/sysroot.h"
#include "pm/prf/prf.h"
#include "pm/prf/prf_internal.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lays an integer out as the profile stores it, low byte first: 1 becomes 01 00 00 00. The cast to
// unsigned makes the shifts of a negative value plain bit shifts.
std::string le32(int32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

// Pads with NULs to 262 bytes, the size at which string settings are saved. A text of 262 bytes or
// more would lose its closing NUL here.
std::string block262(const std::string& text) {
    std::string s = text;
    s.resize(262, '\0');
    return s;
}

// swapNibbles works in place and gets no length, so it relies on the string's closing NUL; taking
// the argument by value leaves the caller's text alone.
std::string swapped(std::string s) {
    swapNibbles(s.data());
    return s;
}

// A misspelt key throws with its name, so the test fails there instead of going on with a wrong
// row.
const ProfileKey& row(const char* key) {
    for (const auto& r : ProfileKeyTable)
        if (std::strcmp(r.key, key) == 0) return r;
    throw std::runtime_error(key);
}

// Only for integer keys: the intSetting of a string row is null and must not be followed.
IntSetting& intSetting(const char* key) { return Settings.*row(key).intSetting; }

// copySiteList hands out a heap copy that the caller frees. A null result becomes "<null>", so it
// can't be mistaken for an empty list.
std::string siteListText() {
    char* copy = copySiteList();
    std::string s = copy ? copy : "<null>";
    std::free(copy);
    return s;
}

// 1174, the value resetSettings puts in iStartY; finding it after a load shows that nothing stored
// replaced it.
constexpr int32_t kDesktopTop = 1200 - 26;

// Each test gets its own folder with a fake executable path and fresh settings.
class ProfileSettings : public ::testing::Test {
protected:
    std::string root;
    std::string exe;
    std::string ini;

    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "settings_test.XXXXXX").string();
        // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in
        // NUL.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        root = ::mkdtemp(buf.data());
        // The program's folder has to exist: otherwise it counts as unwritable and the profile
        // moves to the user's configuration folder.
        fs::create_directories(root + "/bin");
        pointExecutableAt(root + "/bin/tarvex-monitor");
        ini = root + "/bin/tarvex-monitor.ini";
        DosCreateMutexSem(nullptr, &siteListMutex, DC_SEM_SHARED, FALSE);
        resetSettings();
    }

    // Undoes what outlives a test object: the injected fault, the system root and the site list.
    // The list is cleared while its mutex is still open, and the handle is zeroed once closed.
    void TearDown() override {
        pm::setProfileFault(pm::ProfileFault::none);
        pm::setSysRoot("");
        installSiteList(nullptr);
        DosCloseMutexSem(siteListMutex);
        siteListMutex = 0;
        fs::remove_all(root);
    }

    // Can be called again within a test to move the program. The old link goes first, since
    // create_symlink fails on an existing name; the target itself need not exist, as a symbolic
    // link may dangle.
    void pointExecutableAt(const std::string& path) {
        exe = path;
        std::string link = root + "/sys/proc/self/exe";
        fs::create_directories(root + "/sys/proc/self");
        fs::remove(link);
        fs::create_symlink(path, link);
        pm::setSysRoot(root + "/sys");
    }

    // What a fresh process has before the load: the record's defaults and start-up's iStartY.
    static void resetSettings() {
        // Nothing writes to this record, so it keeps the built-in defaults, which are copied into
        // Settings row by row through the key table.
        static SettingsRecord fresh;
        for (const auto& r : ProfileKeyTable) {
            if (r.stringSetting) {
                char b[StringSetting::kSize];
                (fresh.*r.stringSetting).copyTo(b);
                (Settings.*r.stringSetting).setBuffer(b);
            } else {
                Settings.*r.intSetting = (fresh.*r.intSetting).get();
            }
        }
        // Must follow the loop, which has just put the record's own default into iStartY.
        Settings.iStartY = kDesktopTop;
        installSiteList(nullptr);
    }

    // Writes a profile the way another tool or an older version would have.
    void writeProfile(const std::vector<std::pair<std::string, std::string>>& values) {
        // Each value is written with exactly the bytes given: a closing NUL is stored only if the
        // caller included one, which several tests depend on.
        HINI h = PrfOpenProfile(0, ini.c_str());
        ASSERT_NE(h, 0u);
        for (const auto& [k, v] : values)
            ASSERT_TRUE(PrfWriteProfileData(h, kProfileApp, k.c_str(), v.data(), static_cast<ULONG>(v.size())));
        ASSERT_TRUE(PrfCloseProfile(h));
    }

    // Asks for the size first and then fetches that many bytes, so the result holds the raw value
    // with its NULs. An absent key gives "<missing>", which differs from a zero-length value.
    std::string stored(const char* key) {
        HINI h = PrfOpenProfile(0, ini.c_str());
        ULONG size = 0;
        std::string v = "<missing>";
        if (PrfQueryProfileSize(h, kProfileApp, key, &size)) {
            v.assign(size, '\0');
            PrfQueryProfileData(h, kProfileApp, key, v.data(), &size);
        }
        PrfCloseProfile(h);
        return v;
    }
};

}  // namespace

TEST(ProfileKeyTable, HoldsEverySettingInOrder) {
    // The expected order is spelled out here, so a new setting needs an entry at the same place; a
    // differing count already stops the build at the static_assert.
    const char* expected[] = {
        "iEncripted", "cConnRunProg", "cConnProgParm", "cFont1", "cFont2", "cFont3", "cFont4",
        "cMailProgParm", "cMailProg", "cMailRun", "cMailServ", "cMailUser", "cMailPass", "cMailPort",
        "iCurrPalette", "iPal0", "iPal1", "iPal2", "iPal3", "iPal4", "iPal5", "iFloat", "iLock",
        "iAttach", "iDrawBorder", "iBtLeft", "iBtRight", "iSplit1", "iSplit2", "iSplit3", "iStartX",
        "iStartY", "iSizeX", "iSizeY", "iMailEnabled", "iMailLoop", "iMailBeep", "iMailRun",
        "iMailInterval", "iCPUInterval", "iCPUGraph", "iCPUText", "iIPInterval", "iIPGraphEnabled",
        "iIPTotals", "iIPCurrent", "cIPInterface", "iIPAdaptive", "iRAMInterval", "iRAMUptime", "iRAMText",
        "iConnRunProg", "iConnBeep", "iConnInterval", "iRAMClock", "iRAMMethod", "iCPUAll", "iMailProtocol",
        "iMailNotify", "iConnNotify", "iCompactUnits", "cSourceUrl", "cSourceUser", "cSourcePass"};
    static_assert(std::size(expected) == kProfileKeyCount);
    // Collects the addresses of the settings. Two rows pointing at the same one would collapse
    // into a single entry and leave the set smaller than the table.
    std::set<const void*> slots;
    for (size_t i = 0; i < kProfileKeyCount; ++i) {
        const ProfileKey& r = ProfileKeyTable[i];
        EXPECT_STREQ(r.key, expected[i]);
        // The first letter decides the kind, and each row has its own setting.
        if (r.key[0] == 'c') {
            ASSERT_NE(r.stringSetting, nullptr) << r.key;
            EXPECT_EQ(r.intSetting, nullptr) << r.key;
            slots.insert(&(Settings.*r.stringSetting));
        } else {
            ASSERT_NE(r.intSetting, nullptr) << r.key;
            EXPECT_EQ(r.stringSetting, nullptr) << r.key;
            slots.insert(&(Settings.*r.intSetting));
        }
    }
    EXPECT_EQ(slots.size(), kProfileKeyCount);
    EXPECT_STREQ(ScrambledKeys[0], "cMailPass");
    EXPECT_TRUE(isScrambledKey("cMailPass"));
    EXPECT_TRUE(isScrambledKey("cSourcePass"));
    EXPECT_FALSE(isScrambledKey("cMailUser"));
    EXPECT_FALSE(isScrambledKey("cSourceUser"));
}

TEST(SwapNibbles, ExchangesHalvesAndUndoesItself) {
    char abc[] = "abc";
    swapNibbles(abc);
    // 'a' is 0x61 and becomes 0x16; 'b' and 'c' go from 0x62 and 0x63 to 0x26 and 0x36.
    EXPECT_EQ(std::string(abc), "\x16\x26\x36");
    swapNibbles(abc);
    EXPECT_EQ(std::string(abc), "abc");
    std::string all;
    // Starts at 1 because a zero byte would end the string. Only zero swaps to zero, so all 255
    // bytes must survive both passes.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::string once = swapped(all);
    EXPECT_EQ(once.size(), all.size());
    EXPECT_EQ(std::strlen(once.c_str()), all.size()) << "no byte becomes a NUL";
    EXPECT_EQ(swapped(once), all);
}

TEST(ProfilePath, ReplacesTheExtensionOrAppendsOne) {
    // Only a dot in the last path component counts, so MY.DIR stays whole and MON gets an
    // extension appended. With several dots only the last part is replaced: c.d.e becomes c.d.ini.
    const std::pair<const char*, const char*> cases[] = {
        {"/apps/MON.EXE", "/apps/MON.ini"},
        {"/opt/MY.DIR/MON", "/opt/MY.DIR/MON.ini"},
        {"/usr/local/bin/tarvex-monitor", "/usr/local/bin/tarvex-monitor.ini"},
        {"/a.b/c.d.e", "/a.b/c.d.ini"},
        {"MON.EXE", "MON.ini"},
    };
    for (const auto& [exePath, expected] : cases) EXPECT_EQ(profileNameFor(exePath), expected) << exePath;
}

TEST_F(ProfileSettings, ProfileLiesBesideTheExecutable) {
    // Linux adds " (deleted)" to the link's target once the running program's file is removed or
    // replaced; the suffix must not end up in the profile's name.
    const std::pair<std::string, std::string> cases[] = {
        {"/APPS/MON.EXE", "/APPS/MON.ini"},
        {"/MY.DIR/MON", "/MY.DIR/MON.ini"},
        {"/bin/tarvex-monitor (deleted)", "/bin/tarvex-monitor.ini"},
    };
    for (const auto& [exePath, expected] : cases) {
        // With its folder present and writable, the profile stays beside the program.
        fs::create_directories(fs::path(root + exePath).parent_path());
        pointExecutableAt(root + exePath);
        EXPECT_EQ(profilePath(), root + expected) << exePath;
    }
    // No executable path: no profile at all.
    fs::remove(root + "/sys/proc/self/exe");
    EXPECT_EQ(profilePath(), "");
    EXPECT_EQ(openProfile(), 0u);
}

// Installed where we cannot write: the user's settings folder takes the profile.
TEST_F(ProfileSettings, UnwritableFolderFallsBackToTheUserConfigFolder) {
    std::string home = root + "/home";
    std::string xdg = root + "/xdg";
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    // The values are copied because a later setenv may invalidate what getenv returned. After that
    // the old pointers serve only to tell a variable that was set from one that wasn't.
    std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
    pointExecutableAt(root + "/readonly/bin/MON.EXE");  // a folder that does not exist cannot be written

    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    EXPECT_EQ(profilePath(), xdg + "/tarvex-monitor/MON.ini");
    // A relative XDG_CONFIG_HOME counts as unset, so the path falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(profilePath(), home + "/.config/tarvex-monitor/MON.ini");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(profilePath(), home + "/.config/tarvex-monitor/MON.ini");

    // The folder is made on the first save, and the settings come back from it.
    Settings.iSizeX = 400;
    saveSettings();
    EXPECT_TRUE(fs::exists(home + "/.config/tarvex-monitor/MON.ini"));
    // Mode 0700: the folder made by the save is open to its owner only.
    EXPECT_EQ(fs::status(home + "/.config/tarvex-monitor").permissions() & fs::perms::all, fs::perms::owner_all);
    // Without the reset, 400 would still be in the record and the load would prove nothing.
    resetSettings();
    loadSettings();
    EXPECT_EQ(Settings.iSizeX, 400);

    if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
}

// Installed system-wide: the user's folder, also for a user (root) who could write beside it.
TEST_F(ProfileSettings, SystemProgramFoldersKeepTheProfileInTheUserConfigFolder) {
    std::string xdg = root + "/xdg";
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    for (const char* exePath : {"/usr/bin/tarvex-monitor", "/usr/local/bin/tarvex-monitor", "/bin/tarvex-monitor",
                                "/usr/games/tarvex-monitor"}) {
        // These targets lie outside the test's folder, so only the path is computed here and
        // nothing is saved.
        pointExecutableAt(exePath);
        EXPECT_EQ(profilePath(), xdg + "/tarvex-monitor/tarvex-monitor.ini") << exePath;
    }
    // A folder below one of them is a folder of its own.
    fs::create_directories(root + "/usr/bin");
    pointExecutableAt(root + "/usr/bin/tarvex-monitor");
    EXPECT_EQ(profilePath(), root + "/usr/bin/tarvex-monitor.ini");
    if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ProfileSettings, NoProfileGivesDefaultsAndTheFirstSaveWritesAll56Keys) {
    ASSERT_FALSE(fs::exists(ini));
    Settings.cFont2 = "12.Courier";  // the fonts are set at every load
    loadSettings();
    static SettingsRecord fresh;
    // iEncripted and iStartY are left out of the comparison and checked by themselves below,
    // against 1 and 1174.
    for (const auto& r : ProfileKeyTable) {
        if (r.stringSetting) {
            EXPECT_EQ((Settings.*r.stringSetting).str(), (fresh.*r.stringSetting).str()) << r.key;
        } else if (std::strcmp(r.key, "iEncripted") != 0 && std::strcmp(r.key, "iStartY") != 0) {
            EXPECT_EQ((Settings.*r.intSetting).get(), (fresh.*r.intSetting).get()) << r.key;
        }
    }
    // The load put the default font back over "12.Courier" although there was no profile to read.
    EXPECT_EQ(Settings.cFont2.str(), "8.Helv");
    EXPECT_EQ(Settings.iStartY, kDesktopTop);
    EXPECT_EQ(Settings.iEncripted, 1);
    EXPECT_EQ(Settings.cMailServ.str(), "pop.example.com");
    EXPECT_EQ(Settings.cMailPass.str(), "password");
    EXPECT_EQ(siteListText(), "");

    saveSettings();
    ASSERT_TRUE(fs::exists(ini));
    EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // Strings are stored at their full 262 bytes however short the text, integers as 4 bytes.
    for (const auto& r : ProfileKeyTable) EXPECT_EQ(stored(r.key).size(), r.stringSetting ? 262u : 4u) << r.key;
    // An empty site list is still written, as its closing NUL alone.
    EXPECT_EQ(stored("cConnSites"), std::string(1, '\0'));
    EXPECT_EQ(stored("iEncripted"), le32(1));
    EXPECT_EQ(stored("iStartY"), le32(kDesktopTop));
    EXPECT_EQ(stored("cMailPass"), block262(swapped("password")));
    std::string text = readFile(ini);
    // In the file a padded string appears as its text plus its full size, and an integer as a
    // decimal number.
    EXPECT_NE(text.find("cMailServ = \"pop.example.com\" size 262\n"), std::string::npos) << text;
    EXPECT_NE(text.find("iMailInterval = int32 30\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("password"), std::string::npos) << "the password is not stored in the clear";
    bool whole = false;
    auto sections = pm::parseProfile(text, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "Zelko");
    // The 64 rows of the table plus cConnSites, which is stored without a row of its own, make 65
    // keys.
    EXPECT_EQ(sections[0].keys.size(), kProfileKeyCount + 1);
}

TEST_F(ProfileSettings, SavedSettingsComeBack) {
    loadSettings();
    // These values lie within the limits applied at load, so they must return unchanged, including
    // a window start left of the screen's edge and palette 8, the highest one accepted.
    Settings.iStartX = -40;
    Settings.iStartY = 5;
    Settings.iSizeX = 500;
    Settings.iSizeY = 300;
    Settings.iSplit1 = 33;
    Settings.iCurrPalette = 8;
    Settings.cFont3 = "10.DejaVu Sans";
    Settings.cMailPort = "995";
    // The list is given as a heap copy that the test doesn't free afterwards.
    installSiteList(strdup("a.example\n10.0.0.1\n"));
    saveSettings();

    resetSettings();
    loadSettings();
    EXPECT_EQ(Settings.iStartX, -40);
    EXPECT_EQ(Settings.iStartY, 5);
    EXPECT_EQ(Settings.iSizeX, 500);
    EXPECT_EQ(Settings.iSizeY, 300);
    EXPECT_EQ(Settings.iSplit1, 33);
    EXPECT_EQ(Settings.iCurrPalette, 8);
    EXPECT_EQ(Settings.cFont3.str(), "10.DejaVu Sans");
    EXPECT_EQ(Settings.cMailPort.str(), "995");
    EXPECT_EQ(siteListText(), "a.example\n10.0.0.1\n");
}

TEST_F(ProfileSettings, PlainPasswordOfAnOlderProfileIsScrambledFromTheNextSave) {
    // No iEncripted is written, and its absence is what makes the load take the password as plain
    // text.
    writeProfile({{"cMailPass", block262("s3cret!pw")}, {"cMailUser", block262("joe")}});
    loadSettings();
    EXPECT_EQ(Settings.cMailPass.str(), "s3cret!pw");
    EXPECT_EQ(Settings.cMailUser.str(), "joe");
    EXPECT_EQ(Settings.iEncripted, 1);

    saveSettings();
    EXPECT_EQ(stored("iEncripted"), le32(1));
    // The swap is done for the stored value only, before the padding; the record is checked below
    // to still hold the plain text.
    EXPECT_EQ(stored("cMailPass"), block262(swapped("s3cret!pw")));
    EXPECT_EQ(stored("cMailUser"), block262("joe")) << "only the password is scrambled";
    EXPECT_EQ(Settings.cMailPass.str(), "s3cret!pw") << "the record keeps the plain text";

    resetSettings();
    loadSettings();
    EXPECT_EQ(Settings.cMailPass.str(), "s3cret!pw");
}

TEST_F(ProfileSettings, ScrambledPasswordIsUnscrambledAtLoad) {
    // The bytes 0x16 0x26 0x36 are "abc" with the halves of each byte exchanged.
    writeProfile({{"iEncripted", le32(1)}, {"cMailPass", block262("\x16\x26\x36")}});
    loadSettings();
    EXPECT_EQ(Settings.cMailPass.str(), "abc");
    // Any non-zero flag means scrambled; it is 1 afterwards.
    resetSettings();
    writeProfile({{"iEncripted", le32(7)}, {"cMailPass", block262(swapped("xyz"))}});
    loadSettings();
    EXPECT_EQ(Settings.cMailPass.str(), "xyz");
    EXPECT_EQ(Settings.iEncripted, 1);
}

// The password is never scrambled inside the record, not even while a save runs.
TEST_F(ProfileSettings, SaveNeverShowsTheScrambledPassword) {
    // There is no profile yet, so the record holds the default password that the reader compares
    // with.
    loadSettings();
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    // Reads the password over and over while the saves run. Swapping it in place for the write and
    // back afterwards would show up here as a wrong value.
    std::thread reader([&] {
        while (!done) {
            if (Settings.cMailPass.str() != "password") ++wrong;
        }
    });
    for (int i = 0; i < 20; ++i) saveSettings();
    // Has to be set before the join, or the reader's loop would not end.
    done = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ProfileSettings, StoredStringsAreCutTo261Bytes) {
    // 262 bytes with no NUL, marked at both ends: the A must survive, while the Z at index 261
    // gives way to the closing NUL, leaving 261 characters.
    std::string full(262, 'q');
    full[0] = 'A';
    full[261] = 'Z';
    writeProfile({{"cMailRun", full}, {"cMailServ", std::string("mx\0", 3)}, {"cConnProgParm", ""}});
    // Differs from the default, so it shows that the zero-length value stored above leaves the
    // setting as it was.
    Settings.cConnProgParm = "kept";
    loadSettings();
    EXPECT_EQ(Settings.cMailRun.str(), full.substr(0, 261));
    EXPECT_EQ(Settings.cMailServ.str(), "mx");
    EXPECT_EQ(Settings.cConnProgParm.str(), "kept") << "an empty value overwrites no byte";
}

TEST_F(ProfileSettings, SiteListAsStored) {
    struct Case {
        const char* name;
        const char* stored;  // nullptr: no key
        // The number of bytes stored, which decides whether the literal's closing NUL goes along:
        // "a\nb\n" has 4 characters, so size 5 includes it and size 4 doesn't.
        size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {"with final line feed", "a\nb\n", 5, "a\nb\n"},
        {"without final line feed", "a\nb", 4, "a\nb"},
        {"no closing NUL stored", "a\nb\n", 4, "a\nb\n"},
        {"empty value", "", 1, ""},
        {"zero-length value", "", 0, ""},
        {"missing key", nullptr, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys outlast a rewrite of others, so without this the case with no key would find the
        // list of the case before it.
        fs::remove(ini);
        resetSettings();
        // An old list is in place first, so an empty result proves that the load replaced it, even
        // when the key is absent.
        installSiteList(strdup("old\n"));
        if (c.stored) {
            writeProfile({{"cConnSites", std::string(c.stored, c.size)}});
        } else {
            // Writes some other key, so that a profile exists but has no site list in it.
            writeProfile({{"iLock", le32(0)}});
        }
        loadSettings();
        EXPECT_EQ(siteListText(), c.expected);
        saveSettings();
        // Whatever way the list came in, it is saved with one closing NUL and no line feed added:
        // "a\nb" is stored as 4 bytes.
        EXPECT_EQ(stored("cConnSites"), c.expected + std::string(1, '\0'));
    }
}

TEST_F(ProfileSettings, ALongSiteListIsReadAndWrittenBackWhole) {
    // 20,000 sites, and the longest value the profile keeps.
    std::string sites;
    for (int i = 0; i < 20000; ++i) sites += "host" + std::to_string(i) + ".example.org\n";
    // Grows until it reaches 1048536 bytes. A line here has at most 20 characters, so the text
    // ends at 1048555 or less and stays under 1048576 even with its closing NUL.
    std::string longest;
    while (longest.size() < 1048576 - 40) longest += "host" + std::to_string(longest.size()) + ".example\n";
    for (const std::string& text : {sites, longest}) {
        SCOPED_TRACE(text.size());
        writeProfile({{"cConnSites", text}});
        loadSettings();
        // Compared inside EXPECT_TRUE, so a mismatch doesn't print a megabyte of text.
        EXPECT_TRUE(siteListText() == text);
        saveSettings();
        EXPECT_TRUE(stored("cConnSites") == text + std::string(1, '\0'));
    }
}

TEST_F(ProfileSettings, OutOfRangeIntegersNeverReachTheirUsers) {
    struct Case {
        const char* key;
        int32_t stored;
        int32_t expected;
    };
    // Choices fall back to a fixed value: palettes 9 and -1 both give 1, and iIPCurrent 42 gives 0
    // while 41 stands. Colours beyond 24 bits or negative do the same. Intervals, splits, sizes
    // and positions go to the nearer limit instead: iCPUInterval 0 becomes 1 and 11 becomes 10,
    // and iStartX -100000 becomes -30000.
    const Case cases[] = {
        {"iCurrPalette", 9, 1},      {"iCurrPalette", -1, 1},     {"iCurrPalette", 8, 8},
        {"iCPUGraph", 3, 2},         {"iIPGraphEnabled", 7, 2},   {"iIPTotals", -2, 1},
        {"iBtLeft", 5, 3},           {"iBtRight", 2, 1},          {"iIPCurrent", 42, 0},
        {"iIPCurrent", 41, 41},      {"iRAMMethod", 2, 1},        {"iFloat", 2, 1},
        {"iPal0", 0x1000000, 0},     {"iPal1", -1, 0xCCCCCC},     {"iPal3", 0x123456, 0x123456},
        {"iCPUInterval", 0, 1},      {"iCPUInterval", 11, 10},    {"iMailInterval", 5, 10},
        {"iMailInterval", 100000, 999}, {"iIPInterval", -3, 1},   {"iRAMInterval", 101, 100},
        {"iConnInterval", 0, 1},     {"iConnInterval", 1000, 999}, {"iSplit1", 1, 2},
        {"iSplit2", 99, 98},         {"iSplit3", INT32_MIN, 2},   {"iStartX", -5000, -5000},
        {"iSizeY", 4000, 4000},      {"iSizeX", 2000000000, 16384}, {"iSizeY", 100000, 16384},
        {"iSizeX", -5, 0},           {"iSizeX", 16384, 16384},
        {"iStartX", -100000, -30000}, {"iStartX", INT32_MIN, -30000}, {"iStartY", INT32_MAX, 30000},
        {"iStartY", 30000, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
        // Each case needs a profile with its own key alone, since several cases use the same key.
        fs::remove(ini);
        resetSettings();
        writeProfile({{c.key, le32(c.stored)}});
        loadSettings();
        EXPECT_EQ(intSetting(c.key).get(), c.expected);
    }
}

// A text stored without its NUL, as a hand-edited profile has it, is the whole value: it never
// keeps the tail of the default or of an earlier, longer text.
TEST_F(ProfileSettings, AStringStoredWithoutItsNulIsTheWholeValue) {
    Settings.cMailServ = "pop.example.com";
    Settings.cMailUser = "somebody";
    // Seven bytes with a NUL after "me": the text ends at the first NUL, whatever follows it.
    writeProfile({{"cMailServ", "127.0.0.1"}, {"cMailUser", std::string("me\0ody", 7)}});
    loadSettings();
    EXPECT_EQ(Settings.cMailServ.str(), "127.0.0.1");
    EXPECT_EQ(Settings.cMailUser.str(), "me");
}

TEST_F(ProfileSettings, ShortIntegerValueOverwritesItsLowBytes) {
    // Low bytes come first, so 01 02 gives 0x0201, or 513, with the upper two bytes left as they
    // were, at zero.
    writeProfile({{"iStartX", std::string("\x10", 1)}, {"iSizeX", std::string("\x01\x02", 2)}});
    Settings.iStartX = -1;
    loadSettings();
    EXPECT_EQ(Settings.iStartX, -240);  // 0xFFFFFF10
    EXPECT_EQ(Settings.iSizeX, 0x0201);
}

// A save that cannot complete leaves the profile as it was, byte for byte, and says nothing.
TEST_F(ProfileSettings, FailedSaveLeavesTheOldProfile) {
    loadSettings();
    Settings.iSizeX = 444;
    saveSettings();
    std::string before = readFile(ini);
    // Makes the save fail at one stage after another, from creating the temporary file to renaming
    // it over the profile.
    for (auto fault : {pm::ProfileFault::createTemp, pm::ProfileFault::write, pm::ProfileFault::sync,
                       pm::ProfileFault::rename}) {
        SCOPED_TRACE(static_cast<int>(fault));
        // Both settings differ from what is on disk, so a save that got through even partly would
        // change the file.
        Settings.iSizeX = 999;
        Settings.cMailUser = "changed";
        pm::setProfileFault(fault);
        saveSettings();
        pm::setProfileFault(pm::ProfileFault::none);
        EXPECT_EQ(readFile(ini), before);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root + "/bin")) names.push_back(e.path().filename().string());
        // The profile is the only entry left: a failed save leaves no temporary file behind and
        // sets no copy aside.
        EXPECT_EQ(names, std::vector<std::string>{"tarvex-monitor.ini"});
    }
    // Shows that the old file can still be loaded: 444 comes back, not the 999 left in the record.
    resetSettings();
    loadSettings();
    EXPECT_EQ(Settings.iSizeX, 444);
}

TEST_F(ProfileSettings, ProfileThatCannotBeOpenedIsLeftAlone) {
    fs::create_directories(ini);  // something that is not a file stands where the profile goes
    Settings.iSizeX = 123;
    loadSettings();
    // With nothing to read, the load keeps the value set before it, yet iEncripted still becomes
    // 1.
    EXPECT_EQ(Settings.iSizeX, 123);
    EXPECT_EQ(Settings.iEncripted, 1);
    saveSettings();
    EXPECT_TRUE(fs::is_directory(ini));
    EXPECT_TRUE(fs::is_empty(ini));
}

TEST_F(ProfileSettings, DamagedProfileLoadsWhatIsValidAndIsKeptAside) {
    // The s suffix keeps the length, so the zero bytes inside are part of the text instead of
    // ending it.
    std::string damaged =
        "[Zelko]\n"
        "iSizeX = int32 640\n"
        "iSizeY = int32 4\x00\x01garbage\n"
        "\xff\xfe\x00\x01\n"
        "cMailUser = \"ann\" size 262\n"
        "iSizeX = int32 641\n"
        "[Other]\nx = \"1\"\n"
        "iCPUGraph = int32 1"s;  // cut off
    {
        // The surrounding block closes the stream, so the bytes are on file before the load reads
        // them.
        std::ofstream out(ini, std::ios::binary);
        out << damaged;
    }
    loadSettings();
    // Of two valid lines for one key the later wins, so 641 replaces 640. The damaged iSizeY line
    // is skipped and the default 26 stands; the last line, cut off before its line feed, is
    // skipped too, so iCPUGraph stays 2.
    EXPECT_EQ(Settings.iSizeX, 641);
    EXPECT_EQ(Settings.iSizeY, 26);
    EXPECT_EQ(Settings.cMailUser.str(), "ann");
    EXPECT_EQ(Settings.iCPUGraph, 2);
    saveSettings();
    // The save keeps the damaged text byte for byte under .bad and writes a whole profile in its
    // place.
    EXPECT_EQ(readFile(ini + ".bad"), damaged);
    bool whole = false;
    auto sections = pm::parseProfile(readFile(ini), &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].keys.size(), kProfileKeyCount + 1);
    EXPECT_EQ(sections[1].name, "Other") << "other applications' keys are kept";
}

// Readers always see one whole list, old or new, while it is replaced.
TEST_F(ProfileSettings, SiteListIsReplacedWhole) {
    // The lists differ in length and content, so a mixture or a cut-off copy would equal none of
    // them.
    const std::string lists[] = {"a\nb\n", std::string(5000, 'x') + "\n", ""};
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            std::string s = siteListText();
            if (s != lists[0] && s != lists[1] && s != lists[2]) ++torn;
        }
    });
    // Cycles through the three lists 3000 times, giving the reader many chances to meet a
    // replacement halfway.
    for (int i = 0; i < 3000; ++i) installSiteList(strdup(lists[i % 3].c_str()));
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}
