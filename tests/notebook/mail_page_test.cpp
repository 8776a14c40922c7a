#include "tests/notebook/page_fixture.h"

namespace ml = mail_page;

namespace {

const USHORT kAccountGroup[] = {ml::ReaderParameters, ml::Beep,   ml::Interval, ml::Run,    ml::Server,
                                ml::User,             ml::RunProgram, ml::Loop,  ml::ChooseRunProgram,
                                ml::Reader,           ml::ChooseReader, ml::Password, ml::Port};
const USHORT kLabels[] = {ml::ParametersText, ml::Seconds, ml::ReaderGroup, ml::PathText,     ml::UserText,
                          ml::PasswordText,   ml::ServerText, ml::PortText, ml::AccountGroup, ml::IntervalGroup,
                          ml::NewMailGroup};

struct MailPage : PageTest {
    void openPage() { open(mailPageProc, IDD_MAIL_PAGE); }
    bool runPair(bool on) const { return enabled(ml::RunProgram) == on && enabled(ml::ChooseRunProgram) == on; }
};

TEST_F(MailPage, TheEnabledAndRunGroups) {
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
            if (id != ml::RunProgram && id != ml::ChooseRunProgram) {
                EXPECT_EQ(enabled(id), c.group) << id;
            }
        }
        EXPECT_TRUE(runPair(c.run));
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
    // The port takes digits only, whatever comes in.
    type(ml::Port, "9x9 5");
    EXPECT_EQ(text(ml::Port), "995");

    type(ml::Password, "new pass");
    type(ml::Reader, "/usr/bin/mutt");
    type(ml::ReaderParameters, "-f inbox");
    type(ml::RunProgram, "/usr/bin/notify-send");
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
    EXPECT_EQ(Settings.iMailRun, 0);
    EXPECT_EQ(Settings.iMailInterval, 10);
}

TEST_F(MailPage, TextLimits) {
    struct Case {
        USHORT id;
        size_t held, stored;
        StringSetting* setting;
    } cases[] = {
        {ml::User, 32, 32, &Settings.cMailUser},
        {ml::Password, 32, 32, &Settings.cMailPass},
        {ml::Port, 32, 32, &Settings.cMailPort},
        {ml::Server, 261, 260, &Settings.cMailServ},
        {ml::Reader, 261, 260, &Settings.cMailProg},
        {ml::ReaderParameters, 261, 260, &Settings.cMailProgParm},
        {ml::RunProgram, 261, 260, &Settings.cMailRun},
    };
    openPage();
    for (const auto& c : cases) {
        // Digits, so that the port field takes them too.
        type(c.id, std::string(400, '7'));
        EXPECT_EQ(text(c.id).size(), c.held) << c.id;
    }
    apply();
    for (const auto& c : cases) EXPECT_EQ(c.setting->str(), std::string(c.stored, '7')) << c.id;
}

TEST_F(MailPage, ThePasswordFieldIsSecret) {
    openPage();
    EXPECT_NE(WinQueryWindowULong(control(ml::Password), QWL_STYLE) & ES_UNREADABLE, 0u);
    EXPECT_NE(WinQueryWindowULong(control(ml::Port), QWL_STYLE) & ES_DIGITSONLY, 0u);
}

}  // namespace
