// Several monitors on one display, each with a profile of its own (--profile FILE), and a second
// monitor on a profile already in use refused.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/x11/x11_harness.h"

using namespace std::chrono_literals;

namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The value of an integer key in a profile; nothing when it is not there.
std::optional<int> storedInt(const std::filesystem::path& profile, const std::string& key) {
    std::smatch m;
    std::string text = readFile(profile);
    if (!std::regex_search(text, m, std::regex(key + " = int32 (-?[0-9]+)"))) return std::nullopt;
    return std::stoi(m[1]);
}

// A mapped monitor frame other than the ones given; 0 after the time-out.
Window anotherFrame(Display* d, const std::vector<Window>& known) {
    std::vector<Window> all;
    x11test::collect(d, DefaultRootWindow(d), all);
    for (Window w : all) {
        XWindowAttributes a;
        if (std::find(known.begin(), known.end(), w) == known.end() && x11test::windowName(d, w) == "Tarvex Monitor" &&
            XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
            return w;
    }
    return 0;
}
Window waitForAnotherFrame(Display* d, const std::vector<Window>& known, std::chrono::milliseconds limit) {
    Window w = 0;
    return x11test::waitUntil("another monitor's frame", [&] { return (w = anotherFrame(d, known)) != 0; }, limit) ? w : 0;
}

struct ProfileOption : x11test::DisplayTest {};

TEST_F(ProfileOption, TwoProfilesRunSideBySideAndASecondMonitorOnOneIsRefused) {
    auto dir = x11test::testFolder("two-profiles");
    // Both profiles in a folder that does not exist yet: it is made, as the usual one is.
    auto profiles = dir / "machines";
    auto a = profiles / "a.ini", b = profiles / "b.ini";

    x11test::Monitor first(dir);
    first.setArguments({"--profile", a.string()});
    Window wa = x11test::startAndFind(d, first);
    ASSERT_NE(wa, 0u) << "the first monitor's window never appeared";
    x11test::Monitor second(dir);
    second.setArguments({"--profile", b.string()});
    ASSERT_TRUE(second.start());
    Window wb = waitForAnotherFrame(d, {wa}, 10s);
    ASSERT_NE(wb, 0u) << "the second monitor, with a profile of its own, did not show";
    EXPECT_TRUE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::exists(b));

    // A third on the first one's profile, named another way, ends at once and says why.
    auto errors = dir / "third.err";
    // Every window mapped while it runs is heard of on a connection of its own: a frame would be
    // one that is no override-redirect popup.
    Display* watch = XOpenDisplay(std::getenv("DISPLAY"));
    ASSERT_NE(watch, nullptr);
    XSelectInput(watch, DefaultRootWindow(watch), SubstructureNotifyMask);
    XSync(watch, False);
    x11test::Monitor third(dir);
    third.setArguments({"--profile", (profiles / "." / "a.ini").string()});
    third.setErrorFile(errors);
    ASSERT_TRUE(third.start());
    auto status = third.wait(10s);
    ASSERT_TRUE(status.has_value()) << "a second monitor on a profile in use kept running";
    EXPECT_EQ(*status, 1);
    std::string said = readFile(errors);
    EXPECT_NE(said.find("another monitor (process " + std::to_string(first.pid()) + ") already keeps its settings in"),
              std::string::npos)
        << said;
    // It has ended: the server took in all it asked for before this round trip.
    XSync(watch, False);
    int mapped = 0;
    while (XPending(watch)) {
        XEvent ev;
        XNextEvent(watch, &ev);
        mapped += ev.type == MapNotify && !ev.xmap.override_redirect;
    }
    XCloseDisplay(watch);
    EXPECT_EQ(mapped, 0) << "the refused monitor opened a window";

    // Each keeps where it was put in its own profile.
    XMoveWindow(d, wa, 120, 150);
    XMoveWindow(d, wb, 520, 350);
    XFlush(d);
    ASSERT_TRUE(x11test::waitForGeometry(d, wa, [](const x11test::Geometry& g) { return g.x == 120; }, 5s));
    ASSERT_TRUE(x11test::waitForGeometry(d, wb, [](const x11test::Geometry& g) { return g.x == 520; }, 5s));
    x11test::closeAndWait(d, first, wa);
    x11test::closeAndWait(d, second, wb);
    EXPECT_EQ(storedInt(a, "iStartX"), 120) << readFile(a);
    EXPECT_EQ(storedInt(b, "iStartX"), 520) << readFile(b);
    // The usual profile beside the executable was never made.
    EXPECT_FALSE(std::filesystem::exists(dir / "tarvex-monitor.ini"));

    // With the first one gone its profile is free again, and brings its place back.
    x11test::Monitor again(dir);
    again.setArguments({"--profile", a.string()});
    Window w = x11test::startAndFind(d, again);
    ASSERT_NE(w, 0u) << "the profile stayed locked after its monitor ended";
    EXPECT_TRUE(x11test::waitForGeometry(d, w, [](const x11test::Geometry& g) { return g.x == 120; }, 5s));
    x11test::closeAndWait(d, again, w);
}

}  // namespace
