// Tooltips of windows: the text each window keeps, which window's tip the pointer rests on, and
// the driver calls that show, follow and hide it.
#include <algorithm>
#include <vector>

#include "pm/win/win_internal.h"

namespace pm {
namespace {
HWND tipWindow = 0;            // the window whose tip the driver shows (or is about to)
HostWindow tipHost = nullptr;  // its top-level's host window
std::vector<HWND> modalTops;   // top-level windows of the modal dialogs running

RECTL desktopRect(HWND hwnd) {
    Window* w = window(hwnd);
    POINTL o = desktopOrigin(hwnd);
    return RECTL{o.x, o.y, o.x + (w ? w->cx : 0), o.y + (w ? w->cy : 0)};
}

bool refusesInput(HWND topLevel) {
    return !modalTops.empty() && std::find(modalTops.begin(), modalTops.end(), topLevel) == modalTops.end();
}
}  // namespace

void hideToolTip() {
    if (!tipWindow) return;
    HostWindow host = tipHost;
    tipWindow = 0;
    tipHost = nullptr;
    driver().toolTip(host, nullptr, nullptr);
}

void toolTipWindowGone(HWND hwnd) {
    if (!tipWindow) return;
    if (hwnd == tipWindow || hwnd == topLevelOf(tipWindow)) hideToolTip();
}

void toolTipPointerAt(HWND topLevel, HWND target, bool buttonsHeld) {
    Window* top = window(topLevel);
    Window* w = window(target);
    if (buttonsHeld || !top || !top->host || !w || w->toolTip.empty() || refusesInput(topLevel)) {
        hideToolTip();
        return;
    }
    if (target == tipWindow) return;
    hideToolTip();
    tipWindow = target;
    tipHost = top->host;
    RECTL area = desktopRect(target);
    driver().toolTip(tipHost, &area, w->toolTip.c_str());
}

void modalDialogStarted(HWND topLevel) {
    hideToolTip();
    modalTops.push_back(topLevel);
}

void modalDialogEnded(HWND topLevel) {
    auto it = std::find(modalTops.rbegin(), modalTops.rend(), topLevel);
    if (it != modalTops.rend()) modalTops.erase(std::next(it).base());
}

}  // namespace pm

using namespace pm;

void pm::inputPointerLeft(HWND topLevel) {
    if (tipWindow && topLevelOf(tipWindow) == topLevel) hideToolTip();
}

BOOL WinSetToolTip(HWND hwnd, PCSZ text) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    std::string t = text ? text : "";
    if (t == w->toolTip) return TRUE;
    w->toolTip = std::move(t);
    // A control's widget shows its tip itself.
    pushView(hwnd, CV_TIP);
    if (hwnd == tipWindow) {
        if (w->toolTip.empty()) {
            hideToolTip();
        } else {
            RECTL area = desktopRect(hwnd);
            driver().toolTip(tipHost, &area, w->toolTip.c_str());
        }
    }
    return TRUE;
}
