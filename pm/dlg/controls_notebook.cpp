// The notebook: pages in order, each with a tab text and a page window that the notebook lays
// out in its page area; only the top page is shown.
#include <algorithm>
#include <cstring>

#include "pm/dlg/controls_internal.h"
#include "pm/dlg/dialogs.h"
#include "pm/gpi/gpi.h"

namespace pm {

namespace {

// Gap between the notebook's edge and its pages, pels.
constexpr LONG kPageInset = 2;

long indexOf(const Control* c, ULONG id) {
    for (size_t i = 0; i < c->pages.size(); ++i)
        if (c->pages[i].id == id) return static_cast<long>(i);
    return -1;
}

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

LONG tabHeight(const Control* c) {
    // A line of the tab text and the toolkit's room around it.
    if (c->majorTabCy > 0) return c->majorTabCy;
    DialogFont f = resolveDialogFont(c->view.font);
    return f.ascender + f.descender + std::max<LONG>(8, 8 * f.pixelSize / 11);
}

void turnTo(HWND hwnd, ULONG id) {
    Control* c = control(hwnd);
    if (!c || c->topPage == id) return;
    PAGESELECTNOTIFY n{hwnd, c->topPage, id};
    c->topPage = id;
    layoutNotebook(hwnd);
    notifyOwner(hwnd, BKN_PAGESELECTED, MPFROMP(&n));
}

// The toolkit gives each tab its text and some room; the row has a border either side. Pels of
// an 8 point face at 96 dpi (an em of 11), as many more as the face is bigger.
constexpr LONG kTabPadding = 14, kTabRowBorder = 10;
LONG scaled(LONG pels, LONG em) { return std::max<LONG>(pels, pels * em / 11); }

// Sizes a notebook to cx by cy, its bottom left corner in place, and its dialog with it: the
// dialog keeps its middle on the screen and its margins around the notebook; its other
// controls keep their places relative to its middle and to its bottom edge.
void sizeNotebook(HWND hwnd, LONG cx, LONG cy) {
    Window* w = window(hwnd);
    Window* p = w ? window(w->parent) : nullptr;
    if (!w || !p || (cx == w->cx && cy == w->cy)) return;
    const LONG dx = cx - w->cx, dy = cy - w->cy;
    WinSetWindowPos(hwnd, 0, 0, 0, cx, cy, SWP_SIZE);
    if (!(w = window(hwnd)) || !dialogRecord(p->hwnd)) return;
    const LONG shift = dx / 2;
    std::vector<HWND> others;
    for (HWND k : p->children)
        if (Window* kw = window(k); kw && k != hwnd && !kw->isDialog) others.push_back(k);
    bool top = p->parent == HWND_DESKTOP;
    WinSetWindowPos(p->hwnd, 0, p->x - (top ? shift : 0), p->y - (top ? dy / 2 : 0), p->cx + dx, p->cy + dy, SWP_MOVE | SWP_SIZE);
    if (shift)
        for (HWND k : others)
            if (Window* kw = window(k)) WinSetWindowPos(k, 0, kw->x + shift, kw->y, 0, 0, SWP_MOVE);
}

// The page area of a notebook, in its parent's coordinates.
RECTL pageArea(const Window* w, LONG tabHeight) {
    return RECTL{w->x + kPageInset, w->y + kPageInset, w->x + std::max<LONG>(w->cx - kPageInset, kPageInset),
                 w->y + std::max<LONG>(w->cy - tabHeight - kPageInset, kPageInset)};
}

// A page of centred texts only (an About page) is shown in the middle of the page area, at the
// size its template gives it.
bool centredPage(const Window* pw) {
    if (pw->children.empty()) return false;
    for (HWND k : pw->children) {
        Window* kw = window(k);
        Control* kc = control(k);
        if (!kw || !kc || kc->view.kind != ControlKind::Text || !(kw->style & DT_CENTER)) return false;
    }
    return true;
}

// A page takes the room its controls need, with the margin they keep from its left edge on
// every side: its controls move down to that margin above its bottom, and the page is cut
// to them. So no page shows an empty band above or beside its controls.
void trimPage(HWND page) {
    Window* pw = window(page);
    if (!pw || pw->children.empty() || centredPage(pw)) return;
    LONG left = pw->cx, right = 0, bottom = pw->cy, top = 0;
    for (HWND k : pw->children)
        if (Window* kw = window(k)) {
            left = std::min(left, kw->x);
            right = std::max(right, kw->x + kw->cx);
            bottom = std::min(bottom, kw->y);
            top = std::max(top, kw->y + kw->cy);
        }
    if (right <= left || top <= bottom) return;
    const LONG margin = std::max<LONG>(left, 0), dy = margin - bottom;
    if (dy)
        for (HWND k : std::vector<HWND>(pw->children))
            if (Window* kw = window(k)) WinSetWindowPos(k, 0, kw->x, kw->y + dy, 0, 0, SWP_MOVE);
    if ((pw = window(page))) WinSetWindowPos(page, 0, 0, 0, right + margin, top - bottom + 2 * margin, SWP_SIZE);
}

// A notebook is as big as its largest page and as wide as its row of tabs needs.
void fitNotebook(HWND hwnd) {
    Window* w = window(hwnd);
    Control* c = control(hwnd);
    if (!w || !c || c->pages.empty()) return;
    DialogFont f = resolveDialogFont(c->view.font);
    LONG tabs = scaled(kTabRowBorder, f.pixelSize);
    for (const auto& page : c->pages) tabs += dialogTextWidth(c->view.font, page.tab) + scaled(kTabPadding, f.pixelSize);
    LONG pagesCx = 0, pagesCy = 0;
    for (const auto& page : c->pages)
        if (Window* pw = window(page.window)) {
            pagesCx = std::max(pagesCx, pw->cx);
            pagesCy = std::max(pagesCy, pw->cy);
        }
    if (!pagesCx) {
        sizeNotebook(hwnd, std::max(w->cx, tabs), w->cy);
        return;
    }
    sizeNotebook(hwnd, std::max(pagesCx + 2 * kPageInset, tabs), pagesCy + tabHeight(c) + 2 * kPageInset);
}

}  // namespace

void layoutNotebook(HWND hwnd) {
    Window* w = window(hwnd);
    Control* c = control(hwnd);
    if (!w || !c) return;
    LONG th = tabHeight(c);
    c->view.tabHeight = th;
    syncTabs(hwnd, c);
    // A page keeps its size, at the top left of the page area, right under the tabs (a page of
    // centred texts in its middle); one bigger than the area is cut to it.
    RECTL a = pageArea(w, th);
    for (const auto& p : c->pages) {
        Window* pw = window(p.window);
        if (!pw) continue;
        LONG cx = std::min(pw->cx, a.xRight - a.xLeft), cy = std::min(pw->cy, a.yTop - a.yBottom);
        if (centredPage(pw))
            WinSetWindowPos(p.window, 0, a.xLeft + (a.xRight - a.xLeft - cx) / 2, a.yBottom + (a.yTop - a.yBottom - cy) / 2, cx, cy,
                            SWP_MOVE | SWP_SIZE);
        else
            WinSetWindowPos(p.window, 0, a.xLeft, a.yTop - cy, cx, cy, SWP_MOVE | SWP_SIZE);
    }
    for (const auto& p : c->pages)
        if (window(p.window)) WinShowWindow(p.window, p.id == c->topPage && (w->style & WS_VISIBLE));
}

MRESULT notebookProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Window* w = window(hwnd);
    if (!w) return 0;
    MRESULT r = 0;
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
            at = order == BKA_NEXT ? i + 1 : i;
        } else {
            return 0;
        }
        NotebookPageRec page;
        page.id = c->nextPageId++;
        page.style = style;
        c->pages.insert(c->pages.begin() + at, page);
        if (!c->topPage) c->topPage = page.id;
        syncTabs(hwnd, c);
        return static_cast<MRESULT>(page.id);
    }
    case BKM_DELETEPAGE: {
        if (!c) return MRFROMLONG(FALSE);
        long i = indexOf(c, LONGFROMMP(mp1));
        if (i < 0) return MRFROMLONG(FALSE);
        HWND pageWindow = c->pages[static_cast<size_t>(i)].window;
        c->pages.erase(c->pages.begin() + i);
        if (window(pageWindow)) WinShowWindow(pageWindow, FALSE);
        if (c->topPage == LONGFROMMP(mp1)) c->topPage = c->pages.empty() ? 0 : c->pages[std::min<size_t>(static_cast<size_t>(i), c->pages.size() - 1)].id;
        layoutNotebook(hwnd);
        return MRFROMLONG(TRUE);
    }
    case WM_CHAR: {
        // Left and Right on the tabs turn to the page beside the top one.
        USHORT fs = SHORT1FROMMP(mp1);
        USHORT vk = (fs & KC_VIRTUALKEY) ? SHORT2FROMMP(mp2) : 0;
        if (!c || (fs & (KC_KEYUP | KC_CTRL | KC_ALT)) || (vk != VK_LEFT && vk != VK_RIGHT)) return MRFROMLONG(FALSE);
        long i = indexOf(c, c->topPage) + (vk == VK_LEFT ? -1 : 1);
        if (i >= 0 && i < static_cast<long>(c->pages.size())) turnTo(hwnd, c->pages[static_cast<size_t>(i)].id);
        return MRFROMLONG(TRUE);
    }
    case BKM_QUERYPAGECOUNT: return c ? MRFROMLONG(static_cast<long>(c->pages.size())) : 0;
    case BKM_SETPAGEWINDOWHWND: {
        if (!c) return MRFROMLONG(FALSE);
        long i = indexOf(c, LONGFROMMP(mp1));
        HWND page = HWNDFROMMP(mp2);
        if (i < 0 || (page && !window(page))) return MRFROMLONG(FALSE);
        c->pages[static_cast<size_t>(i)].window = page;
        trimPage(page);
        fitNotebook(hwnd);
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
        fitNotebook(hwnd);
        return MRFROMLONG(TRUE);
    }
    case BKM_QUERYTABTEXT: {
        auto* bt = static_cast<BOOKTEXT*>(PVOIDFROMMP(mp2));
        if (!c) return 0;
        long i = indexOf(c, LONGFROMMP(mp1));
        if (i < 0) return 0;
        const std::string& t = c->pages[static_cast<size_t>(i)].tab;
        if (!bt || !bt->pString || bt->textLen == 0) return MRFROMLONG(static_cast<long>(t.size()));
        size_t n = std::min<size_t>(t.size(), bt->textLen - 1);
        std::memcpy(bt->pString, t.data(), n);
        bt->pString[n] = 0;
        return MRFROMLONG(static_cast<long>(n));
    }
    case BKM_TURNTOPAGE: {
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
        c->majorTabCy = SHORT2FROMMP(mp1);
        fitNotebook(hwnd);
        layoutNotebook(hwnd);
        return MRFROMLONG(TRUE);
    }
    case BKM_QUERYPAGEDATA:
    case BKM_SETPAGEDATA: return 0;
    case BKM_SETNOTEBOOKCOLORS:
        if (!c) return MRFROMLONG(FALSE);
        if (LONGFROMMP(mp2) == BKA_BACKGROUNDPAGECOLORINDEX) c->pageColor = static_cast<LONG>(LONGFROMMP(mp1));
        return MRFROMLONG(TRUE);
    default:
        if (controlCommon(hwnd, msg, mp1, mp2, &r)) return r;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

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
