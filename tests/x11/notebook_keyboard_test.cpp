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

struct NotebookKeyboard : ::testing::Test {
    Display* d = nullptr;
    void SetUp() override {
        const char* disp = std::getenv("DISPLAY");
        if (!disp || !*disp) GTEST_SKIP() << "no DISPLAY: run the tests through scripts/test, which starts Xvfb";
        ASSERT_TRUE(x11test::waitUntil("the display " + std::string(disp) + " to open",
                                       [&] { return (d = XOpenDisplay(disp)) != nullptr; }));
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
    }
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
            for (char c : p.text) one(c == '.' ? XK_period : static_cast<KeySym>(c), {});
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

}  // namespace
