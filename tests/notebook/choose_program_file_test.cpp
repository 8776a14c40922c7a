/*
 * Checks the buttons that let the user pick a program file on the Mail and Connectivity pages. The
 * driver's file chooser is replaced by a scripted one that records what it was asked in a global
 * and returns a prepared answer, so no real dialog is needed. HOME points at a scratch folder,
 * which makes the expected start folders predictable. The global has to be reset before a press
 * whose call count is checked.
 */
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/ids.h"
#include "tests/notebook/page_fixture.h"

namespace ml = mail_page;
namespace cn = connectivity_page;

namespace {

// What the file chooser was asked, and what the "user" answers.
struct Chooser {
    int calls = 0;
    std::string title, folder, name, pattern;
    // 1 hands `chosen` over; with another value, such as 0 for cancel or -1 for no chooser, the
    // output string is left untouched.
    int answer = 0;
    std::string chosen;
};
Chooser chooser;

int scriptedChooser(pm::HostWindow, const char* title, const char* folder, const char* name, const char* pattern,
                    void (*)(), std::string& out) {
    ++chooser.calls;
    chooser.title = title;
    chooser.folder = folder;
    chooser.name = name;
    chooser.pattern = pattern;
    if (chooser.answer == 1) out = chooser.chosen;
    return chooser.answer;
}

struct ChooseProgram : PageTest {
    pm::Driver saved;
    std::filesystem::path home;
    std::string savedHome;

    void SetUp() override {
        PageTest::SetUp();
        // The copy serves twice: as the base for the changed driver, so the other entries keep
        // working, and for putting the old driver back.
        saved = pm::driver();
        pm::Driver d = saved;
        d.chooseFile = scriptedChooser;
        pm::installDriver(d);
        chooser = Chooser{};
        // The process id keeps test runs that overlap from sharing, and deleting, one folder.
        home = std::filesystem::temp_directory_path() / ("tarvex-choose-" + std::to_string(getpid()));
        std::filesystem::create_directories(home / "bin");
        std::ofstream(home / "bin" / "reader") << "";
        if (const char* h = std::getenv("HOME")) savedHome = h;
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        setenv("HOME", savedHome.c_str(), 1);
        std::filesystem::remove_all(home);
        pm::installDriver(saved);
        PageTest::TearDown();
    }
};

TEST_F(ChooseProgram, TheChooserStartsWhereTheFieldPoints) {
    const std::string reader = (home / "bin" / "reader").string();
    // For old/bin/x neither old/bin nor old exists, so the folder climbs to the home folder and
    // the name is dropped. For bin/gone the folder exists, so the name is still proposed.
    struct Case {
        const char* what;
        std::string field, folder, name;
    } cases[] = {
        {"empty field: the home folder, every file", "", home.string(), ""},
        {"a program's path: its folder, the program proposed", reader, (home / "bin").string(), "reader"},
        {"a program that is gone: its folder", (home / "bin" / "gone").string(), (home / "bin").string(), "gone"},
        {"a folder that is gone: the nearest one there is", (home / "old" / "bin" / "x").string(), home.string(), ""},
        {"a bare name: the home folder", "mutt", home.string(), "mutt"},
    };
    open(mailPageProc, IDD_MAIL_PAGE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Chooser answers 0, so each press here counts as cancelled.
        chooser = Chooser{};
        type(ml::Reader, c.field);
        command(ml::ChooseReader);
        ASSERT_EQ(chooser.calls, 1);
        EXPECT_EQ(chooser.title, "File to execute");
        EXPECT_EQ(chooser.folder, c.folder);
        EXPECT_EQ(chooser.name, c.name);
        EXPECT_EQ(chooser.pattern, "");  // programs have no extension here: every file
        EXPECT_EQ(text(ml::Reader), c.field);  // cancelled
    }
}

TEST_F(ChooseProgram, ChosenFileFillsItsFieldCancelAndFailureLeaveIt) {
    // The last path is 301 bytes long; it must be refused whole, not stored cut.
    struct Case {
        const char* what;
        int answer;
        std::string chosen;
        bool taken;
    } cases[] = {
        {"chosen", 1, "/usr/bin/true", true},
        {"cancelled", 0, "/usr/bin/true", false},
        {"no chooser", -1, "/usr/bin/true", false},
        {"a path longer than the field holds", 1, "/" + std::string(300, 'p'), false},
    };
    open(connectivityPageProc, IDD_CONNECTIVITY_PAGE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Typed anew for each case, so a path taken in an earlier case cannot hide a failure.
        type(cn::RunProgram, "/bin/old");
        chooser = Chooser{};
        chooser.answer = c.answer;
        chooser.chosen = c.chosen;
        command(cn::ChooseRunProgram);
        EXPECT_EQ(chooser.calls, 1);
        EXPECT_EQ(text(cn::RunProgram), c.taken ? c.chosen : "/bin/old");
    }
    // The Mail page's other button fills its own field.
    WinDestroyWindow(page);
    open(mailPageProc, IDD_MAIL_PAGE);
    chooser = Chooser{};
    chooser.answer = 1;
    chooser.chosen = "/usr/bin/notify-send";
    command(ml::ChooseRunProgram);
    EXPECT_EQ(text(ml::RunProgram), "/usr/bin/notify-send");
    EXPECT_EQ(text(ml::Reader), "");
}

TEST_F(ChooseProgram, APatternOtherThanProgramsIsPassedOn) {
    open(mailPageProc, IDD_MAIL_PAGE);
    type(ml::Reader, "");
    // The null title must arrive as an empty string, since the scripted chooser assigns its
    // arguments to std::string and cannot take a null pointer.
    chooseProgramFile(page, ml::Reader, nullptr, "*.txt");
    EXPECT_EQ(chooser.pattern, "*.txt");
    EXPECT_EQ(chooser.title, "");
    EXPECT_EQ(chooser.folder, home.string());
}

}  // namespace
