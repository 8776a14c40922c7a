// The window tree: parents and children, owners, the z-order among siblings, and where a window
// lies on the desktop.
#include <algorithm>

#include "pm/win/win_desktop.h"
#include "pm/win/win_internal.h"

namespace pm {

// Keeps the windows with a common parent in one vector, ordered from the topmost at the front to
// the lowest at the back; the windows whose parent is HWND_DESKTOP share one static list.
// siblingList picks the vector for a window, insertInZOrder edits it, and WinQueryWindow reads
// first, last and neighbours from the same order. The walks up the parent chain look up a record
// by handle at every step, so a missing parent ends the walk instead of leaving a stale pointer in
// use.
std::vector<HWND>& desktopChildren() {
    static std::vector<HWND> d;
    return d;
}

HWND topLevelOf(HWND hwnd) {
    Window* w = window(hwnd);
    while (w) {
        if (w->parent == HWND_DESKTOP) return w->hwnd;
        w = window(w->parent);
    }
    return 0;
}

POINTL desktopOrigin(HWND hwnd) {
    POINTL p;
    Window* w = window(hwnd);
    while (w) {
        p.x += w->x;
        p.y += w->y;
        // The top-level window's own offset is already added here, so the walk ends after it.
        if (w->parent == HWND_DESKTOP) break;
        w = window(w->parent);
    }
    return p;
}

// One hidden ancestor hides the window; a null w or a broken parent chain counts as hidden too.
bool reallyVisible(const Window* w) {
    while (w) {
        if (!(w->style & WS_VISIBLE)) return false;
        if (w->parent == HWND_DESKTOP) return true;
        w = window(w->parent);
    }
    return false;
}

// Null when the parent's record is gone, so callers have to test the result.
std::vector<HWND>* siblingList(Window* w) {
    if (w->parent == HWND_DESKTOP) return &desktopChildren();
    Window* p = window(w->parent);
    return p ? &p->children : nullptr;
}

// Erasing first lets this move a window as well as add one, and keeps a handle from standing in
// the list twice. In [A, B, C], putting C behind A gives [A, C, B]. A behind that isn't in the
// list puts the window on top.
void insertInZOrder(std::vector<HWND>& list, HWND hwnd, HWND behind) {
    list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
    if (behind == HWND_BOTTOM) {
        list.push_back(hwnd);
        return;
    }
    auto it = std::find(list.begin(), list.end(), behind);
    if (behind == HWND_TOP || it == list.end())
        list.insert(list.begin(), hwnd);
    else
        list.insert(it + 1, hwnd);
}

}  // namespace pm

using namespace pm;

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
    // Between top-level windows, next and previous follow the desktop's real stacking.
    if (isForeign(hwnd) && cmd == QW_PREV) return windowAboveInStacking(hwnd);
    if (isForeign(hwnd) && cmd == QW_PARENT) return HWND_DESKTOP;
    Window* w = window(hwnd);
    if (!w) {
        if (hwnd == HWND_DESKTOP && (cmd == QW_TOP || cmd == QW_BOTTOM)) {
            auto& d = desktopChildren();
            return d.empty() ? 0 : (cmd == QW_TOP ? d.front() : d.back());
        }
        return 0;
    }
    switch (cmd) {
    case QW_PARENT: return w->parent;
    case QW_OWNER: return w->owner;
    case QW_FRAMEOWNER: return w->owner;
    case QW_TOP:
    case QW_BOTTOM:
        if (w->children.empty()) return 0;
        return cmd == QW_TOP ? w->children.front() : w->children.back();
    case QW_NEXT:
    case QW_PREV: {
        std::vector<HWND>* list = siblingList(w);
        if (!list) return 0;
        auto it = std::find(list->begin(), list->end(), hwnd);
        if (it == list->end()) return 0;
        // The neighbour towards the back is the next one; both ends give 0 rather than wrapping
        // around.
        if (cmd == QW_NEXT) return (it + 1) == list->end() ? 0 : *(it + 1);
        return it == list->begin() ? 0 : *(it - 1);
    }
    default: return 0;
    }
}

HWND WinWindowFromID(HWND parent, ULONG id) {
    Window* p = window(parent);
    if (!p) return 0;
    // Only direct children are searched, topmost first, so of two with the same id the upper one
    // wins.
    for (HWND c : p->children)
        if (Window* w = window(c); w && w->id == static_cast<USHORT>(id)) return c;
    return 0;
}

BOOL WinSetOwner(HWND hwnd, HWND owner) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    w->owner = owner == HWND_DESKTOP ? 0 : owner;
    return TRUE;
}

BOOL WinSetParent(HWND hwnd, HWND parent, BOOL) {
    Window* w = window(hwnd);
    if (!w || (parent != HWND_DESKTOP && !window(parent))) return FALSE;
    // The old list has to be edited while w->parent still names the old parent, because
    // siblingList goes by that field.
    if (std::vector<HWND>* list = siblingList(w)) list->erase(std::remove(list->begin(), list->end(), hwnd), list->end());
    w->parent = parent;
    if (std::vector<HWND>* list = siblingList(w)) insertInZOrder(*list, hwnd, HWND_TOP);
    return TRUE;
}
