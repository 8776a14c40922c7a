// A dialog on the null driver whose procedure writes down every notification and command.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/win/win.h"

namespace dlgtest {

struct Note {
    ULONG msg;    // WM_CONTROL or WM_COMMAND
    USHORT id;
    USHORT code;  // the notification code; for commands the source
    bool operator==(const Note& o) const { return msg == o.msg && id == o.id && code == o.code; }
};
inline std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << (n.msg == WM_CONTROL ? "control " : "command ") << n.id << "/" << n.code;
}

inline std::vector<Note>& notes() {
    static std::vector<Note> n;
    return n;
}
// Commands dismiss the dialog (as the default procedure does) when set.
inline bool& dismissOnCommand() {
    static bool d = false;
    return d;
}

inline MRESULT recordingProc(HWND dlg, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CONTROL:
        if (SHORT2FROMMP(mp1) != BN_PAINT) notes().push_back({WM_CONTROL, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1)});
        return 0;
    case WM_COMMAND:
        notes().push_back({WM_COMMAND, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2)});
        if (dismissOnCommand()) WinDismissDlg(dlg, SHORT1FROMMP(mp1));
        return 0;
    default: return WinDefDlgProc(dlg, msg, mp1, mp2);
    }
}

inline constexpr ULONG kTestDialog = 9000;

struct DialogTest : ::testing::Test {
    HAB hab = 0;
    HWND dlg = 0;
    void SetUp() override {
        hab = WinInitialize(0);
        ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
        notes().clear();
        dismissOnCommand() = false;
    }
    void TearDown() override {
        if (dlg) WinDestroyWindow(dlg);
        registerDialogTemplate(kTestDialog, nullptr);
        notes().clear();
    }
    // Loads a frameless top-level dialog with the given controls.
    template <size_t N>
    HWND load(const DLGITEM (&items)[N], HWND owner = 0, ULONG frameFlags = 0) {
        static DLGTEMPLATE t;
        t = DLGTEMPLATE{kTestDialog, "Test", 0, frameFlags, 0, 0, 200, 100, "8.Helv", items, N};
        registerDialogTemplate(kTestDialog, &t);
        dlg = WinLoadDlg(HWND_DESKTOP, owner, recordingProc, 0, kTestDialog, nullptr);
        return dlg;
    }
    HWND item(ULONG id) const { return WinWindowFromID(dlg, id); }
    MRESULT send(ULONG id, ULONG msg, MPARAM mp1 = 0, MPARAM mp2 = 0) const { return WinSendDlgItemMsg(dlg, id, msg, mp1, mp2); }
    std::string text(ULONG id) const {
        char buf[512];
        WinQueryDlgItemText(dlg, id, sizeof buf, buf);
        return buf;
    }
    // A key as the driver delivers it: WM_CHAR to the dialog, handled at once.
    void key(USHORT vk, ULONG ch = 0, USHORT extra = 0) const {
        USHORT fs = static_cast<USHORT>((vk ? KC_VIRTUALKEY : 0) | (ch ? KC_CHAR : 0) | extra);
        WinSendMsg(dlg, WM_CHAR, MPFROM2SHORT(fs, 1), MPFROM2SHORT(static_cast<USHORT>(ch), vk));
    }
    void type(const std::string& s) const {
        for (unsigned char c : s) key(0, c);
    }
    std::vector<Note> takeNotes() {
        std::vector<Note> n = notes();
        notes().clear();
        return n;
    }
};

}  // namespace dlgtest
