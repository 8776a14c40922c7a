#include "pm/win/menus.h"

#include <map>
#include <mutex>

#include "pm/win/win_internal.h"

using namespace pm;

namespace {

struct Template {
    const MENUITEMDEF* items;
    size_t count;
};

std::map<ULONG, Template>& templates() {
    static std::map<ULONG, Template> t;
    return t;
}

std::vector<MenuEntry> entriesOf(const MENUITEMDEF* items, size_t count) {
    std::vector<MenuEntry> out;
    for (size_t i = 0; i < count; ++i) {
        MenuEntry e;
        e.text = items[i].text ? items[i].text : "";
        e.id = items[i].id;
        e.separator = items[i].style & MIS_SEPARATOR;
        if ((items[i].style & MIS_SUBMENU) && items[i].submenu) e.submenu = entriesOf(items[i].submenu, items[i].submenuCount);
        out.push_back(std::move(e));
    }
    return out;
}

MRESULT menuProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

}  // namespace

void registerMenuTemplate(ULONG id, const MENUITEMDEF* items, size_t count) { templates()[id] = Template{items, count}; }

HWND WinLoadMenu(HWND owner, HMODULE, ULONG id) {
    auto it = templates().find(id);
    if (it == templates().end()) return 0;
    static bool registered = WinRegisterClass(0, WC_MENU, menuProc, 0, 8);
    (void)registered;
    HWND menu = WinCreateWindow(HWND_DESKTOP, WC_MENU, nullptr, 0, 0, 0, 0, 0, owner, HWND_TOP, id, nullptr, nullptr);
    if (menu) WinSetWindowPtr(menu, 0, &it->second);
    return menu;
}

BOOL WinPopupMenu(HWND parent, HWND owner, HWND menu, LONG x, LONG y, LONG, ULONG) {
    const auto* t = static_cast<const Template*>(WinQueryWindowPtr(menu, 0));
    if (!t) return FALSE;
    POINTL p{x, y};
    if (parent != HWND_DESKTOP) WinMapWindowPoints(parent, HWND_DESKTOP, &p, 1);
    Window* near = window(topLevelOf(owner));
    // The host's menu runs until an item is chosen or the menu is dismissed; the keyboard and
    // either mouse button work in it, and it is kept on the screen.
    hideToolTip();  // a tip never covers the menu
    USHORT chosen = driver().popupMenu(near ? near->host : nullptr, entriesOf(t->items, t->count), p.x, p.y);
    // The menu took the button that opened it, release and all.
    releaseMouse();
    noteMemoryToGiveBack();
    if (chosen && owner) WinPostMsg(owner, WM_COMMAND, MPFROM2SHORT(chosen, 0), MPFROM2SHORT(CMDSRC_MENU, TRUE));
    return TRUE;
}
