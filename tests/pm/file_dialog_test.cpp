/*
 * Runs WinFileDlg against a real message queue and a probe window, first with the driver already
 * in place and then with a scripted chooser. The chooser posts messages, lets the program run
 * through keepAlive and answers with a path. What the probe heard during the dialog is then
 * compared with what it heard by the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pm/dlg/dialogs.h"
#include "pm/driver.h"
#include "pm/win/win.h"

namespace {

constexpr ULONG UM_PROBE = WM_USER + 7;

std::vector<ULONG> received;
// Global because the chooser is a plain function pointer with no argument to carry the window.
HWND probe = 0;

MRESULT probeProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == UM_PROBE || msg == WM_COMMAND || msg == WM_TIMER) {
        received.push_back(msg);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// While the "user" looks at the chooser, messages come in for the program's windows.
std::vector<ULONG> seenWhileOpen;
int chooserWithTraffic(pm::HostWindow, const char*, const char*, const char*, const char*, void (*keepAlive)(),
                       std::string& chosen) {
    WinPostMsg(probe, UM_PROBE, 0, 0);
    WinPostMsg(probe, WM_COMMAND, MPFROMSHORT(5), 0);
    WinPostMsg(probe, WM_BUTTON1DOWN, 0, 0);
    keepAlive();
    // Copied before returning, since received keeps growing once the dialog has closed.
    seenWhileOpen = received;
    chosen = "/usr/bin/env";
    return 1;
}

struct FileDialog : ::testing::Test {
    pm::Driver saved;
    HAB hab = 0;
    void SetUp() override {
        hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        WinRegisterClass(hab, "FileDialogProbe", probeProc, 0, 0);
        probe = WinCreateWindow(HWND_DESKTOP, "FileDialogProbe", nullptr, 0, 0, 0, 10, 10, 0, HWND_TOP, 1, nullptr,
                                nullptr);
        ASSERT_NE(probe, 0u);
        // Kept so that TearDown can put the driver back and a scripted chooser does not carry over
        // into the next test.
        saved = pm::driver();
        received.clear();
        seenWhileOpen.clear();
    }
    void TearDown() override {
        pm::installDriver(saved);
        WinDestroyWindow(probe);
        pm::processPending();
    }
};

TEST_F(FileDialog, TheNullDriverCancels) {
    FILEDLG fild;
    std::strcpy(fild.szFullFile, "/usr/bin/env");
    // A cancelled dialog still returns nonzero; lReturn tells cancel from OK, and the path passed
    // in stays as it was.
    EXPECT_NE(WinFileDlg(HWND_DESKTOP, probe, &fild), 0u);
    EXPECT_EQ(fild.lReturn, DID_CANCEL);
    EXPECT_STREQ(fild.szFullFile, "/usr/bin/env");
    // A record of another size is refused without running anything.
    fild.cbSize = 328;
    EXPECT_EQ(WinFileDlg(HWND_DESKTOP, probe, &fild), 0u);
}

TEST_F(FileDialog, TheProgramRunsOnWhileTheChooserIsOpenButCommandsWait) {
    // Starts from a copy so that only chooseFile differs and the other driver entries keep
    // working.
    pm::Driver d = saved;
    d.chooseFile = chooserWithTraffic;
    pm::installDriver(d);
    FILEDLG fild;
    ASSERT_NE(WinFileDlg(HWND_DESKTOP, probe, &fild), 0u);
    EXPECT_EQ(fild.lReturn, DID_OK);
    EXPECT_STREQ(fild.szFullFile, "/usr/bin/env");
    // The posted message was handled while the chooser was open; the command only after it
    // closed; the press never reached the window.
    EXPECT_EQ(seenWhileOpen, std::vector<ULONG>{UM_PROBE});
    pm::processPending();
    // received was not cleared after the dialog, so it holds the message handled inside it
    // followed by the delayed command.
    EXPECT_EQ(received, (std::vector<ULONG>{UM_PROBE, WM_COMMAND}));
}

}  // namespace
