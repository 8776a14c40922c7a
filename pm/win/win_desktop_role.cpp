// How the desktop treats a top-level window (above others, on every workspace, a dock window),
// the desktop's screens, and the size a window was last given on purpose.
#include <algorithm>

#include "pm/win/win.h"
#include "pm/win/win_internal.h"

using namespace pm;

BOOL WinSetDesktopRole(HWND hwnd, ULONG roles) {
    Window* w = window(hwnd);
    if (!w || w->parent != HWND_DESKTOP) return FALSE;
    roles &= DR_ABOVE | DR_ALLDESKTOPS | DR_DOCK;
    if (roles == w->desktopRole) return TRUE;
    w->desktopRole = roles;
    // A window not yet shown takes its roles along when it is first shown.
    if (w->host) driver().setDesktopRole(w->host, roles);
    return TRUE;
}

ULONG WinQueryDesktopRole(HWND hwnd) {
    Window* w = window(hwnd);
    return w ? w->desktopRole : 0;
}

ULONG WinQueryScreenRects(RECTL* rects, ULONG max) {
    std::vector<RECTL> screens;
    driver().screens(screens);
    // Screens of no size say nothing.
    screens.erase(std::remove_if(screens.begin(), screens.end(),
                                 [](const RECTL& r) { return r.xRight <= r.xLeft || r.yTop <= r.yBottom; }),
                  screens.end());
    if (screens.empty()) {
        LONG cx = 0, cy = 0;
        driver().desktopSize(&cx, &cy);
        screens.push_back(RECTL{0, 0, cx, cy});
    }
    if (rects)
        for (ULONG i = 0; i < max && i < screens.size(); ++i) rects[i] = screens[i];
    return static_cast<ULONG>(screens.size());
}

BOOL WinQueryChosenSize(HWND hwnd, LONG* cx, LONG* cy) {
    Window* w = window(hwnd);
    if (!w || w->parent != HWND_DESKTOP || w->chosenCx < 0) return FALSE;
    if (cx) *cx = w->chosenCx;
    if (cy) *cy = w->chosenCy;
    return TRUE;
}
