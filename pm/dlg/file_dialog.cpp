// The standard file dialog on the desktop's own file chooser.
// The name handed in is a file to propose or a pattern; programs on this system have no
// extension, so the program pattern "*.exe" asks for every file.
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pm/dlg/dialogs.h"
#include "pm/driver.h"
#include "pm/win/win.h"
#include "pm/win/win_internal.h"

using namespace pm;

namespace {

// lSRC when the chosen path does not fit szFullFile: the field keeps what it had.
constexpr LONG kPathTooLong = 1;

std::string homeFolder() {
    if (const char* h = std::getenv("HOME"); h && *h) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return "/";
}

bool isFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The nearest folder that exists, walking up from an absolute path (at worst the root); the
// home folder for a relative path, which names no folder of its own here.
std::string existingFolder(std::string path) {
    if (path.empty() || path[0] != '/') return homeFolder();
    while (!isFolder(path)) {
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return "/";
        path.erase(slash);
    }
    return path;
}

struct ChooserStart {
    std::string folder;
    std::string name;     // proposed file name in the folder
    std::string pattern;  // empty: every file
};

ChooserStart startOf(const char* initial) {
    ChooserStart s;
    const std::string text = initial;
    const size_t slash = text.find_last_of('/');
    const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    const std::string head = slash == std::string::npos ? std::string() : text.substr(0, slash == 0 ? 1 : slash);
    if (last.find_first_of("*?") != std::string::npos) {
        if (strcasecmp(last.c_str(), "*.exe") != 0) s.pattern = last;
    } else {
        s.name = last;
    }
    if (head.empty()) {
        s.folder = homeFolder();
    } else {
        s.folder = existingFolder(head);
        // A proposed name only makes sense in its own folder.
        if (head[0] != '/' || !isFolder(head)) s.name.clear();
    }
    return s;
}

bool isInput(ULONG msg) { return (msg >= WM_MOUSEMOVE && msg <= WM_CHAR) || msg == WM_CONTEXTMENU; }
// Messages that could end the dialog under the chooser: they wait until it has closed.
bool waitsForChooser(ULONG msg) { return msg == WM_COMMAND || msg == WM_CLOSE || msg == WM_QUIT; }

std::vector<QMSG> deferred;

// While the chooser is open the program's windows keep painting, their timers keep ticking and
// posted messages are handled; input is not theirs.
void keepProgramAlive() {
    QMSG m;
    while (WinPeekMsg(0, &m, 0, 0, 0, PM_REMOVE)) {
        if (waitsForChooser(m.msg))
            deferred.push_back(m);
        else if (!isInput(m.msg))
            WinDispatchMsg(0, &m);
    }
}

}  // namespace

HWND WinFileDlg(HWND, HWND owner, FILEDLG* fild) {
    if (!fild || fild->cbSize != sizeof(FILEDLG)) return 0;
    fild->szFullFile[CCHMAXPATH - 1] = 0;
    const ChooserStart start = startOf(fild->szFullFile);
    Window* near = window(topLevelOf(owner));
    std::string chosen;
    deferred.clear();
    const int rc = driver().chooseFile(near ? near->host : nullptr, fild->pszTitle ? fild->pszTitle : "",
                                       start.folder.c_str(), start.name.c_str(), start.pattern.c_str(),
                                       keepProgramAlive, chosen);
    // The chooser took the pointer's presses and releases; the windows never saw the releases.
    releaseMouse();
    for (const QMSG& m : deferred) WinPostMsg(m.hwnd, m.msg, m.mp1, m.mp2);
    deferred.clear();
    if (rc < 0) {
        fild->lReturn = 0;
        return 0;
    }
    fild->lSRC = 0;
    fild->lReturn = DID_CANCEL;
    if (rc == 1 && !chosen.empty()) {
        if (chosen.size() < CCHMAXPATH) {
            std::memcpy(fild->szFullFile, chosen.c_str(), chosen.size() + 1);
            fild->lReturn = DID_OK;
        } else {
            fild->lSRC = kPathTooLong;
        }
    }
    // The dialog ran; its handle is gone with it, but it is not null.
    return owner ? owner : HWND_DESKTOP;
}
