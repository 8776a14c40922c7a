// The settings notebook worked with the keyboard alone on a real display, where the toolkit's
// widgets take the keys first: a table of key sequences per page, and the profile they leave.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kTitle = "Tarvex Monitor Settings";

// One key, with the modifiers held around it; text types each of its characters.
struct Press {
    KeySym sym = 0;
    std::vector<KeySym> mods;
    std::string text;
};
Press key(KeySym s, std::vector<KeySym> mods = {}) { return {s, std::move(mods), {}}; }
Press type(std::string t) { return {0, {}, std::move(t)}; }

struct Case {
    const char* name;
    KeySym page;  // the letter of the Settings submenu's entry
    std::vector<Press> keys;
    std::vector<const char*> profile;  // what the profile holds once Ok has closed it
};

struct NotebookKeyboard : x11test::DisplayTest {
    // Each key handled by the notebook before the next; the last may close it, and is not waited for.
    void press(Window dlg, const Press& p, bool last) {
        auto one = [&](KeySym s, const std::vector<KeySym>& mods) {
            if (last) {
                for (KeySym m : mods) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), True, CurrentTime);
                x11test::key(d, s);
                for (KeySym m : mods) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), False, CurrentTime);
                XFlush(d);
            } else {
                EXPECT_TRUE(x11test::keyAndWait(d, dlg, s, mods));
            }
        };
        if (!p.text.empty()) {
            for (char c : p.text) {
                if (c == ':')
                    one(XK_colon, {XK_Shift_L});  // a shifted key
                else
                    one(c == '.' ? XK_period : static_cast<KeySym>(c), {});
            }
            return;
        }
        one(p.sym, p.mods);
    }
    template <class F>
    static ::testing::AssertionResult waitFor(F ok, std::chrono::milliseconds limit) {
        return x11test::waitUntil("the condition checked", ok, limit);
    }
    static std::string readFile(const std::filesystem::path& p) {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    Window open(Window monitor, KeySym page) { return x11test::openFromMenu(d, monitor, {XK_s, page}, kTitle); }
    // Each case on a monitor of its own: the page opened from the menu, the keys, and the
    // profile that the last key (which closes the notebook) leaves.
    template <size_t N>
    void runCases(const Case (&cases)[N]) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            x11test::Monitor mon(x11test::testFolder(std::string("keys-") + c.name));
            Window w = x11test::startAndFind(d, mon);
            ASSERT_NE(w, 0u);
            Window dlg = open(w, c.page);
            ASSERT_NE(dlg, 0u) << "the notebook did not open";
            auto ini = mon.dir() / "tarvex-monitor.ini";
            std::filesystem::remove(ini);
            for (const Press& p : c.keys) {
                if (&p == &c.keys.back()) {
                    EXPECT_TRUE(x11test::findByName(d, kTitle)) << "the notebook closed before the last key";
                }
                press(dlg, p, &p == &c.keys.back());
            }
            EXPECT_TRUE(waitFor([&] { return x11test::findByName(d, kTitle) == 0; }, 5s)) << "the notebook did not close";
            // The profile as saved: the file can be there a moment before, empty.
            std::string text;
            EXPECT_TRUE(waitFor([&] {
                text = readFile(ini);
                return std::all_of(c.profile.begin(), c.profile.end(),
                                   [&](const char* re) { return std::regex_search(text, std::regex(re)); });
            }, 5s));
            for (const char* re : c.profile) EXPECT_TRUE(std::regex_search(text, std::regex(re))) << re << "\n" << text;
            x11test::closeAndWait(d, mon, w);
        }
    }
};

TEST_F(NotebookKeyboard, EverySequenceLeavesItsValues) {
    const Case cases[] = {
        // Enter in the site field adds the site and keeps the notebook open; a second site typed
        // and never added goes in with Ok (Alt+O).
        {"sites", XK_o,
         {key(XK_Tab), key(XK_Tab), type("a.example"), key(XK_Return), key(XK_BackSpace), type("b"), key(XK_o, {XK_Alt_L})},
         {R"(cConnSites = "a\.examplb\\na\.example\\n)"}},  // sorted
        // A number typed into a spin field is what Enter's Ok applies.
        {"spin", XK_c, {key(XK_Tab), key(XK_End), key(XK_BackSpace), key(XK_BackSpace), type("7"), key(XK_Return)},
         {"iCPUInterval = int32 7\\b"}},
        // Ctrl+Tab turns to the Memory page, Tab enters it, and the radio group's arrows choose.
        {"pages", XK_c,
         {key(XK_Tab, {XK_Control_L}), key(XK_Tab), key(XK_Tab), key(XK_Tab), key(XK_Tab), key(XK_Tab), key(XK_Up),
          key(XK_Return)},
         {"iRAMMethod = int32 0\\b"}},
        // A shared letter moves without pressing: Alt+S twice on the Memory page lands on the
        // second "~Show" (the clock's, then the RAM's) and Space unchecks it.
        {"mnemonic", XK_m, {key(XK_s, {XK_Alt_L}), key(XK_s, {XK_Alt_L}), key(XK_space), key(XK_Return)},
         {"iRAMText = int32 0\\b"}},
    };
    runCases(cases);
}

// Every setting of every page reached and changed with the keyboard alone: Tab from the tabs
// through the page, Space on boxes and buttons, the arrows on spin fields, groups and lists,
// typing in fields (a field entered with Tab has its text selected, so typing replaces it).
TEST_F(NotebookKeyboard, EverySettingOfEveryPageChangesWithTheKeyboard) {
    const Press tab = key(XK_Tab), space = key(XK_space), up = key(XK_Up), down = key(XK_Down), enter = key(XK_Return);
    const Case cases[] = {
        // Text size, compact units, lock, the panel items either side, 3D, the user palette
        // (seven down from the second), the background's colour: blue typed (204 and 99 is
        // past 255: the field takes its limit), green and red a step up.
        {"general", XK_g,
         {tab, up, tab, space, tab, tab, tab, space, tab, up, tab, down, tab, space, tab, down, down, down, down, down,
          down, down, tab, down, tab, key(XK_End), key(XK_BackSpace), type("99"), tab, up, tab, up, enter},
         {R"(cFont1 = "9\.Helv")", R"(cFont4 = "9\.Helv")", "iCompactUnits = int32 0\\b", "iLock = int32 1\\b",
          "iBtLeft = int32 4\\b", "iBtRight = int32 0\\b", "iDrawBorder = int32 1\\b", "iCurrPalette = int32 8\\b",
          "iPal1 = int32 13487615\\b"}},
        // Float on top and attach to the panel (which greys the panel items).
        {"behaviour", XK_g, {tab, tab, tab, space, tab, space, enter}, {"iFloat = int32 0\\b", "iAttach = int32 0\\b"}},
        {"cpu", XK_c, {tab, up, tab, space, tab, space, tab, space, enter},
         {"iCPUInterval = int32 2\\b", "iCPUGraph = int32 0\\b", "iCPUText = int32 0\\b", "iCPUAll = int32 0\\b"}},
        {"memory", XK_m, {tab, up, tab, space, tab, space, tab, space, tab, up, enter},
         {"iRAMInterval = int32 2\\b", "iRAMClock = int32 1\\b", "iRAMText = int32 0\\b", "iRAMUptime = int32 1\\b",
          "iRAMMethod = int32 0\\b"}},
        // The graph goes round its three states to "on", which lets the adaptive bar be chosen.
        {"traffic", XK_t, {tab, up, tab, space, space, tab, space, tab, space, enter},
         {"iIPInterval = int32 2\\b", "iIPGraphEnabled = int32 1\\b", "iIPTotals = int32 2\\b", "iIPAdaptive = int32 1\\b"}},
        // Enabled, IMAP, the interval, the three boxes, Run and its program, the reader and its
        // parameters (past each "..."), the account.
        {"mail", XK_a,
         {tab, space, tab, down, tab, up, tab, space, tab, space, tab, space, tab, space, tab, type("/bin/true"), tab, tab,
          type("/usr/bin/reader"), tab, tab, type("-f"), tab, type("me"), tab, type("mail.example"), tab, type("pw"), tab,
          type("993"), enter},
         {"iMailEnabled = int32 1\\b", "iMailProtocol = int32 1\\b", "iMailInterval = int32 31\\b", "iMailBeep = int32 1\\b",
          "iMailLoop = int32 1\\b", "iMailNotify = int32 0\\b", "iMailRun = int32 1\\b", R"(cMailRun = "/bin/true")",
          R"(cMailProg = "/usr/bin/reader")", R"(cMailProgParm = "-f")", R"(cMailUser = "me")",
          R"(cMailServ = "mail\.example")", "cMailPass = hex (?!0716373777f62746 )", R"(cMailPort = "993")"}},
        // The interval, a site added with Enter, then past the list the loss's boxes, Run, its
        // program (past "...") and parameters.
        {"connectivity", XK_o,
         {tab, up, tab, type("a.example"), enter, tab, tab, space, tab, space, tab, space, tab, type("/bin/echo"), tab, tab,
          type("lost"), enter},
         {"iConnInterval = int32 61\\b", R"(cConnSites = "a\.example\\n)", "iConnBeep = int32 1\\b",
          "iConnNotify = int32 0\\b", "iConnRunProg = int32 1\\b", R"(cConnRunProg = "/bin/echo")",
          R"(cConnProgParm = "lost")"}},
        // The next page after Connectivity: the node exporter, its address and account.
        {"source", XK_o,
         {key(XK_Tab, {XK_Control_L}), tab, down, tab, type("http://127.0.0.1:9100/metrics"), tab, type("me"), tab,
          type("pw"), enter},
         {R"(cSourceUrl = "http://127\.0\.0\.1:9100/metrics")", R"(cSourceUser = "me")", "cSourcePass = hex [0-9a-f]+ "}},
    };
    runCases(cases);
}


}  // namespace
