// The settings notebook worked with the keyboard alone on a real display, where the toolkit's
// widgets take the keys first: a table of key sequences per page, and the profile they leave.
#include <gtest/gtest.h>

#include <X11/keysym.h>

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
        for (int i = 0; i < 50 && !d; ++i) {
            d = XOpenDisplay(disp);
            if (!d) x11test::pause(100ms);
        }
        ASSERT_NE(d, nullptr);
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (d) XCloseDisplay(d);
    }
    void press(const Press& p) {
        if (!p.text.empty()) {
            for (char c : p.text) {
                KeySym s = c == '.' ? XK_period : static_cast<KeySym>(c);
                x11test::key(d, s);
                x11test::pause(20ms);
            }
            return;
        }
        for (KeySym m : p.mods) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), True, CurrentTime);
        x11test::key(d, p.sym);
        for (KeySym m : p.mods) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), False, CurrentTime);
        XFlush(d);
        x11test::pause(60ms);
    }
    template <class F>
    bool waitFor(F ok, std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (ok()) return true;
            x11test::pause(50ms);
        }
        return ok();
    }
    static std::string readFile(const std::filesystem::path& p) {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    Window open(Window monitor, KeySym page) {
        x11test::Geometry g = x11test::geometryOf(d, monitor);
        for (int attempt = 0; attempt < 3; ++attempt) {
            x11test::movePointer(d, g.x + 20, g.y + static_cast<int>(g.h / 2));
            x11test::pause(100ms);
            x11test::button(d, 3, true);
            x11test::button(d, 3, false);
            x11test::pause(500ms * (attempt + 1));
            x11test::key(d, XK_s);
            x11test::pause(300ms * (attempt + 1));
            x11test::key(d, page);
            if (Window w = x11test::waitForWindow(d, kTitle, 5s)) {
                x11test::pause(400ms);
                return w;
            }
            x11test::key(d, XK_Escape);
            x11test::key(d, XK_Escape);
        }
        return 0;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x11test::Monitor mon(x11test::testFolder(std::string("keys-") + c.name));
        Window w = x11test::startAndFind(d, mon);
        ASSERT_NE(w, 0u);
        x11test::pause(300ms);
        Window dlg = open(w, c.page);
        ASSERT_NE(dlg, 0u) << "the notebook did not open";
        auto ini = mon.dir() / "tarvex-monitor.ini";
        std::filesystem::remove(ini);
        for (const Press& p : c.keys) {
            if (&p == &c.keys.back()) {
                EXPECT_TRUE(x11test::findByName(d, kTitle)) << "the notebook closed before the last key";
            }
            press(p);
        }
        EXPECT_TRUE(waitFor([&] { return x11test::findByName(d, kTitle) == 0; }, 5s)) << "the notebook did not close";
        EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(ini); }, 5s));
        const std::string text = readFile(ini);
        for (const char* re : c.profile) EXPECT_TRUE(std::regex_search(text, std::regex(re))) << re << "\n" << text;
        x11test::closeAndWait(d, mon, w);
    }
}

}  // namespace
