/*
 * Drives the Connectivity page's site list, entry field and buttons, and compares the text that
 * Apply rebuilds. The global editedSiteList carries the sites both ways: a test fills it before
 * the page opens, and Apply leaves the result there, one site to a line. The list on the page is
 * sorted when read, but edits in place and the written text follow the order of the list. The last
 * test covers the program to run and the other reactions, which go through Settings instead.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/ids.h"
#include "tests/notebook/page_fixture.h"

namespace cn = connectivity_page;

namespace {

struct ConnectivityPage : PageTest {
    void TearDown() override {
        // The text is freed only after the base tear-down has run. Nulling the pointer lets the
        // next openWith call free it again without harm.
        PageTest::TearDown();
        std::free(editedSiteList);
        editedSiteList = nullptr;
    }
    // The old text is freed before the new one is copied, so `sites` must not point into
    // editedSiteList. The copy comes from malloc because it is released with free, and has one
    // byte more for the terminator.
    void openWith(const char* sites) {
        std::free(editedSiteList);
        editedSiteList = static_cast<char*>(std::malloc(std::strlen(sites) + 1));
        std::strcpy(editedSiteList, sites);
        open(connectivityPageProc, IDD_CONNECTIVITY_PAGE);
    }
    std::string applied() {
        apply();
        // The marker keeps a null pointer apart from an empty list, which has to come back as "".
        return editedSiteList ? editedSiteList : "(null)";
    }
    // The three states are compared as one value, so a check also catches a button that changed
    // when it should not have.
    struct Buttons {
        bool add, del, update;
        bool operator==(const Buttons&) const = default;
    };
    Buttons buttons() const { return {enabled(cn::Add), enabled(cn::Del), enabled(cn::Update)}; }
};

// GoogleTest finds this overload by its argument's namespace and uses it to show a failed
// comparison in words.
void PrintTo(const ConnectivityPage::Buttons& b, std::ostream* os) {
    *os << "add " << b.add << " del " << b.del << " update " << b.update;
}

TEST_F(ConnectivityPage, TheListIsSortedAndApplyRebuildsTheText) {
    // A last line without a line break still counts: "b\na" comes back as "a\nb\n". In the last
    // case a was read before A and B before b, and both pairs keep that order.
    struct Case {
        const char* stored;
        std::vector<std::string> shown;
        const char* rebuilt;
    } cases[] = {
        {"b\na\n", {"a", "b"}, "a\nb\n"},
        {"b\na", {"a", "b"}, "a\nb\n"},
        {"", {}, ""},
        // A line with nothing on it is no site.
        {"host.example\n\n10.0.0.1\n", {"10.0.0.1", "host.example"}, "10.0.0.1\nhost.example\n"},
        {"\n\n", {}, ""},
        {" \nb\n\t\n\na", {"a", "b"}, "a\nb\n"},
        {"B\na\nb\nA\n", {"a", "A", "B", "b"}, "a\nA\nB\nb\n"},  // case aside, equal ones as read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        openWith(c.stored);
        EXPECT_EQ(items(cn::Sites), c.shown);
        EXPECT_EQ(buttons(), (Buttons{false, false, false}));
        EXPECT_EQ(applied(), c.rebuilt);
        WinDestroyWindow(page);
        // WinDestroyWindow gets the handle by value, so the fixture's copy has to be cleared by
        // hand or it would name a window that is gone.
        page = 0;
    }
}

TEST_F(ConnectivityPage, AddIsEnabledOnlyByAVisibleCharacter) {
    // The last entry is one character of two bytes, both above 0x7F; such bytes have to count as
    // visible too.
    struct Case {
        const char* typed;
        bool add;
    } cases[] = {
        {"", false}, {"   ", false}, {" \t ", false}, {"x", true}, {"  x ", true}, {"\xC3\xA9", true},
    };
    openWith("");
    for (const auto& c : cases) {
        type(cn::Site, c.typed);
        EXPECT_EQ(enabled(cn::Add), c.add) << '"' << c.typed << '"';
        EXPECT_FALSE(enabled(cn::Update));  // nothing selected
    }
}

TEST_F(ConnectivityPage, AddDeleteAndUpdate) {
    openWith("b\nz\na\n");
    // Added in sorted place, blanks kept as typed.
    type(cn::Site, " m");
    // The leading blank takes part in the comparison and sorts before letters, so " m" lands ahead
    // of "a" and not between "b" and "z".
    command(cn::Add);
    EXPECT_EQ(items(cn::Sites), (std::vector<std::string>{" m", "a", "b", "z"}));
    EXPECT_EQ(buttons(), (Buttons{false, false, false}));

    // Selecting shows the site; only Delete makes sense until it is edited.
    select(cn::Sites, 1);
    // The field now holds visible text, yet Add stays off: text copied from the selection is not
    // an edit.
    EXPECT_EQ(text(cn::Site), "a");
    EXPECT_EQ(buttons(), (Buttons{false, true, false}));
    type(cn::Site, "zz");
    EXPECT_EQ(buttons(), (Buttons{true, true, true}));

    // Updated in place: the list is not sorted again.
    command(cn::Update);
    EXPECT_EQ(items(cn::Sites), (std::vector<std::string>{" m", "zz", "b", "z"}));
    EXPECT_EQ(buttons(), (Buttons{false, true, false}));

    // A blank entry is no site: neither Add nor Update takes it, also when pressed regardless.
    for (const char* blank : {"", "  ", "\t"}) {
        SCOPED_TRACE('"' + std::string(blank) + '"');
        // command() reaches the page even while the button is greyed, so the handlers themselves
        // have to check for a blank entry.
        type(cn::Site, blank);
        EXPECT_EQ(buttons(), (Buttons{false, true, false}));
        command(cn::Update);
        command(cn::Add);
        EXPECT_EQ(items(cn::Sites), (std::vector<std::string>{" m", "zz", "b", "z"}));
    }
    // Apply writes the list's own order; "zz" stays second although sorting would put it last.
    EXPECT_EQ(applied(), " m\nzz\nb\nz\n");

    select(cn::Sites, 0);
    command(cn::Del);
    EXPECT_EQ(items(cn::Sites), (std::vector<std::string>{"zz", "b", "z"}));
    EXPECT_FALSE(enabled(cn::Del));
    EXPECT_FALSE(enabled(cn::Update));
}

TEST_F(ConnectivityPage, DeletingEverySiteGivesTheEmptyList) {
    openWith("a\nb\nc\n");
    for (int i = 0; i < 3; ++i) {
        // Index 0 each time, because the remaining sites move up after a deletion.
        select(cn::Sites, 0);
        command(cn::Del);
    }
    // Delete with nothing left selected does nothing.
    command(cn::Del);
    EXPECT_TRUE(items(cn::Sites).empty());
    EXPECT_EQ(applied(), "");
}

TEST_F(ConnectivityPage, ManySitesAreAllShownAndAllWrittenBack) {
    // The third case has more sites than the list can hold, so the surplus has to be kept
    // somewhere other than in the list.
    struct Case {
        int sites;
        size_t listed;
    } cases[] = {{20000, 20000}, {LIST_MAX_ITEMS, LIST_MAX_ITEMS}, {40000, LIST_MAX_ITEMS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sites);
        std::vector<std::string> names;
        std::string text;
        // The condition decrements before the body runs, so i goes from sites - 1 down to 0 and
        // the names do not arrive in sorted order.
        for (int i = c.sites; i-- > 0;) {
            names.push_back("host" + std::to_string(i) + ".example.org");
            text += names.back() + "\n";
        }
        openWith(text.c_str());
        const auto shown = items(cn::Sites);
        EXPECT_EQ(shown.size(), c.listed);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end(),
                                   [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }));
        // Every site read is written back, whether or not the list had room for it.
        std::string back = applied();
        std::vector<std::string> lines;
        // Only text ended by a line break is collected, so a last site written without one would
        // make the count below one short.
        for (size_t at = 0, eol; (eol = back.find('\n', at)) != std::string::npos; at = eol + 1)
            lines.push_back(back.substr(at, eol - at));
        EXPECT_EQ(lines.size(), names.size());
        // Both sides are sorted because the test compares which sites came back, not in which
        // order.
        std::sort(lines.begin(), lines.end());
        std::sort(names.begin(), names.end());
        EXPECT_TRUE(lines == names);
        WinDestroyWindow(page);
        page = 0;
    }
}

TEST_F(ConnectivityPage, LongSitesAreCutAndLineBreaksCannotSplitAnEntry) {
    openWith("");
    // 300 characters go in and 260 are kept. The cut entry starts with h and so sorts before
    // "one", which fixes the indexes used below.
    type(cn::Site, std::string(300, 'h'));
    command(cn::Add);
    type(cn::Site, "one\ntwo");
    command(cn::Add);
    const auto sites = items(cn::Sites);
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites[0], std::string(260, 'h'));
    EXPECT_EQ(sites[1].find('\n'), std::string::npos);
    // Two entries, two lines.
    const std::string text = applied();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    // 261 is the 260 kept characters and the line break after them.
    EXPECT_EQ(text.substr(0, 261), std::string(260, 'h') + "\n");
}

TEST_F(ConnectivityPage, RunProgramAndReactions) {
    // With the reaction off, its program and parameters must still be shown, only greyed.
    Settings.iConnRunProg = 0;
    Settings.cConnRunProg = "/usr/bin/logger";
    Settings.cConnProgParm = "%s is down";
    Settings.iConnInterval = 60;
    openWith("");
    EXPECT_EQ(text(cn::RunProgram), "/usr/bin/logger");
    EXPECT_EQ(text(cn::RunParameters), "%s is down");
    for (USHORT id : {cn::RunProgram, cn::ChooseRunProgram, cn::RunParameters}) EXPECT_FALSE(enabled(id)) << id;
    click(cn::Run);
    for (USHORT id : {cn::RunProgram, cn::ChooseRunProgram, cn::RunParameters}) EXPECT_TRUE(enabled(id)) << id;
    click(cn::Beep);
    // One above the range: Apply has to store 999.
    typeNumber(cn::Interval, 1000);
    type(cn::RunParameters, "ping %s");
    apply();
    EXPECT_EQ(Settings.iConnRunProg, 1);
    EXPECT_EQ(Settings.iConnBeep, 1);
    EXPECT_EQ(Settings.iConnInterval, 999);
    EXPECT_EQ(Settings.cConnProgParm.str(), "ping %s");
}

}  // namespace
