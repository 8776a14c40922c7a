// The Mail page: the POP3 account, the check interval, what new mail does and the mail reader.
#include "app/settings.h"
#include "notebook/notebook.h"
#include "notebook/page_ids.h"
#include "notebook/page_support.h"
#include "notebook/pages.h"
#include "pm/controls.h"
#include "pm/dialogs.h"
#include "pm/win.h"

namespace ml = mail_page;

namespace {

constexpr const char* kChooserTitle = "File to execute";
constexpr const char* kProgramPattern = "*.exe";

// Every input of the page but "~Enabled" itself; labels and group boxes stay enabled.
void enableAccount(HWND page, bool enable) {
    enableControls(page,
                   {ml::ReaderParameters, ml::Beep, ml::Interval, ml::Run, ml::Server, ml::User, ml::RunProgram,
                    ml::Loop, ml::ChooseRunProgram, ml::Reader, ml::ChooseReader, ml::Password, ml::Port},
                   enable);
}

void enableRunProgram(HWND page, bool enable) { enableControls(page, {ml::RunProgram, ml::ChooseRunProgram}, enable); }

void init(HWND page) {
    checkFrom(page, ml::Beep, Settings.iMailBeep);
    checkFrom(page, ml::Run, Settings.iMailRun);
    checkFrom(page, ml::Enabled, Settings.iMailEnabled);
    checkFrom(page, ml::Loop, Settings.iMailLoop);

    setEntry(page, ml::ReaderParameters, kLongFieldLimit, Settings.cMailProgParm);
    setEntry(page, ml::Server, kLongFieldLimit, Settings.cMailServ);
    setEntry(page, ml::User, kLongFieldLimit, Settings.cMailUser);
    setEntry(page, ml::RunProgram, kLongFieldLimit, Settings.cMailRun);
    setEntry(page, ml::Reader, kLongFieldLimit, Settings.cMailProg);
    setEntry(page, ml::Password, kLongFieldLimit, Settings.cMailPass);
    setEntry(page, ml::Port, kLongFieldLimit, Settings.cMailPort);

    setSpin(page, ml::Interval, 10, 999, Settings.iMailInterval);

    enableAccount(page, Settings.iMailEnabled != 0);
    enableRunProgram(page, Settings.iMailRun != 0 && Settings.iMailEnabled != 0);
}

void control(HWND page, USHORT id, USHORT code) {
    if (code != BN_CLICKED) return;
    if (id == ml::Enabled) {
        const bool enabled = checkedState(page, ml::Enabled) != 0;
        const bool run = checkedState(page, ml::Run) != 0;
        enableAccount(page, enabled);
        enableRunProgram(page, enabled && run);
    } else if (id == ml::Run) {
        enableRunProgram(page, checkedState(page, ml::Run) != 0);
    }
}

void apply(HWND page) {
    Settings.iMailBeep = checkedState(page, ml::Beep);
    Settings.iMailRun = checkedState(page, ml::Run);
    Settings.iMailEnabled = checkedState(page, ml::Enabled);
    Settings.iMailLoop = checkedState(page, ml::Loop);
    storeEntry(page, ml::ReaderParameters, Settings.cMailProgParm);
    storeEntry(page, ml::Server, Settings.cMailServ);
    storeEntry(page, ml::User, Settings.cMailUser);
    storeEntry(page, ml::RunProgram, Settings.cMailRun);
    storeEntry(page, ml::Reader, Settings.cMailProg);
    storeEntry(page, ml::Password, Settings.cMailPass);
    storeEntry(page, ml::Port, Settings.cMailPort);
    Settings.iMailInterval = querySpinValue(page, ml::Interval);
}

}  // namespace

MRESULT mailPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        init(page);
        return 0;
    case WM_CONTROL:
        control(page, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        return 0;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case ml::ChooseRunProgram:
            chooseProgramFile(page, ml::RunProgram, kChooserTitle, kProgramPattern);
            break;
        case ml::ChooseReader:
            chooseProgramFile(page, ml::Reader, kChooserTitle, kProgramPattern);
            break;
        case IDC_APPLY:
            apply(page);
            break;
        default:
            break;
        }
        return 0;
    default:
        return pageDefault(page, msg, mp1, mp2);
    }
}
