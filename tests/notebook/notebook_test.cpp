// The settings notebook on the null driver: the frame procedure, opening at a page, Apply and the
// profile written at every close.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/ids.h"
#include "core/monitor_threads.h"
#include "core/profile_settings.h"
#include "core/settings.h"
#include "net/connectivity_monitor.h"
#include "net/mail_monitor.h"
#include "notebook/notebook.h"
#include "notebook/pages.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/controls_internal.h"
#include "pm/dlg/dialogs.h"
#include "pm/dos/dos.h"
#include "pm/dos/sysroot.h"
#include "pm/drivers/null/null_driver.h"
#include "pm/gpi/gpi.h"
#include "pm/prf/prf.h"
#include "pm/win/menus.h"
#include "pm/win/win.h"
#include "res/resources.h"
#include "tests/notebook/monitor_sandbox.h"
#include "ui/client_window.h"
#include "ui/splitter_bar.h"
#include "ui/window_tree.h"

namespace fs = std::filesystem;

namespace {

// These tests run the notebook as a modal dialog: openWith queues the steps, sends the menu
// command to the client window, and gets control back when a step has closed the notebook. Steps
// look at the open dialog through the static helpers and copy what they see into the test's
// variables, since the windows are gone afterwards. What remains to be checked then is global: the
// settings, the site list, the profile file and the main window. Two tests work closer in, one
// sending messages to the frame procedure directly and one running real monitor threads.
constexpr ULONG kNotebook = 1000;

// Adds to the sandbox the helpers that find the open notebook, read its tabs and pages, and press
// its buttons. The overrides a test may make, of the system version and of the dialog templates,
// hold for the whole process, so they are undone here and not in the tests, where a failed
// assertion would skip it.
struct Notebook : MonitorSandbox {
    // Set before the window tree is built, so the main window begins with mail turned on.
    void prepareSettings() override { Settings.iMailEnabled = 1; }
    void TearDown() override {
        pm::overrideVersionMinor(pm::kVersionMinorSystem);
        // Puts back any template a test has taken out; the next test registers its resources in
        // SetUp as well.
        registerResources();
        MonitorSandbox::TearDown();
    }

    // The notebook dialog that is open now (the top of the desktop's windows).
    static HWND openDialog() {
        HWND top = WinQueryWindow(HWND_DESKTOP, QW_TOP);
        char title[32] = {};
        WinQueryWindowText(top, sizeof title, title);
        // Both conditions are needed. Another window may be on top, and a dismissed dialog is
        // hidden before it is destroyed, so a notebook that has been closed counts as none.
        return std::strcmp(title, "Tarvex Monitor Settings") == 0 && WinIsWindowVisible(top) ? top : 0;
    }
    static HWND book() { return WinWindowFromID(openDialog(), kNotebook); }
    // Reads the titles in page order, by walking the page ids from the first until the notebook
    // answers 0.
    static std::vector<std::string> tabTexts() {
        std::vector<std::string> out;
        HWND b = book();
        for (ULONG id = LONGFROMMR(WinSendMsg(b, BKM_QUERYPAGEID, 0, MPFROM2SHORT(BKA_FIRST, 0))); id;
             id = LONGFROMMR(WinSendMsg(b, BKM_QUERYPAGEID, MPFROMLONG(static_cast<long>(id)), MPFROM2SHORT(BKA_NEXT, 0)))) {
            char buf[64] = {};
            // The notebook copies the text into this buffer. It is new and zeroed for each page,
            // so a failed query gives an empty title and not the one before.
            BOOKTEXT bt{buf, sizeof buf};
            WinSendMsg(b, BKM_QUERYTABTEXT, MPFROMLONG(static_cast<long>(id)), MPFROMP(&bt));
            out.emplace_back(buf);
        }
        return out;
    }
    // The template id of the page on top.
    static ULONG topPageTemplate() {
        HWND b = book();
        // Takes two questions: the notebook knows its pages by id, and only the page's window
        // carries the number of the template it was made from.
        ULONG top = LONGFROMMR(WinSendMsg(b, BKM_QUERYTOPPAGEID, 0, 0));
        HWND page = HWNDFROMMP(WinSendMsg(b, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(static_cast<long>(top)), 0));
        // A page that is on top but not shown gives 0, which matches no template, so the tests
        // also notice a page left hidden.
        return WinIsWindowVisible(page) ? WinQueryWindowUShort(page, QWS_ID) : 0;
    }
    static void press(USHORT id) { WinSendDlgItemMsg(openDialog(), id, BM_CLICK, 0, 0); }
    // Adds a site on the Connectivity page as a user does: types it and presses "~Add".
    static void addSite(const char* site) {
        // Control ids repeat from page to page (1005 is "~Add" here and "~Enabled" on the Mail
        // page), so the notebook must already be open at Connectivity.
        HWND page = pm::notebookTopPageWindow(book());
        WinSetDlgItemText(page, 1004, site);
        WinSendDlgItemMsg(page, 1005, BM_CLICK, 0, 0);
    }
    // Opens the profile anew and reads the list from the file, so it shows what was saved and not
    // what is in memory.
    std::string savedSites() const {
        HINI h = PrfOpenProfile(hab, ini.c_str());
        char buf[256] = {};
        ULONG cb = sizeof buf - 1;
        PrfQueryProfileData(h, kProfileApp, kSiteListKey, buf, &cb);
        PrfCloseProfile(h);
        return std::string(buf, strnlen(buf, cb));  // stored with its NUL
    }
    // No list at all reads as an empty one, since a std::string cannot be made from a null
    // pointer.
    static std::string sites() { return Settings.SiteList ? Settings.SiteList : ""; }
    // Opens the notebook through the popup menu's command and runs the steps while it is open.
    void openWith(USHORT command, std::vector<std::function<void()>> steps) {
        // Each step is queued separately, so the dialog handles what one step caused before the
        // next begins. The last step has to close the notebook, or the send below would not
        // return.
        for (auto& s : steps) pm::nullScript(std::move(s));
        // Comes back only when the notebook has closed, which is why the steps may capture the
        // caller's local variables by reference.
        WinSendMsg(client, WM_COMMAND, MPFROMSHORT(command), MPFROM2SHORT(CMDSRC_MENU, FALSE));
        EXPECT_EQ(pm::nullScriptPending(), 0u) << "the notebook closed before every step ran";
        EXPECT_FALSE(settingsNotebookOpen());
        EXPECT_EQ(editedSiteList, nullptr) << "the private copy is freed";
    }
};

// Loads the dialog without running its modal loop and sends it one message per case. Which site
// list is in force tells whether the message applied, and visibility tells whether it dismissed
// the dialog.
TEST_F(Notebook, FrameProcedureAppliesAndDismissesAsItsButtonsSay) {
    struct Case {
        ULONG msg;
        USHORT command;
        bool applied;
        bool stays;
        ULONG result;
    } cases[] = {
        {WM_COMMAND, 1024, true, false, 1024},
        {WM_COMMAND, 1025, false, false, 1025},
        {WM_COMMAND, IDC_APPLY, true, true, 0},
        {WM_COMMAND, 4711, false, true, 0},  // any other command is ignored
        {WM_COMMAND, DID_CANCEL, false, false, DID_CANCEL},  // Esc
        {WM_CLOSE, 0, false, false, DID_CANCEL},
        {WM_CONTROL, kNotebook, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg) + "/" + std::to_string(c.command));
        // Both lists are made afresh for each case, because a case that applies changes the list
        // in force for the next.
        installSiteList(strdup("old\n"));
        editedSiteList = strdup("new\n");
        HWND dlg = WinLoadDlg(HWND_DESKTOP, MainFrame, notebookFrameProc, 0, IDD_NOTEBOOK, nullptr);
        ASSERT_TRUE(dlg);
        // Shown explicitly, so that being hidden afterwards can only mean it was dismissed.
        WinShowWindow(dlg, TRUE);
        EXPECT_EQ(WinSendMsg(dlg, c.msg, MPFROMSHORT(c.command), 0), 0);
        EXPECT_EQ(sites(), c.applied ? "new\n" : "old\n");
        EXPECT_EQ(WinIsWindowVisible(dlg) != 0, c.stays);
        if (!c.stays) {
            // For a dialog already dismissed this returns its result at once. For one that stays
            // it would wait for a dismissal that never comes, hence the condition.
            EXPECT_EQ(WinProcessDlg(dlg), c.result);
        }
        WinDestroyWindow(dlg);
        // Free accepts null, so this holds whether or not the message left a private list behind.
        std::free(editedSiteList);
        editedSiteList = nullptr;
    }
}

TEST_F(Notebook, CommandsOpenItsSevenPagesAtTheirOwnPage) {
    const std::vector<std::string> longTitles = {"General", "CPU Meter", "Memory Meter", "TCP/IP Traffic",
                                                 "Mail Checker", "Connectivity", "Source", "About"};
    // Pairs the command of the popup menu with the template of the page it must open at.
    struct Case {
        USHORT command;
        ULONG page;
    } cases[] = {{311, IDD_GENERAL_PAGE}, {316, IDD_CONNECTIVITY_PAGE}, {318, IDD_SOURCE_PAGE}, {317, IDD_ABOUT_PAGE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The file is removed before each opening, so finding it afterwards proves that this very
        // close, a Cancel, wrote it.
        fs::remove(ini);
        ULONG shown = 0;
        std::vector<std::string> tabs;
        openWith(c.command, {[&] {
                                 shown = topPageTemplate();
                                 tabs = tabTexts();
                                 // A second opening while this one runs does nothing.
                                 openSettingsNotebook(MainFrame, 0);
                             },
                             [] { press(1025); }});
        EXPECT_EQ(shown, c.page);
        EXPECT_EQ(tabs, longTitles);
        EXPECT_TRUE(fs::exists(ini)) << "the profile is written however the notebook closes";
    }
}

TEST_F(Notebook, ShortTabTextsBelowVersionFourAreSizedToTheWidestAndTallest) {
    // The second value stands for a version query that fails; it must lead to the short titles
    // just as the old version does.
    for (LONG minor : {LONG{30}, pm::kVersionMinorFails}) {
        SCOPED_TRACE(minor);
        pm::overrideVersionMinor(minor);
        std::vector<std::string> tabs;
        SIZEL size{}, want{};
        openWith(311, {[&] {
                           tabs = tabTexts();
                           size = pm::notebookMajorTabSize(book());
                           // The expected size is measured in the presentation space of a page
                           // while the notebook is open.
                           HWND page = pm::notebookTopPageWindow(book());
                           HPS hps = WinGetPS(page);
                           for (const char* t : {"General", "CPU", "Memory", "TCP/IP", "Mail", "Ping", "Source", "About"}) {
                               POINTL box[TXTBOX_COUNT];
                               GpiQueryTextBox(hps, static_cast<LONG>(std::strlen(t)), t, TXTBOX_COUNT, box);
                               // The widest text decides the width and the tallest the height,
                               // each with 10 added: if the widest title measured 52, every tab
                               // would be 62 wide.
                               want.cx = std::max(want.cx, box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x + 10);
                               // Coordinates grow upwards, so top minus bottom is the positive
                               // height.
                               want.cy = std::max(want.cy, box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y + 10);
                           }
                           WinReleasePS(hps);
                       },
                       [] { press(1024); }});
        EXPECT_EQ(tabs, (std::vector<std::string>{"General", "CPU", "Memory", "TCP/IP", "Mail", "Ping", "Source", "About"}));
        EXPECT_EQ(size.cx, want.cx);
        EXPECT_EQ(size.cy, want.cy);
        // A width of just 10 would mean that the texts measured nothing, and the comparisons above
        // would prove little.
        EXPECT_GT(want.cx, 10);
    }
    pm::overrideVersionMinor(40);
    // Starts at 1, so the 0 expected below must have been read from the notebook.
    SIZEL size{1, 1};
    openWith(311, {[&] { size = pm::notebookMajorTabSize(book()); }, [] { press(1025); }});
    EXPECT_EQ(size.cx, 0) << "the notebook's own tab layout from version 4 on";
}

TEST_F(Notebook, ApplyThenCancelKeepsTheAppliedValuesAndSavesThem) {
    openWith(316, {[] {
                       // The pages edit a private copy of the list, which begins equal to the one
                       // in force.
                       EXPECT_STREQ(editedSiteList, "b.example\n");
                       addSite("a.example");
                       press(IDC_APPLY);
                   },
                   [] {
                       // Runs as a step of its own, when the dialog has handled Apply, so it sees
                       // whether the notebook survived it.
                       EXPECT_TRUE(openDialog()) << "Apply keeps the notebook open";
                       press(1025);
                   }});
    // First the list in force, then the one in the file: Cancel must neither take back what Apply
    // did nor keep it out of the profile.
    EXPECT_EQ(sites(), "a.example\nb.example\n");
    EXPECT_EQ(savedSites(), "a.example\nb.example\n");
    // Cancel without Apply: the edits are dropped, and the profile is still written.
    fs::remove(ini);
    openWith(316, {[] {
                       // Reaches the private copy only; with no Apply before the Cancel it must
                       // not appear in either list below.
                       addSite("dropped");
                       press(1025);
                   }});
    EXPECT_EQ(sites(), "a.example\nb.example\n");
    EXPECT_EQ(savedSites(), "a.example\nb.example\n");
}

TEST_F(Notebook, ApplyShowsOrHidesTheMailPane) {
    struct Case {
        int enabled;
        bool shown;
    } cases[] = {{0, false}, {1, true}};
    // The order matters: the fixture begins with mail enabled, so the first case has to hide the
    // pane and the second has to bring it back.
    for (const auto& c : cases) {
        openWith(315, {[&] {
                           // "~Enabled" on the Mail page.
                           WinCheckButton(pm::notebookTopPageWindow(book()), 1005, static_cast<USHORT>(c.enabled));
                           press(IDC_APPLY);
                       },
                       [] { press(1024); }});
        // The main window may still have messages waiting from the change; they are handled before
        // its panes are looked at.
        pm::processPending();
        HWND pane = 0;
        // Searches the whole tree below the frame, going from each window's first child through
        // its siblings and down into each. It is a std::function because it calls itself by name.
        std::function<void(HWND)> find = [&](HWND h) {
            for (HWND k = WinQueryWindow(h, QW_TOP); k; k = WinQueryWindow(k, QW_NEXT)) {
                if (WinQueryWindowUShort(k, QWS_ID) == ID_MAIL_PANE) pane = k;
                find(k);
            }
        };
        find(MainFrame);
        // Asserted first, so a pane that is not in the tree is not mistaken for a hidden one.
        ASSERT_TRUE(pane);
        EXPECT_EQ(WinIsWindowVisible(pane) != 0, c.shown) << c.enabled;
    }
}

// The monitors sleep through their interval; what Apply changes is checked at once, not when the
// sleep of the old settings ends: the mail check that Apply turns on, and the site it adds.
TEST_F(Notebook, ApplyHasTheMonitorsCheckWhatItChangedAtOnce) {
    // Where the mail check knocks: a listener on the loopback interface that only counts.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one at bind; getsockname then reads back which,
    // and the mail settings are given that number.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // The system completes connections up to the backlog by itself, so a check can connect before
    // the test accepts it.
    ASSERT_EQ(::listen(listener, 4), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    const std::string port = std::to_string(ntohs(sa.sin_port));
    const std::string marks = root + "/checked";
    // The folder must exist beforehand, since touch creates files but not the folders above them.
    fs::create_directories(marks);

    Settings.iMailEnabled = 0;
    // With intervals this long, a check seen within the five seconds allowed below comes from
    // Apply and not from a sleep that ran out.
    Settings.iMailInterval = 999;
    Settings.cMailServ = "127.0.0.1";
    Settings.cMailPort = port.c_str();
    Settings.iConnInterval = 999;
    Settings.iConnBeep = 0;
    Settings.iConnRunProg = 1;
    // A site that does not answer has its program leave a mark named after it.
    Settings.cConnRunProg = "/bin/touch";
    Settings.cConnProgParm = (marks + "/%s").c_str();
    // Replaces the sandbox's site, so the connectivity monitor has nothing to ask until the
    // notebook adds one.
    installSiteList(strdup(""));
    // Static because the thread functions capture nothing and could not reach a local variable,
    // and atomic because two threads count in it.
    static std::atomic<int> ended;
    // Set on every run, as a static keeps its value when the test is repeated in one process.
    ended = 0;
    TID tids[2];
    ASSERT_EQ(createMonitorThread(
                  &tids[0], [](HWND pane) { mailMonitor(pane), ++ended; }, findWindow(MainFrame, ID_MAIL_PANE), 65536, "mail"),
              NO_ERROR);
    ASSERT_EQ(createMonitorThread(&tids[1], [](HWND) { connectivityMonitor(0), ++ended; }, 0, 65536, "ping"), NO_ERROR);
    DosSleep(300);  // both asleep: no mail check, no site

    // Closes every connection that waits, so each check ends at once; how many there were.
    auto refuseChecks = [](int fd) {
        int n = 0;
        // Poll with a timeout of 0 asks only whether a connection waits now, so accept is never
        // called when it would block.
        for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 0) > 0; ++n) ::close(::accept(fd, nullptr, nullptr));
        return n;
    };
    auto within = [](std::chrono::seconds limit, const std::function<bool()>& done) {
        // Asks about every 20 ms until the condition holds or the time is up. The condition may
        // have effects of its own: the mail one closes the connections it counts.
        for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end; DosSleep(20))
            if (done()) return true;
        return false;
    };
    struct Change {
        const char* what;
        // Holds the menu command that opens the page, as openWith takes it, and not a template id.
        USHORT page;
        std::function<void()> edit;
        std::function<bool()> checked;
    };
    const Change changes[] = {
        {"mail turned on", 315,
         [] { WinCheckButton(pm::notebookTopPageWindow(book()), 1005, 1); },
         [&] { return refuseChecks(listener) > 0; }},
        // An address that is never asked (it cannot be sent to): no answer, and no traffic.
        {"site added", 316, [] { addSite("255.255.255.255"); },
         [&] { return fs::exists(marks + "/255.255.255.255"); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        openWith(c.page, {[&] {
                              c.edit();
                              press(IDC_APPLY);
                          },
                          [] { press(1024); }});
        // Looked at only after the notebook has closed; the change was made by the Apply in the
        // first step.
        EXPECT_TRUE(within(std::chrono::seconds(5), c.checked)) << "no check since Apply";
    }

    // The monitors end as at the end of the program, woken from their sleep.
    monitorsRunning = 0;
    wakeMailMonitor();
    wakeConnectivityMonitor();
    // Connections are still refused while waiting, because a mail check in progress could
    // otherwise sit waiting for a server that never speaks. Both threads must be gone before
    // TearDown destroys the pane that one of them was given.
    EXPECT_TRUE(within(std::chrono::seconds(20), [&] { return refuseChecks(listener), ended == 2; }))
        << "the monitors did not end";
    // A global, put back to 1 for the tests that follow in the same process.
    monitorsRunning = 1;
    ::close(listener);
    // The program's parameter names a folder that TearDown removes, so these settings are not left
    // to later tests.
    Settings.iConnRunProg = 0;
    Settings.cConnRunProg = "";
    Settings.cConnProgParm = "";
}

// The default dialog procedure dismisses a dialog on any WM_COMMAND, which would make a page
// vanish from the notebook. Each page is therefore sent the usual closing commands and must stay
// visible.
TEST_F(Notebook, PagesSwallowEveryCommand) {
    std::vector<HWND> pages;
    openWith(311, {[&] {
                       HWND b = book();
                       for (ULONG id = LONGFROMMR(WinSendMsg(b, BKM_QUERYPAGEID, 0, MPFROM2SHORT(BKA_FIRST, 0))); id;
                            id = LONGFROMMR(WinSendMsg(b, BKM_QUERYPAGEID, MPFROMLONG(static_cast<long>(id)), MPFROM2SHORT(BKA_NEXT, 0))))
                           pages.push_back(HWNDFROMMP(WinSendMsg(b, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(static_cast<long>(id)), 0)));
                       for (HWND p : pages) {
                           // Only the page on top is visible by itself; the others are shown
                           // first, so that being hidden would reveal a dismissal.
                           WinShowWindow(p, TRUE);
                           for (USHORT cmd : {DID_OK, DID_CANCEL, USHORT(1024), USHORT(1025), IDC_APPLY}) {
                               EXPECT_EQ(WinSendMsg(p, WM_COMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_OTHER, FALSE)), 0);
                               EXPECT_TRUE(WinIsWindowVisible(p)) << "page " << WinQueryWindowUShort(p, QWS_ID) << " command " << cmd;
                           }
                       }
                       // The commands must not travel on to the frame either, where 1024 and 1025
                       // close the notebook.
                       EXPECT_TRUE(openDialog());
                   },
                   [] { press(1025); }});
    // An empty list of pages would pass the loop above without testing anything.
    EXPECT_EQ(pages.size(), 8u);
}

TEST_F(Notebook, APageThatCannotBeInsertedIsLeftOutAndTheIndexStillCountsEveryRow) {
    // Without its template the Memory page cannot be loaded; the fixture's TearDown registers it
    // again.
    registerDialogTemplate(IDD_MEMORY_PAGE, nullptr);
    // The first two pages come after the missing one and must still open at their own place, not
    // one further along. The third command asks for the missing page itself and falls back to the
    // first.
    struct Case {
        USHORT command;
        ULONG page;
    } cases[] = {{314, IDD_TRAFFIC_PAGE}, {317, IDD_ABOUT_PAGE}, {313, IDD_GENERAL_PAGE}};
    for (const auto& c : cases) {
        ULONG shown = 0;
        std::vector<std::string> tabs;
        // The notebook is closed by a posted WM_CLOSE here, so the dialog handles it from its own
        // loop after the step has returned.
        openWith(c.command, {[&] {
                                 shown = topPageTemplate();
                                 tabs = tabTexts();
                             },
                             [] { WinPostMsg(openDialog(), WM_CLOSE, 0, 0); }});
        EXPECT_EQ(shown, c.page) << c.command;
        // Seven titles remain in their usual order, with no empty tab where Memory Meter would be.
        EXPECT_EQ(tabs, (std::vector<std::string>{"General", "CPU Meter", "TCP/IP Traffic", "Mail Checker", "Connectivity", "Source", "About"}));
    }
}

TEST_F(Notebook, AboutPageShowsNameAndVersionCentred) {
    HWND about = 0;
    std::string name, version;
    char font[32] = {};
    ULONG style = 0;
    // Everything is copied out while the notebook is open, because its windows no longer exist
    // once Esc has closed it.
    openWith(317, {[&] {
                       about = pm::notebookTopPageWindow(book());
                       char buf[64];
                       WinQueryDlgItemText(about, 1000, sizeof buf, buf);
                       name = buf;
                       WinQueryDlgItemText(about, 1002, sizeof buf, buf);
                       version = buf;
                       // The font comes back as text, the point size before the face name, which
                       // is the form compared below.
                       WinQueryPresParam(WinWindowFromID(about, 1000), PP_FONTNAMESIZE, 0, nullptr, sizeof font, font, 0);
                       style = WinQueryWindowULong(WinWindowFromID(about, 1002), QWL_STYLE);
                       // Apply stores nothing and changes nothing on the About page.
                       EXPECT_EQ(WinSendMsg(about, WM_COMMAND, MPFROMSHORT(IDC_APPLY), 0), 0);
                   },
                   [] { pm::inputKey(openDialog(), VK_ESC, 0x1B, false); }});
    EXPECT_EQ(name, "Tarvex Monitor");
    EXPECT_EQ(version, "Version 2.04 (build 151)");
    EXPECT_STREQ(font, "24.Helv");
    // Compared with both bits together; a test for non-zero would also accept text centred in one
    // direction only.
    EXPECT_EQ(style & (DT_CENTER | DT_VCENTER), DT_CENTER | DT_VCENTER);
}

}  // namespace

namespace {

// Long tab titles that do not fit the template's notebook widen it and the dialog around it; the
// dialog stays in the middle of the screen and its buttons in the middle of the dialog.
TEST_F(Notebook, LongTabTitlesWidenTheNotebookAndKeepTheDialogCentred) {
    struct Seen {
        SWP dialog, book, ok;
    } seen[2];
    // The first version gets the short titles and the second the long ones, so the first run
    // serves as the measure for the other.
    LONG minors[] = {30, 45};
    for (int i = 0; i < 2; ++i) {
        pm::overrideVersionMinor(minors[i]);
        openWith(317, {[&, i] {
                           HWND dlg = openDialog();
                           // The dialog's position is relative to the desktop, those of the
                           // notebook and the button are relative to the dialog.
                           WinQueryWindowPos(dlg, &seen[i].dialog);
                           WinQueryWindowPos(book(), &seen[i].book);
                           WinQueryWindowPos(WinWindowFromID(dlg, 1024), &seen[i].ok);
                       },
                       [] { press(1025); }});
        const SWP& d = seen[i].dialog;
        // The null driver's desktop is 1280 by 800. One pixel is allowed for halving odd sizes: a
        // dialog 401 wide placed at 439 has its middle at 439 + 200 = 639, not 640.
        EXPECT_NEAR(d.x + d.cx / 2, 1280 / 2, 1) << minors[i];
        EXPECT_NEAR(d.y + d.cy / 2, 800 / 2, 1) << minors[i];
    }
    // The room a single row of long tabs takes: the width of every title in the dialog font plus
    // 10 for each tab.
    LONG need = 0;
    for (const char* t : {"General", "CPU Meter", "Memory Meter", "TCP/IP Traffic", "Mail Checker", "Connectivity", "Source", "About"})
        need += pm::dialogTextWidth("8.Helv", t) + 10;
    EXPECT_LT(seen[0].book.cx, need) << "the short tabs fit the template's notebook";
    EXPECT_GE(seen[1].book.cx, need) << "the long ones are given room";
    // The dialog must grow by exactly what the notebook grew, so the margins beside it stay as
    // they were.
    EXPECT_EQ(seen[1].dialog.cx - seen[0].dialog.cx, seen[1].book.cx - seen[0].book.cx);
    // Ok is one of several buttons and need not stand in the middle itself, so its distance from
    // the middle is compared. If the dialog widens by 60, the button has to move 30 to the right
    // to keep it.
    auto okFromMiddle = [](const Seen& s) { return s.ok.x + s.ok.cx / 2 - s.dialog.cx / 2; };
    EXPECT_NEAR(okFromMiddle(seen[1]), okFromMiddle(seen[0]), 1);
    // The buttons stay at the bottom of the dialog, whose height follows the row of tabs.
    EXPECT_EQ(seen[1].ok.y, seen[0].ok.y);
}

}  // namespace
