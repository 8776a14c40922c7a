// The notebook: pages in order, each with a tab text and a page window that the notebook lays
// out in its page area; only the top page is shown.
#include <algorithm>
#include <cstring>

#include "pm/controls_internal.h"
#include "pm/dialogs.h"

namespace pm {

namespace {

// Gap between the notebook's edge and its pages, pels.
constexpr LONG kPageInset = 4;

// Positions shift as pages are inserted and deleted, so callers keep page ids and look the
// position up each time; -1 means no such page.
long indexOf(const Control* c, ULONG id) {
    for (size_t i = 0; i < c->pages.size(); ++i)
        if (c->pages[i].id == id) return static_cast<long>(i);
    return -1;
}

// Rebuilds the widget's view from the page list. items, pages and selected share one index, so a
// page without a window or widget still takes a slot, as a null host.
void syncTabs(HWND hwnd, Control* c) {
    c->view.items.clear();
    c->view.pages.clear();
    c->view.selected = -1;
    for (size_t i = 0; i < c->pages.size(); ++i) {
        c->view.items.push_back(c->pages[i].tab);
        Control* pc = control(c->pages[i].window);
        c->view.pages.push_back(pc ? pc->host : nullptr);
        if (c->pages[i].id == c->topPage) c->view.selected = static_cast<int>(i);
    }
    pushView(hwnd, CV_ITEMS | CV_SELECT);
}

// A height set with BKM_SETDIMENSIONS wins; otherwise it follows the font. An ascender of 11 and a
// descender of 3 give 11 + 3 + 10 = 24.
LONG tabHeight(const Control* c) {
    if (c->majorTabCy > 0) return c->majorTabCy;
    DialogFont f = resolveDialogFont(c->view.font);
    return f.ascender + f.descender + 10;
}

// Turning to the page already on top does nothing, so the owner gets no notification for it.
void turnTo(HWND hwnd, ULONG id) {
    Control* c = control(hwnd);
    if (!c || c->topPage == id) return;
    // Filled in before topPage changes, since it carries both the old and the new page id. The
    // owner is told only after the layout, when the new page is already the one shown.
    PAGESELECTNOTIFY n{hwnd, c->topPage, id};
    c->topPage = id;
    layoutNotebook(hwnd);
    notifyOwner(hwnd, BKN_PAGESELECTED, MPFROMP(&n));
}

}  // namespace

void layoutNotebook(HWND hwnd) {
    Window* w = window(hwnd);
    Control* c = control(hwnd);
    if (!w || !c) return;
    LONG th = tabHeight(c);
    // Must be set before syncTabs, which pushes the view to the widget.
    c->view.tabHeight = th;
    syncTabs(hwnd, c);
    // The origin is at the bottom left, so the tabs' height comes off the top of the page area and
    // y needs no shift. A notebook of 300 by 200 with tabs of 24 leaves 292 by 168 for a page.
    // Sizes stop at 0 when the notebook is too small.
    LONG x = w->x + kPageInset, y = w->y + kPageInset;
    LONG cx = std::max<LONG>(w->cx - 2 * kPageInset, 0), cy = std::max<LONG>(w->cy - th - 2 * kPageInset, 0);
    for (const auto& p : c->pages) {
        if (!window(p.window)) continue;
        // A page without this style keeps its own size and is only moved.
        if (p.style & BKA_AUTOPAGESIZE)
            WinSetWindowPos(p.window, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
        else
            WinSetWindowPos(p.window, 0, x, y, 0, 0, SWP_MOVE);
    }
    // A page shows only if it is on top and the notebook itself is visible; hiding the notebook
    // therefore hides its top page as well.
    for (const auto& p : c->pages)
        if (window(p.window)) WinShowWindow(p.window, p.id == c->topPage && (w->style & WS_VISIBLE));
}

MRESULT notebookProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    MRESULT r = 0;
    // Null until WM_CREATE has attached the record, hence the tests in the cases below.
    Control* c = control(hwnd);
    switch (msg) {
    case WM_CREATE: attachControl(hwnd, ControlKind::Notebook); return 0;
    case WM_SIZE:
    case WM_SHOW: layoutNotebook(hwnd); return 0;
    case BKM_INSERTPAGE: {
        if (!c) return 0;
        ULONG rel = LONGFROMMP(mp1);
        USHORT style = SHORT1FROMMP(mp2), order = SHORT2FROMMP(mp2);
        long at;
        if (order == BKA_LAST) {
            at = static_cast<long>(c->pages.size());
        } else if (order == BKA_FIRST) {
            at = 0;
        } else if (order == BKA_NEXT || order == BKA_PREV) {
            long i = indexOf(c, rel);
            if (i < 0) return 0;
            // BKA_PREV takes the reference page's own position and pushes that page one to the
            // right. An unknown reference page inserts nothing and returns 0.
            at = order == BKA_NEXT ? i + 1 : i;
        } else {
            return 0;
        }
        NotebookPageRec page;
        // Ids count upwards and a deletion does not give one back, so an old id does not come to
        // name another page.
        page.id = c->nextPageId++;
        page.style = style;
        c->pages.insert(c->pages.begin() + at, page);
        // The first page inserted becomes the top page without a BKN_PAGESELECTED.
        if (!c->topPage) c->topPage = page.id;
        syncTabs(hwnd, c);
        return static_cast<MRESULT>(page.id);
    }
    case BKM_DELETEPAGE: {
        if (!c) return MRFROMLONG(FALSE);
        long i = indexOf(c, LONGFROMMP(mp1));
        if (i < 0) return MRFROMLONG(FALSE);
        // Kept before the record is erased. The window is only hidden, not destroyed.
        HWND pageWindow = c->pages[static_cast<size_t>(i)].window;
        c->pages.erase(c->pages.begin() + i);
        if (window(pageWindow)) WinShowWindow(pageWindow, FALSE);
        // After the erase, position i holds the page that followed. If the last one went, the new
        // last page takes over: deleting index 2 of three gives min(2, 1) = 1. With no page left
        // the top id is 0. The owner is not notified.
        if (c->topPage == LONGFROMMP(mp1)) c->topPage = c->pages.empty() ? 0 : c->pages[std::min<size_t>(static_cast<size_t>(i), c->pages.size() - 1)].id;
        layoutNotebook(hwnd);
        return MRFROMLONG(TRUE);
    }
    case BKM_QUERYPAGECOUNT: return c ? MRFROMLONG(static_cast<long>(c->pages.size())) : 0;
    case BKM_SETPAGEWINDOWHWND: {
        if (!c) return MRFROMLONG(FALSE);
        long i = indexOf(c, LONGFROMMP(mp1));
        HWND page = HWNDFROMMP(mp2);
        // A null window is accepted and leaves the page without one; a handle that names no window
        // is refused.
        if (i < 0 || (page && !window(page))) return MRFROMLONG(FALSE);
        c->pages[static_cast<size_t>(i)].window = page;
        layoutNotebook(hwnd);
        return MRFROMLONG(TRUE);
    }
    case BKM_QUERYPAGEWINDOWHWND: {
        if (!c) return 0;
        long i = indexOf(c, LONGFROMMP(mp1));
        return i < 0 ? 0 : static_cast<MRESULT>(c->pages[static_cast<size_t>(i)].window);
    }
    case BKM_SETTABTEXT: {
        if (!c) return MRFROMLONG(FALSE);
        long i = indexOf(c, LONGFROMMP(mp1));
        if (i < 0) return MRFROMLONG(FALSE);
        const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
        c->pages[static_cast<size_t>(i)].tab = text ? text : "";
        syncTabs(hwnd, c);
        return MRFROMLONG(TRUE);
    }
    case BKM_QUERYTABTEXT: {
        auto* bt = static_cast<BOOKTEXT*>(PVOIDFROMMP(mp2));
        if (!c) return 0;
        long i = indexOf(c, LONGFROMMP(mp1));
        if (i < 0) return 0;
        const std::string& t = c->pages[static_cast<size_t>(i)].tab;
        // Without a buffer the answer is the full length, from which a caller can size one, adding
        // 1 for the closing zero.
        if (!bt || !bt->pString || bt->textLen == 0) return MRFROMLONG(static_cast<long>(t.size()));
        // One byte is kept for the closing zero. "Memory" with a textLen of 5 is copied as "Memo",
        // and 4 is returned.
        size_t n = std::min<size_t>(t.size(), bt->textLen - 1);
        std::memcpy(bt->pString, t.data(), n);
        bt->pString[n] = 0;
        return MRFROMLONG(static_cast<long>(n));
    }
    case BKM_TURNTOPAGE: {
        // TRUE also when the page is on top already; only an unknown id gives FALSE.
        if (!c || indexOf(c, LONGFROMMP(mp1)) < 0) return MRFROMLONG(FALSE);
        turnTo(hwnd, LONGFROMMP(mp1));
        return MRFROMLONG(TRUE);
    }
    case BKM_QUERYTOPPAGEID: return c ? static_cast<MRESULT>(c->topPage) : 0;
    case BKM_QUERYPAGEID: {
        if (!c || c->pages.empty()) return 0;
        USHORT how = SHORT1FROMMP(mp2);
        long i = indexOf(c, LONGFROMMP(mp1));
        long n = static_cast<long>(c->pages.size());
        // Stays -1 for an unknown reference page or request. The range check at the end also turns
        // a step past either end into 0, meaning no page.
        long to = -1;
        switch (how) {
        case BKA_FIRST: to = 0; break;
        case BKA_LAST: to = n - 1; break;
        case BKA_NEXT: to = i < 0 ? -1 : i + 1; break;
        case BKA_PREV: to = i < 0 ? -1 : i - 1; break;
        case BKA_TOP: to = indexOf(c, c->topPage); break;
        default: break;
        }
        return to >= 0 && to < n ? static_cast<MRESULT>(c->pages[static_cast<size_t>(to)].id) : 0;
    }
    case BKM_SETDIMENSIONS: {
        if (!c) return MRFROMLONG(FALSE);
        if (SHORT1FROMMP(mp2) != BKA_MAJORTAB) return MRFROMLONG(FALSE);
        c->majorTabCx = SHORT1FROMMP(mp1);
        // A height of 0 brings back the one derived from the font.
        c->majorTabCy = SHORT2FROMMP(mp1);
        layoutNotebook(hwnd);
        return MRFROMLONG(TRUE);
    }
    case BKM_QUERYPAGEDATA:
    case BKM_SETPAGEDATA: return 0;
    case BKM_SETNOTEBOOKCOLORS:
        if (!c) return MRFROMLONG(FALSE);
        // Other colour indexes are accepted but change nothing.
        if (LONGFROMMP(mp2) == BKA_BACKGROUNDPAGECOLORINDEX) c->pageColor = static_cast<LONG>(LONGFROMMP(mp1));
        return MRFROMLONG(TRUE);
    default:
        if (controlCommon(hwnd, msg, mp1, mp2, &r)) return r;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// The widget reports a position, which is turned into a page id here. From there a user's click
// takes the same path as BKM_TURNTOPAGE, notification included.
void inputNotebookSelect(HWND hwnd, int index) {
    Control* c = control(hwnd);
    if (!c || index < 0 || static_cast<size_t>(index) >= c->pages.size()) return;
    turnTo(hwnd, c->pages[static_cast<size_t>(index)].id);
}

// Queried by tests and the dialog manager: the page window shown now.
HWND notebookTopPageWindow(HWND hwnd) {
    Control* c = control(hwnd);
    if (!c) return 0;
    long i = indexOf(c, c->topPage);
    return i < 0 ? 0 : c->pages[static_cast<size_t>(i)].window;
}

// The notebook's own major tab size, as set with BKM_SETDIMENSIONS.
SIZEL notebookMajorTabSize(HWND hwnd) {
    Control* c = control(hwnd);
    return c ? SIZEL{c->majorTabCx, c->majorTabCy} : SIZEL{};
}

}  // namespace pm
