/*
 * Tests the Mail page: which controls are greyed, how fields and settings are exchanged, and how
 * the port follows the protocol. The page reads Settings when it opens and writes them on Apply,
 * so each case sets its values, opens the page, acts on it and then compares. A field that was not
 * edited must give its setting back byte for byte, even if the control could not show or accept
 * that value. Edited fields are bound by their length limits and by the kinds of characters they
 * take.
 */
#include "core/ids.h"
#include "tests/notebook/page_fixture.h"

namespace ml = mail_page;

namespace {

// These follow the Enabled box. RunProgram and ChooseRunProgram need the Run box checked as well
// and are tested as a pair.
const USHORT kAccountGroup[] = {ml::ReaderParameters, ml::Beep,   ml::Interval, ml::Run,    ml::Server,
                                ml::User,             ml::RunProgram, ml::Loop,  ml::ChooseRunProgram,
                                ml::Reader,           ml::ChooseReader, ml::Password, ml::Port,
                                ml::Protocol};
// Labels and group frames stay enabled even while the controls they describe are greyed.
const USHORT kLabels[] = {ml::ParametersText, ml::Seconds, ml::ReaderGroup, ml::PathText,     ml::UserText,
                          ml::PasswordText,   ml::ServerText, ml::PortText, ml::AccountGroup, ml::IntervalGroup,
                          ml::NewMailGroup, ml::ProtocolText};

struct MailPage : PageTest {
    void openPage() { open(mailPageProc, IDD_MAIL_PAGE); }
    // True only when both controls are in the given state; if they disagree, it is false for
    // either argument.
    bool runPair(bool on) const { return enabled(ml::RunProgram) == on && enabled(ml::ChooseRunProgram) == on; }
};

TEST_F(MailPage, TheEnabledAndRunGroups) {
    // Both boxes count. With Run stored as 1, checking Enabled frees the run pair at once;
    // unchecking Enabled greys it although Run stays checked.
    struct Case {
        const char* what;
        int32_t mailEnabled, mailRun;
        std::vector<USHORT> clicks;
        bool group, run;
    } cases[] = {
        {"disabled", 0, 0, {}, false, false},
        {"disabled, run set", 0, 1, {}, false, false},
        {"enabled without run", 1, 0, {}, true, false},
        {"enabled and run", 1, 1, {}, true, true},
        {"checking Enabled", 0, 0, {ml::Enabled}, true, false},
        {"checking Enabled with Run", 0, 1, {ml::Enabled}, true, true},
        {"checking Run once enabled", 0, 0, {ml::Enabled, ml::Run}, true, true},
        {"unchecking Enabled", 1, 1, {ml::Enabled}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings.iMailEnabled = c.mailEnabled;
        Settings.iMailRun = c.mailRun;
        openPage();
        for (USHORT id : c.clicks) click(id);
        for (USHORT id : kAccountGroup) {
            // The run pair also depends on Run, so it is left out here and checked after the loop.
            if (id != ml::RunProgram && id != ml::ChooseRunProgram) {
                EXPECT_EQ(enabled(id), c.group) << id;
            }
        }
        EXPECT_TRUE(runPair(c.run));
        // If this box were greyed along with its group, mail checking could not be turned on
        // again.
        EXPECT_TRUE(enabled(ml::Enabled));
        for (USHORT id : kLabels) EXPECT_TRUE(enabled(id)) << id;
        WinDestroyWindow(page);
        page = 0;
    }
}

TEST_F(MailPage, FieldsShowAndStoreTheirSettings) {
    Settings.cMailServ = "mail.example.org";
    Settings.cMailUser = "ann";
    Settings.cMailPass = "s3cret";
    Settings.cMailPort = "995";
    Settings.iMailInterval = 120;
    openPage();
    EXPECT_EQ(text(ml::Server), "mail.example.org");
    EXPECT_EQ(text(ml::User), "ann");
    EXPECT_EQ(text(ml::Port), "995");
    EXPECT_EQ(spinValue(ml::Interval), 120);
    // The port takes digits only, whatever the user types or pastes.
    typeByUser(ml::Port, "9x9 5");
    EXPECT_EQ(text(ml::Port), "995");

    type(ml::Password, "new pass");
    type(ml::Reader, "/usr/bin/mutt");
    type(ml::ReaderParameters, "-f inbox");
    type(ml::RunProgram, "/usr/bin/notify-send");
    // An emptied port is stored as empty; Apply puts no default in its place.
    type(ml::Port, "");
    click(ml::Enabled);
    click(ml::Beep);
    click(ml::Loop);
    typeNumber(ml::Interval, 5);  // below the range
    apply();
    EXPECT_EQ(Settings.cMailPass.str(), "new pass");
    EXPECT_EQ(Settings.cMailProg.str(), "/usr/bin/mutt");
    EXPECT_EQ(Settings.cMailProgParm.str(), "-f inbox");
    EXPECT_EQ(Settings.cMailRun.str(), "/usr/bin/notify-send");
    EXPECT_EQ(Settings.cMailPort.str(), "");
    EXPECT_EQ(Settings.iMailEnabled, 1);
    EXPECT_EQ(Settings.iMailBeep, 1);
    EXPECT_EQ(Settings.iMailLoop, 1);
    // The Run box was not touched: entering a program to run does not check it.
    EXPECT_EQ(Settings.iMailRun, 0);
    // The 5 typed above is raised to the lower end of the range, 10.
    EXPECT_EQ(Settings.iMailInterval, 10);
}

TEST_F(MailPage, TheProtocolListOffersTheUsualPortOfTheProtocolChosen) {
    // The ports form two pairs, 110 with 143 and 995 with 993. Changing the protocol swaps a port
    // for its partner in the same pair, so 995 becomes 993 and not 143. Choosing the protocol
    // already set changes nothing, so 110 stays under protocol 1.
    struct Case {
        int32_t stored;
        const char* port;
        SHORT choose;
        const char* portAfter;
    } cases[] = {
        {0, "110", 1, "143"}, {0, "995", 1, "993"}, {1, "143", 0, "110"}, {1, "993", 0, "995"},
        // A port of the user's own stays; so does the other protocol's port in the wrong kind.
        {0, "2110", 1, "2110"}, {0, "", 1, ""}, {1, "110", 1, "110"}, {0, "143", 0, "143"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " to protocol " + std::to_string(c.choose));
        Settings.iMailProtocol = c.stored;
        Settings.cMailPort = c.port;
        // The protocol list belongs to the group that is greyed while mail is disabled.
        Settings.iMailEnabled = 1;
        openPage();
        EXPECT_EQ(selection(ml::Protocol), c.stored);
        EXPECT_EQ(text(ml::Port), c.port) << "opening the page moves no port";
        select(ml::Protocol, c.choose);
        EXPECT_EQ(text(ml::Port), c.portAfter);
        apply();
        EXPECT_EQ(Settings.iMailProtocol, c.choose);
        EXPECT_EQ(Settings.cMailPort.str(), c.portAfter);
        WinDestroyWindow(page);
        page = 0;
    }
}

TEST_F(MailPage, TextLimits) {
    // Every field holds what its setting keeps: 261 bytes, cut between whole characters.
    const std::string cyrillic = "\xD0\xB6";  // two bytes
    // Each entry ties a control to the setting behind it, so that one Apply at the end can be
    // checked for all seven.
    struct Case {
        USHORT id;
        std::string typed;
        std::string stored;
        StringSetting* setting;
    } cases[] = {
        {ml::User, std::string(400, '7'), std::string(261, '7'), &Settings.cMailUser},
        {ml::Password, std::string(400, '7'), std::string(261, '7'), &Settings.cMailPass},
        {ml::Port, std::string(400, '7'), std::string(261, '7'), &Settings.cMailPort},
        {ml::Server, std::string(400, '7'), std::string(261, '7'), &Settings.cMailServ},
        {ml::Reader, std::string(400, '7'), std::string(261, '7'), &Settings.cMailProg},
        {ml::ReaderParameters, std::string(400, '7'), std::string(261, '7'), &Settings.cMailProgParm},
        {ml::RunProgram, std::string(400, '7'), std::string(261, '7'), &Settings.cMailRun},
    };
    openPage();
    for (const auto& c : cases) {
        typeByUser(c.id, c.typed);
        EXPECT_EQ(text(c.id), c.stored) << c.id;
    }
    std::string password;
    for (int i = 0; i < 200; ++i) password += cyrillic;
    typeByUser(ml::Password, password);
    // 261 is odd and each character takes two bytes: 130 of them fill 260 bytes, and the 131st
    // would need 262, so it is left out whole.
    EXPECT_EQ(text(ml::Password), password.substr(0, 260)) << "130 whole characters";
    // Entry 1 is the password, whose field now holds the second text; the index has to follow if
    // the table is reordered.
    cases[1].stored = password.substr(0, 260);
    apply();
    for (const auto& c : cases) EXPECT_EQ(c.setting->str(), c.stored) << c.id;
}

TEST_F(MailPage, OkKeepsWhatTheUserDidNotEdit) {
    // Values as the profile keeps them, none of which the fields could hold before.
    std::string pass35;
    // 35 characters but 70 bytes, so a limit counted in the wrong unit would show.
    for (int i = 0; i < 35; ++i) pass35 += "\xD0\xB6";
    // 259 bytes and one two-byte character make exactly 261, the longest value a setting keeps.
    std::string server261 = std::string(259, 's') + "\xC3\xBC";
    struct Case {
        StringSetting* setting;
        std::string value;
    } cases[] = {
        {&Settings.cMailUser, "firstname.lastname.department@mail.example.org"},  // 47 characters
        {&Settings.cMailPass, pass35},
        {&Settings.cMailPass, "correct-horse-battery-staple-and-35"},
        {&Settings.cMailPort, "110x"},
        {&Settings.cMailPort, " 995"},
        {&Settings.cMailServ, server261},
        {&Settings.cMailProg, "/usr/bin/mutt\n-f"},  // a line end put in by hand
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        c.setting->set(c.value.c_str());
        // Makes sure that the setting itself holds the value, so a difference further down can
        // only come from the page.
        ASSERT_EQ(c.setting->str(), c.value);
        openPage();
        apply();
        // The digits-only port field could not take "110x" or " 995" from typing, yet an untouched
        // field must not lose the letter or the blank.
        EXPECT_EQ(c.setting->str(), c.value);
        apply();  // Apply, then Ok
        EXPECT_EQ(c.setting->str(), c.value);
        WinDestroyWindow(page);
        page = 0;
    }
    // Edited, a field is stored as the user left it.
    Settings.cMailUser = "firstname.lastname.department@mail.example.org";
    openPage();
    typeByUser(ml::User, "ann@mail.example.org");
    apply();
    EXPECT_EQ(Settings.cMailUser.str(), "ann@mail.example.org");
}

TEST_F(MailPage, ThePasswordFieldIsSecret) {
    openPage();
    // The styles are read from the created controls, so the check covers what is really on the
    // page.
    EXPECT_NE(WinQueryWindowULong(control(ml::Password), QWL_STYLE) & ES_UNREADABLE, 0u);
    EXPECT_NE(WinQueryWindowULong(control(ml::Port), QWL_STYLE) & ES_DIGITSONLY, 0u);
}

}  // namespace
