// The Source page: whether the CPU, memory and traffic meters show this computer or another
// machine through the metrics page of its node exporter, with the page's basic authentication,
// and how the last reading of that page went.
#include <cstring>
#include <ctime>
#include <string>

#include "core/ids.h"
#include "core/settings.h"
#include "notebook/notebook.h"
#include "notebook/page_support.h"
#include "notebook/pages.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/win/win.h"
#include "samplers/interface_stats.h"
#include "samplers/remote_source.h"
#include "samplers/sample_history.h"
#include "ui/frame_title.h"

namespace sr = source_page;

namespace {

void enableRemote(HWND page, bool remote) {
    enableControls(page, {sr::Url, sr::Example, sr::UserText, sr::User, sr::PasswordText, sr::Password}, remote);
}

// Formats a time in local time; the text stays "?" when the conversion fails.
std::string clock(int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    char text[32] = "?";
    if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The order of the tests matters: failing is asked before everRead, so a source that worked once
// and fails now reports the failure, together with the time of the figures still on show.
void showState(HWND page) {
    const RemoteStatus st = remoteSourceStatus();
    std::string text;
    if (!st.active) text = "The meters show this computer.";
    else if (st.failing)
        text = "Failing since " + clock(st.failingSince) + ": " + st.reason +
               (st.everRead ? ". The meters show the figures of " + clock(st.lastSuccess) + "." : ".");
    else if (st.everRead) text = "Read at " + clock(st.lastSuccess) + ".";
    else text = "Not read yet.";
    WinSetDlgItemText(page, sr::State, text.c_str());
}

// No separate setting records the choice between the two buttons: a non-empty address means
// another machine.
void init(HWND page) {
    const bool remote = !Settings.cSourceUrl.str().empty();
    WinCheckButton(page, remote ? sr::Remote : sr::ThisComputer, 1);
    setEntry(page, sr::Url, kLongFieldLimit, Settings.cSourceUrl);
    setEntry(page, sr::User, kLongFieldLimit, Settings.cSourceUser);
    setEntry(page, sr::Password, kLongFieldLimit, Settings.cSourcePass);
    enableRemote(page, remote);
    showState(page);
}

void apply(HWND page) {
    // Copied before the settings change, because the comparison below needs the old address.
    const std::string before = Settings.cSourceUrl.str();
    // Stays empty when this computer is chosen, and storing it empty is what records that choice.
    std::string url;
    if (checkedState(page, sr::Remote)) {
        // Read directly instead of through storeEntry: the address has to be completed first, and
        // it is needed even when the user did not edit it.
        char text[StringSetting::kSize] = {};
        WinQueryDlgItemText(page, sr::Url, static_cast<LONG>(sizeof text), text);
        url = completeSourceUrl(text);
    }
    storeEntry(page, sr::User, Settings.cSourceUser);
    storeEntry(page, sr::Password, Settings.cSourcePass);
    Settings.cSourceUrl = url.c_str();
    if (url != before) {
        // Another machine: the histories of the one before mean nothing now.
        resetSampleHistory(cpuHistory);
        resetSampleHistory(trafficHistory);
        // Back to this computer: its interface by the name kept before another machine's.
        if (url.empty())
            Settings.iIPCurrent = chooseShownInterface(Settings.cIPInterface.str().c_str(), false, 0);
        // Shows the address as completed, or empties the field after a return to this computer.
        WinSetDlgItemText(page, sr::Url, url.c_str());
    }
    // Done even when the address is the same, since the user name or password may have changed
    // alone. The state is shown last, so that it tells of the source just started.
    startRemoteSource();
    showSourceInTitle();
    showState(page);
}

}  // namespace

MRESULT sourcePageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        init(page);
        return 0;
    case WM_CONTROL: {
        const USHORT id = SHORT1FROMMP(mp1);
        // A click on either button of the pair leads here; the Remote button's own state decides,
        // not which of the two was clicked.
        if ((id == sr::Remote || id == sr::ThisComputer) && SHORT2FROMMP(mp1) == BN_CLICKED)
            enableRemote(page, checkedState(page, sr::Remote) != 0);
        return 0;
    }
    case WM_COMMAND:
        // The other commands are swallowed too, so none of them reaches the default dialog
        // processing.
        if (SHORT1FROMMP(mp1) == IDC_APPLY) apply(page);
        return 0;
    default:
        return pageDefault(page, msg, mp1, mp2);
    }
}
