#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

namespace {

struct SettingsPages : x11test::DisplayTest {
    static std::string readFile(const std::filesystem::path& p) {
        std::ifstream f(p);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // The window's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
    std::vector<unsigned long> windowPixels(Window w) {
        x11test::Geometry g = x11test::geometryOf(d, w);
        std::vector<unsigned long> px;
        XImage* img = XGetImage(d, w, 0, 0, g.w, g.h, AllPlanes, ZPixmap);
        if (!img) return px;
        px.reserve(static_cast<size_t>(g.w) * g.h);
        for (unsigned y = 0; y < g.h; ++y)
            for (unsigned x = 0; x < g.w; ++x) px.push_back(XGetPixel(img, static_cast<int>(x), static_cast<int>(y)) & 0xFFFFFF);
        XDestroyImage(img);
        return px;
    }
    // Counts the pixels of the window that have the colour rgb.
    size_t pixelsOf(Window w, unsigned long rgb) {
        std::vector<unsigned long> px = windowPixels(w);
        return static_cast<size_t>(std::count(px.begin(), px.end(), rgb));
    }
    template <class F>
    static ::testing::AssertionResult waitFor(F ok, std::chrono::milliseconds limit) {
        return x11test::waitUntil("the condition checked", ok, limit);
    }
    std::string selectionText(const char* name) { return x11test::selectionText(d, XInternAtom(d, name, False)); }
    // Opens the notebook from the monitor's menu at "~Settings" entry k (0: "~General").
    Window openSettingsAt(Window monitor, int k) {
        if (!x11test::openMenu(d, monitor)) return 0;
        // Down to "~Settings", whose submenu opens by itself; Right goes into it. Each key the
        // menu has taken before the next: the frame's round trip runs through the menu's loop.
        x11test::key(d, XK_Down);
        x11test::key(d, XK_Down);
        if (!x11test::waitForMenus(d, 2, {monitor})) return 0;
        if (!x11test::keyAndWait(d, monitor, XK_Right)) return 0;
        for (int i = 0; i < k; ++i)
            if (!x11test::keyAndWait(d, monitor, XK_Down)) return 0;
        x11test::key(d, XK_Return);
        Window dlg = x11test::waitForWindow(d, "Tarvex Monitor Settings", 10s);
        if (dlg && !x11test::waitUntilHandled(d, dlg)) return 0;
        dialog = dlg;
        return dlg;
    }
    // A key on the open notebook, handled before the next.
    void key(KeySym sym) { EXPECT_TRUE(x11test::keyAndWait(d, dialog, sym)); }
    void keyWith(KeySym modifier, KeySym sym) { EXPECT_TRUE(x11test::keyAndWait(d, dialog, sym, {modifier})); }
    Window dialog = 0;
};

TEST_F(SettingsPages, APaletteChosenWithTheKeyboardShowsAtOnceAndIsSaved) {
    x11test::Monitor mon(x11test::testFolder("palette"));
    Window w = x11test::startAndFind(d, mon);
    ASSERT_NE(w, 0u) << "the monitor's window never appeared";
    constexpr unsigned long kPaleGray = 0xCCCCCC, kBlack = 0x000000;
    // The default palette, Inverse Gray, paints the panes pale grey.
    ASSERT_TRUE(waitFor([&] { return pixelsOf(w, kPaleGray) > 100; }, 5s));
    const size_t paleBefore = pixelsOf(w, kPaleGray);

    Window dlg = openSettingsAt(w, 0);
    ASSERT_NE(dlg, 0u) << "the settings notebook never appeared";

    // "Gray on Black ~1" by its mnemonic, then Enter for "~Ok".
    keyWith(XK_Alt_L, XK_1);
    x11test::key(d, XK_Return);
    EXPECT_TRUE(waitFor([&] { return x11test::findByName(d, "Tarvex Monitor Settings") == 0; }, 5s)) << "Enter did not close the notebook";

    // Black panes at once (the frame's own edge keeps its colour); and the profile holds the
    // palette.
    EXPECT_TRUE(waitFor([&] { return pixelsOf(w, kPaleGray) < paleBefore / 4 && pixelsOf(w, kBlack) > paleBefore / 2; }, 2s))
        << "pale grey before " << paleBefore << ", now " << pixelsOf(w, kPaleGray) << "; black now " << pixelsOf(w, kBlack);
    const auto profile = mon.dir() / "tarvex-monitor.ini";
    EXPECT_TRUE(waitFor([&] { return std::regex_search(readFile(profile), std::regex("iCurrPalette = int32 5\\b")); }, 5s))
        << readFile(profile);
    x11test::closeAndWait(d, mon, w);
}

TEST_F(SettingsPages, TheColourSampleShowsTheRoleChosenInTheList) {
    x11test::Monitor mon(x11test::testFolder("sample"));
    Window w = x11test::startAndFind(d, mon);
    ASSERT_NE(w, 0u);
    Window dlg = openSettingsAt(w, 0);
    ASSERT_NE(dlg, 0u);
    constexpr unsigned long kMagenta = 0xFF00FF;  // the user palette's "Graph 2"
    EXPECT_EQ(pixelsOf(dlg, kMagenta), 0u);
    // "~User defined", then on to the colour list, and down to "Graph 2".
    keyWith(XK_Alt_L, XK_u);
    key(XK_Tab);
    for (int i = 0; i < 4; ++i) key(XK_Down);
    EXPECT_TRUE(waitFor([&] { return pixelsOf(dlg, kMagenta) > 500; }, 2s)) << "magenta pixels: " << pixelsOf(dlg, kMagenta);
    x11test::key(d, XK_Escape);
    EXPECT_TRUE(waitFor([&] { return x11test::findByName(d, "Tarvex Monitor Settings") == 0; }, 5s));
    x11test::closeAndWait(d, mon, w);
}

TEST_F(SettingsPages, ThePasswordIsNeverCopiedAndIsStoredScrambled) {
    x11test::Monitor mon(x11test::testFolder("password"));
    Window w = x11test::startAndFind(d, mon);
    ASSERT_NE(w, 0u);
    ASSERT_NE(openSettingsAt(w, 4), 0u) << "the Mail page never appeared";
    keyWith(XK_Alt_L, XK_e);  // "~Enabled": the account fields take input
    // Tab from "~Enabled" through the protocol, the interval, the four boxes, the reader's path,
    // its "...", its parameters and the user to the server.
    for (int i = 0; i < 11; ++i) key(XK_Tab);
    // The server's text copies as any text does...
    keyWith(XK_Control_L, XK_a);
    keyWith(XK_Control_L, XK_c);
    ASSERT_TRUE(waitFor([&] { return selectionText("CLIPBOARD") == "pop.example.com"; }, 2s))
        << "the server field did not copy: \"" << selectionText("CLIPBOARD") << "\"";
    // ...the password's does not, typed, selected or copied.
    key(XK_Tab);
    keyWith(XK_Control_L, XK_a);
    key(XK_BackSpace);
    for (KeySym k : {XK_t, XK_o, XK_p, XK_s, XK_e, XK_c, XK_r, XK_e, XK_t}) key(k);
    keyWith(XK_Control_L, XK_a);
    keyWith(XK_Control_L, XK_c);
    keyWith(XK_Control_L, XK_Insert);
    EXPECT_EQ(selectionText("CLIPBOARD"), "pop.example.com");
    EXPECT_EQ(selectionText("PRIMARY").find("topsecret"), std::string::npos);
    x11test::key(d, XK_Return);
    EXPECT_TRUE(waitFor([&] { return x11test::findByName(d, "Tarvex Monitor Settings") == 0; }, 5s));
    // Stored, and stored scrambled: each byte's halves swapped ("t" 0x74 is 0x47).
    const auto profile = mon.dir() / "tarvex-monitor.ini";
    EXPECT_TRUE(waitFor([&] { return readFile(profile).find("cMailPass = hex 47f607375636275647 ") != std::string::npos; }, 5s))
        << readFile(profile);
    EXPECT_EQ(readFile(profile).find("topsecret"), std::string::npos);
    x11test::closeAndWait(d, mon, w);
}

}  // namespace

namespace {

// A control that changes redraws the page around it: every text on the page is drawn once more
// over a cleared ground, not over itself (anti-aliased text drawn twice grows bold). A step of
// the CPU page's spin button up and back down leaves the page as it was.
TEST_F(SettingsPages, AChangedControlLeavesThePageAsItWas) {
    x11test::Monitor mon(x11test::testFolder("redraw"));
    Window w = x11test::startAndFind(d, mon);
    ASSERT_NE(w, 0u) << "the monitor's window never appeared";
    Window dlg = openSettingsAt(w, 1);  // "~CPU Meter": the focus in the refresh interval's field
    ASSERT_NE(dlg, 0u) << "the settings notebook never appeared";
    const std::vector<unsigned long> before = windowPixels(dlg);
    ASSERT_FALSE(before.empty());
    for (KeySym k : {XK_Up, XK_Down}) key(k);
    const std::vector<unsigned long> after = windowPixels(dlg);
    ASSERT_EQ(after.size(), before.size());
    size_t changed = 0;
    std::string where;
    unsigned width = x11test::geometryOf(d, dlg).w;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i] && ++changed <= 5) where += " " + std::to_string(i % width) + "," + std::to_string(i / width);
    EXPECT_EQ(changed, 0u) << "pixels of the page changed by a step up and back, at" << where;
    x11test::key(d, XK_Escape);
    EXPECT_TRUE(waitFor([&] { return x11test::findByName(d, "Tarvex Monitor Settings") == 0; }, 5s));
    x11test::sendDelete(d, w);
    EXPECT_TRUE(mon.wait(10s).has_value());
}

}  // namespace
