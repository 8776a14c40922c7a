// Presentation parameters: values (fonts, colours) set on a window, inherited from its owner or
// parent where it has none of its own.
#include <algorithm>
#include <cstring>

#include "pm/win/win_internal.h"

using namespace pm;

// Keeps byte values per window under a numeric id, storing a copy of the caller's data. Setting or
// removing one notifies the window, and a query climbs from window to window until it finds a
// value.
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cb, PVOID value) {
    Window* w = window(hwnd);
    if (!w || (cb && !value)) return FALSE;
    const auto* b = static_cast<const uint8_t*>(value);
    w->presParams[id] = std::vector<uint8_t>(b, b + cb);
    WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(static_cast<long>(id)), 0);
    // Looked up again because the message handler may have destroyed the window.
    if ((w = window(hwnd))) invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
    return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, ULONG* foundId, ULONG cb, PVOID value, ULONG options) {
    // Both ids are tried on one window, id1 first, before moving to its owner, or its parent if it
    // has none.
    for (Window* w = window(hwnd); w; w = (options & QPF_NOINHERIT) ? nullptr : window(w->owner ? w->owner : w->parent)) {
        for (ULONG id : {id1, id2}) {
            if (!id) continue;
            auto it = w->presParams.find(id);
            if (it == w->presParams.end()) continue;
            // A 12-byte value with cb 8 is cut to 8, and 8 is returned.
            ULONG n = std::min<ULONG>(cb, static_cast<ULONG>(it->second.size()));
            if (value && n) std::memcpy(value, it->second.data(), n);
            if (foundId) *foundId = id;
            return n;
        }
    }
    return 0;
}

BOOL WinRemovePresParam(HWND hwnd, ULONG id) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    bool had = w->presParams.erase(id) > 0;
    if (had) WinSendMsg(hwnd, WM_PRESPARAMCHANGED, MPFROMLONG(static_cast<long>(id)), 0);
    return had ? TRUE : FALSE;
}
