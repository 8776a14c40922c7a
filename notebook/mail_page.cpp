// The Mail page: the mailbox's protocol and account, the check interval, what new mail does and
// the mail reader.
#include <cstring>
#include <string>

#include "core/ids.h"
#include "core/settings.h"
#include "net/imap_client.h"
#include "net/mail_monitor.h"
#include "net/pop3_client.h"
#include "notebook/notebook.h"
#include "notebook/page_support.h"
#include "notebook/pages.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/win/win.h"

namespace ml = mail_page;

namespace {

constexpr const char* kChooserTitle = "File to execute";
constexpr const char* kProgramPattern = "*.exe";

// The protocols in the order of the drop-down list, which is the order of iMailProtocol's values;
// each with its usual plain and TLS ports.
struct ProtocolChoice {
    // The name is handed to the drop-down list as it is; the ports are compared with and written
    // to the port field as decimal text.
    const char* name;
    USHORT plainPort;
    USHORT tlsPort;
};
// Indexed directly by the protocol value, and inserted into the list in the same order, so a row's
// position, its list item and its MAIL_PROTOCOL_ value must stay equal.
constexpr ProtocolChoice kProtocols[] = {
    {"POP3", 110, POP3_TLS_PORT},
    {"IMAP", IMAP_PLAIN_PORT, IMAP_TLS_PORT},
};

LONG selectedProtocol(HWND page) {
    LONG item = LONGFROMMR(
        WinSendDlgItemMsg(page, ml::Protocol, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), 0));
    // Anything but the IMAP item, including no selection at all, counts as POP3. The result is
    // therefore one of two known values and can index kProtocols without a further check.
    return item == MAIL_PROTOCOL_IMAP ? MAIL_PROTOCOL_IMAP : MAIL_PROTOCOL_POP3;
}

// A port left at one protocol's usual number moves to the other's: plain to plain, TLS to TLS.
// Any other port is the user's own and stays.
void offerUsualPort(HWND page, LONG protocol) {
    // Forty characters are ample for a port number; a longer entry is cut short and still matches
    // no usual port.
    char text[40] = {};
    WinQueryDlgItemText(page, ml::Port, sizeof text, text);
    const ProtocolChoice& now = kProtocols[protocol];
    const ProtocolChoice& other = kProtocols[protocol == MAIL_PROTOCOL_IMAP ? MAIL_PROTOCOL_POP3 : MAIL_PROTOCOL_IMAP];
    USHORT port = 0;
    // The field is compared with the ports of the protocol not chosen. Going from POP3 to IMAP
    // with "110" in the field, other is the POP3 row, its plain port matches and IMAP_PLAIN_PORT
    // is written. The match is on exact text, so "0110" stays as typed.
    if (std::strcmp(text, std::to_string(other.plainPort).c_str()) == 0) port = now.plainPort;
    else if (std::strcmp(text, std::to_string(other.tlsPort).c_str()) == 0) port = now.tlsPort;
    // Zero means that neither port matched, which is also the outcome for an empty field, so the
    // entry is left alone.
    if (port != 0) WinSetDlgItemText(page, ml::Port, std::to_string(port).c_str());
}

// Every input of the page but "~Enabled" itself; labels and group boxes stay enabled.
void enableAccount(HWND page, bool enable) {
    // The list includes RunProgram and ChooseRunProgram, which also depend on the Run box. A
    // caller that enables the account must call enableRunProgram afterwards to set those two
    // properly.
    enableControls(page,
                   {ml::ReaderParameters, ml::Beep, ml::Notify, ml::Interval, ml::Run, ml::Server, ml::User,
                    ml::RunProgram, ml::Loop, ml::ChooseRunProgram, ml::Reader, ml::ChooseReader, ml::Password,
                    ml::Port, ml::Protocol},
                   enable);
}

void enableRunProgram(HWND page, bool enable) { enableControls(page, {ml::RunProgram, ml::ChooseRunProgram}, enable); }

void init(HWND page) {
    // The protocol is chosen while the port field is still empty, so opening the page moves no port.
    for (const ProtocolChoice& p : kProtocols)
        WinSendDlgItemMsg(page, ml::Protocol, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(p.name));
    // A stored value that is not IMAP is shown as POP3, the same rule selectedProtocol uses when
    // reading the list back.
    const LONG protocol = Settings.iMailProtocol == MAIL_PROTOCOL_IMAP ? MAIL_PROTOCOL_IMAP : MAIL_PROTOCOL_POP3;
    WinSendDlgItemMsg(page, ml::Protocol, LM_SELECTITEM, MPFROMSHORT(static_cast<USHORT>(protocol)), MPFROMLONG(TRUE));

    checkFrom(page, ml::Beep, Settings.iMailBeep);
    checkFrom(page, ml::Notify, Settings.iMailNotify);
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

    // The interval can be set from 10 to 999.
    setSpin(page, ml::Interval, 10, 999, Settings.iMailInterval);


    enableAccount(page, Settings.iMailEnabled != 0);
    // Must follow enableAccount, which has just given the program field and its button the state
    // of the whole account. With mail on and Run off, the first call enables both and this one
    // disables them again.
    enableRunProgram(page, Settings.iMailRun != 0 && Settings.iMailEnabled != 0);
}

void control(HWND page, USHORT id, USHORT code) {
    if (id == ml::Protocol && code == CBN_LBSELECT) {
        // By the time this notification arrives the list already holds the new choice, so the
        // selection read here is the protocol being switched to.
        offerUsualPort(page, selectedProtocol(page));
        return;
    }
    // The remaining branches concern the two check boxes, so notifications such as focus or text
    // changes from the entry fields end here.
    if (code != BN_CLICKED) return;
    if (id == ml::Enabled) {
        const bool enabled = checkedState(page, ml::Enabled) != 0;
        const bool run = checkedState(page, ml::Run) != 0;
        enableAccount(page, enabled);
        // Turning the account on again brings back the program field only if Run is still checked;
        // the same order as in init applies.
        enableRunProgram(page, enabled && run);
    } else if (id == ml::Run) {
        // Enabled need not be tested, because enableAccount disables the Run box while the account
        // is off and a disabled box cannot be clicked.
        enableRunProgram(page, checkedState(page, ml::Run) != 0);
    }
}

// Stores every field whether or not it is enabled, so turning the mail check off does not lose the
// account details. No field is checked against another here, and the values reach the settings
// only through this step.
void apply(HWND page) {
    Settings.iMailBeep = checkedState(page, ml::Beep);
    Settings.iMailNotify = checkedState(page, ml::Notify);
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
    // Goes through selectedProtocol, so only the POP3 or IMAP value can be stored.
    Settings.iMailProtocol = selectedProtocol(page);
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
            // The chooser is given the page and the id of the entry field it serves; the settings
            // are not touched until Apply.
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
