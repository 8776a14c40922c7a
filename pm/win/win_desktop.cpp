// The desktop's other windows: handles for windows of other programs, the switch list, and the
// stacking of our top-level windows among all of them.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "pm/driver.h"
#include "pm/win/switch_list.h"
#include "pm/win/win.h"
#include "pm/win/win_desktop.h"
#include "pm/win/win_internal.h"

namespace pm {

namespace {

constexpr const char* kDesktopBarTitle = "WarpCenter";

// Handles of other programs' windows never come back to life for another window: one slot per
// host id, for the life of the process.
constexpr HWND kForeignTag = 0x40000000u;
std::vector<unsigned long> foreignIds(1);
std::unordered_map<unsigned long, HWND> foreignHandles;

std::vector<DesktopWindow> cache;
unsigned long cacheSerial = 0;
bool cacheValid = false;
unsigned long cacheVersion = 0;  // counts the lists the driver handed over

}  // namespace

void refreshDesktop() {
    if (driver().desktopWindows(cache, &cacheSerial)) {
        cacheValid = true;
        ++cacheVersion;
    }
}

const std::vector<DesktopWindow>& desktopWindowList() {
    refreshDesktop();
    return cache;
}

bool isForeign(HWND hwnd) { return (hwnd & 0xC0000000u) == kForeignTag && (hwnd & 0x3FFFFFFFu) < foreignIds.size() && (hwnd & 0x3FFFFFFFu) != 0; }

// Our own top-level window shown by a host window, 0 if none.
HWND ownWindowOfHost(unsigned long id) {
    for (HWND top : desktopChildren())
        if (Window* w = window(top); w && w->host && driver().hostIdOf(w->host) == id) return top;
    return 0;
}

HWND handleOfHost(unsigned long id) {
    if (!id) return 0;
    if (HWND own = ownWindowOfHost(id)) return own;
    auto it = foreignHandles.find(id);
    if (it != foreignHandles.end()) return it->second;
    if (foreignIds.size() >= 0x3FFFFFFFu) return 0;
    HWND h = kForeignTag | static_cast<HWND>(foreignIds.size());
    foreignIds.push_back(id);
    foreignHandles[id] = h;
    return h;
}

unsigned long hostIdOfHandle(HWND hwnd) {
    if (isForeign(hwnd)) return foreignIds[hwnd & 0x3FFFFFFFu];
    Window* w = window(hwnd);
    return w && w->host ? driver().hostIdOf(w->host) : 0;
}

const DesktopWindow* desktopEntry(unsigned long id) {
    for (const auto& d : desktopWindowList())
        if (d.id == id) return &d;
    return nullptr;
}

HWND windowAboveInStacking(HWND hwnd) {
    unsigned long id = hostIdOfHandle(hwnd);
    const auto& list = desktopWindowList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id != id) continue;
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[j].visible) return handleOfHost(list[j].id);
        return 0;
    }
    return 0;
}

bool alreadyStacked(unsigned long id, unsigned long belowOf) {
    const auto& list = desktopWindowList();
    if (!cacheValid) return false;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id != id) continue;
        if (!list[i].visible) return false;
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[j].visible) return list[j].id == belowOf;
        return belowOf == 0;
    }
    return false;
}

bool restackHost(unsigned long me, HWND behind) {
    if (!me || behind == HWND_BOTTOM) return false;
    unsigned long belowOf = 0;
    if (behind != HWND_TOP && behind != 0) {
        belowOf = hostIdOfHandle(behind);
        if (!belowOf) return false;
    }
    if (belowOf == me) return false;
    if (!alreadyStacked(me, belowOf)) driver().restack(me, belowOf);
    return true;
}

// True when `me` is directly below belowOf (on top for 0) but for the windows it owns, and
// each of those the desktop lists is above it.
bool groupStacked(unsigned long me, const std::vector<unsigned long>& owned, unsigned long belowOf) {
    const auto& list = desktopWindowList();
    if (!cacheValid) return false;
    auto isOwned = [&](unsigned long id) { return std::find(owned.begin(), owned.end(), id) != owned.end(); };
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].id != me) continue;
        if (!list[i].visible) return false;
        for (size_t j = 0; j < i; ++j)
            if (list[j].visible && isOwned(list[j].id)) return false;  // an owned window below it
        for (size_t j = i + 1; j < list.size(); ++j)
            if (list[j].visible && !isOwned(list[j].id)) return list[j].id == belowOf;
        return belowOf == 0;
    }
    return false;
}

void restackTopLevel(Window* w, HWND behind) {
    if (!w->host) return;
    unsigned long me = driver().hostIdOf(w->host);
    if (!me || behind == HWND_BOTTOM) return;
    unsigned long belowOf = 0;
    if (behind != HWND_TOP && behind != 0) {
        belowOf = hostIdOfHandle(behind);
        if (!belowOf) return;
    }
    if (belowOf == me) return;
    // Windows this one owns (its menus and dialogs) stay above it. The group as a whole is
    // checked: placing the owner alone under belowOf would put it over them, and the next
    // placement would find it out of place again.
    std::vector<unsigned long> owned;
    for (HWND top : desktopChildren()) {
        Window* o = window(top);
        if (!o || o == w || o->owner != w->hwnd || !o->host || !o->hostShown) continue;
        if (unsigned long oid = driver().hostIdOf(o->host)) owned.push_back(oid);
    }
    if (groupStacked(me, owned, belowOf)) return;
    driver().restack(me, belowOf);
    for (unsigned long oid : owned) driver().restack(oid, belowOf);
}

bool foreignWindowPos(HWND hwnd, SWP* swp) {
    const DesktopWindow* d = desktopEntry(hostIdOfHandle(hwnd));
    if (!d) return false;
    *swp = SWP{};
    swp->x = d->rect.xLeft;
    swp->y = d->rect.yBottom;
    swp->cx = d->rect.xRight - d->rect.xLeft;
    swp->cy = d->rect.yTop - d->rect.yBottom;
    swp->hwnd = hwnd;
    swp->fl = d->visible ? SWP_SHOW : SWP_HIDE;
    return true;
}

}  // namespace pm

using namespace pm;

namespace {

// The switch list as last built, answered from as long as neither the desktop's list nor our
// own top-level windows (and the host windows showing them) have changed since: asking for it
// again and again, as docking does, costs a comparison and a copy, not a walk of every entry.
struct SwitchList {
    unsigned long version = 0;
    std::vector<std::pair<HWND, unsigned long>> own;  // our top-level windows and their host ids
    std::vector<SWENTRY> entries;
    bool built = false;
} switchList;

std::vector<std::pair<HWND, unsigned long>> ownHosts() {
    std::vector<std::pair<HWND, unsigned long>> own;
    for (HWND top : desktopChildren())
        if (Window* w = window(top); w && w->host)
            if (unsigned long id = driver().hostIdOf(w->host)) own.emplace_back(top, id);
    return own;
}

const std::vector<SWENTRY>& currentSwitchList() {
    const auto& list = desktopWindowList();
    auto own = ownHosts();
    if (switchList.built && switchList.version == cacheVersion && switchList.own == own) return switchList.entries;
    switchList.built = true;
    switchList.version = cacheVersion;
    switchList.entries.clear();
    for (const auto& d : list) {
        // Windows without a title are not in the list, as they are not in a task bar.
        if (d.title.empty() && !d.bar) continue;
        SWENTRY e{};
        e.hswitch = static_cast<HSWITCH>(switchList.entries.size() + 1);
        auto mine = std::find_if(own.begin(), own.end(), [&](const auto& o) { return o.second == d.id; });
        e.swctl.hwnd = mine != own.end() ? mine->first : handleOfHost(d.id);
        e.swctl.uchVisibility = d.visible ? SWL_VISIBLE : SWL_INVISIBLE;
        e.swctl.fbJump = SWL_JUMPABLE;
        // The desktop's panel is listed as the bar that docking looks for.
        std::strncpy(e.swctl.szSwtitle, d.bar ? kDesktopBarTitle : d.title.c_str(), MAXNAMEL + 3);
        switchList.entries.push_back(e);
    }
    switchList.own = std::move(own);
    return switchList.entries;
}

}  // namespace

namespace {
std::vector<HWND> desktopWatchers;  // window thread only
}  // namespace

void pm::inputDesktopChanged() {
    std::erase_if(desktopWatchers, [](HWND w) { return !window(w); });
    for (HWND w : desktopWatchers) WinPostMsg(w, WM_DESKTOPCHANGED, 0, 0);
}

BOOL WinWatchDesktop(HWND hwnd, BOOL watch) {
    if (!window(hwnd)) return FALSE;
    auto it = std::find(desktopWatchers.begin(), desktopWatchers.end(), hwnd);
    if (watch && it == desktopWatchers.end()) desktopWatchers.push_back(hwnd);
    if (!watch && it != desktopWatchers.end()) desktopWatchers.erase(it);
    return TRUE;
}

ULONG WinQuerySwitchList(HAB, SWBLOCK* block, ULONG cb) {
    const auto& entries = currentSwitchList();
    ULONG n = static_cast<ULONG>(entries.size());
    if (!block) return n;
    if (cb < sizeof(ULONG)) return 0;
    ULONG fit = cb < sizeof(SWBLOCK) ? 0 : static_cast<ULONG>(1 + (cb - sizeof(SWBLOCK)) / sizeof(SWENTRY));
    n = std::min(n, fit);
    block->cswentry = n;
    std::copy(entries.begin(), entries.begin() + n, block->aswentry);
    return n;
}
