// List boxes and drop-down list combo boxes: items with texts and handles, inserted at an index,
// at the end or in sorted place; one selection, notified with LN_SELECT (CBN_LBSELECT for a
// combo box).
#include <algorithm>
#include <cstring>
#include <strings.h>

#include <vector>

#include "pm/dlg/controls_internal.h"
#include "pm/dlg/dialogs.h"

namespace pm {

namespace {

// Keeps a list box's or combo box's items, its single selection and the copy of the texts that the
// widget is drawn from. Messages arrive in listProc, which both window classes share and which
// differs by kind only where a combo box must also show the selected text as its window text. A
// change is made in c->items first, then syncItems copies the texts to the view, and pushView
// passes the marked parts on. User picks, arrow keys and LM_SELECTITEM go through select(), the
// one place that notifies the owner; inserting and deleting adjust the selected index directly and
// send nothing.
void syncItems(Control* c) {
    c->view.items.clear();
    for (const auto& it : c->items) c->view.items.push_back(it.text);
}

void select(HWND hwnd, LONG index, bool notify) {
    Control* c = control(hwnd);
    if (!c) return;
    // Any index outside the list, negative or too large, becomes -1, the value for no selection.
    if (index < 0 || static_cast<size_t>(index) >= c->items.size()) index = -1;
    // Compared before the new index is stored, so that selecting the selected item again refreshes
    // the widget but sends no notification.
    bool differs = c->view.selected != index;
    c->view.selected = static_cast<int>(index);
    if (c->view.kind == ControlKind::Combo) setWindowTextRaw(hwnd, index >= 0 ? c->items[static_cast<size_t>(index)].text : "");
    pushView(hwnd, CV_SELECT | CV_TEXT);
    // The owner is told last, so a query it makes while handling the notification already finds
    // the new selection and text.
    if (differs && notify) notifyOwner(hwnd, c->view.kind == ControlKind::Combo ? CBN_LBSELECT : LN_SELECT);
}

bool validIndex(const Control* c, LONG i) { return i >= 0 && static_cast<size_t>(i) < c->items.size(); }

// Case aside, as a list sorts.
bool sortsBefore(const ListItem& a, const ListItem& b) { return strcasecmp(a.text.c_str(), b.text.c_str()) < 0; }

// Inserts texts at pos (an index, LIT_END or LIT_SORT*), as many as the list has room for, with
// one update of the widget. Sorted, each goes after every item that sorts before it or equal to
// it. How many went in.
ULONG insertItems(HWND hwnd, Control* c, LONG pos, const char* const* texts, ULONG count) {
    const LONG n = static_cast<LONG>(c->items.size());
    // Limits the count to the room left. The inner minimum comes first so that a huge count cannot
    // turn negative in the cast to LONG.
    count = static_cast<ULONG>(std::min<LONG>(static_cast<LONG>(std::min<ULONG>(count, LIST_MAX_ITEMS)), LIST_MAX_ITEMS - n));
    if (count == 0 || !texts) return 0;
    std::vector<ListItem> fresh;
    fresh.reserve(count);
    // A null text goes in as an empty one, and each new item starts with handle 0.
    for (ULONG i = 0; i < count; ++i) fresh.push_back(ListItem{texts[i] ? texts[i] : "", 0});
    if (pos == LIT_SORTASCENDING || pos == LIT_SORTDESCENDING) {
        // Descending order swaps the arguments instead of negating the result, so equal texts are
        // still not before each other, which the stable sort and the merge rely on.
        auto before = [pos](const ListItem& a, const ListItem& b) {
            return pos == LIT_SORTASCENDING ? sortsBefore(a, b) : sortsBefore(b, a);
        };
        std::stable_sort(fresh.begin(), fresh.end(), before);
        // A stable merge keeps the items already there before equal new ones.
        std::vector<ListItem> merged;
        merged.reserve(c->items.size() + fresh.size());
        const LONG sel = c->view.selected;
        LONG newSel = -1;
        size_t i = 0, j = 0;
        while (i < c->items.size() || j < fresh.size()) {
            // An old item is taken unless the next new one sorts strictly before it. Ascending,
            // "a", "C" merged with "A", "b" gives "a", "A", "b", "C".
            bool takeOld = j == fresh.size() || (i < c->items.size() && !before(fresh[j], c->items[i]));
            if (takeOld) {
                // merged.size() is the index the selected item is about to get, so the selection
                // follows its item: in the merge of "a", "C" with "A", "b", a selection of 1 ("C")
                // becomes 3.
                if (static_cast<LONG>(i) == sel) newSel = static_cast<LONG>(merged.size());
                merged.push_back(std::move(c->items[i++]));
            } else {
                merged.push_back(std::move(fresh[j++]));
            }
        }
        c->items = std::move(merged);
        c->view.selected = static_cast<int>(newSel);
    } else {
        // An index past the end appends; a negative value that is none of the LIT codes handled
        // here inserts nothing.
        const LONG at = pos == LIT_END ? n : pos >= 0 ? std::min<LONG>(pos, n) : -1;
        if (at < 0) return 0;
        c->items.insert(c->items.begin() + at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
        // An item at or after the insertion point moves up by the number inserted: with 2
        // selected, three items put in at 1 make it 5. No selection (-1) is below every insertion
        // point and stays.
        if (c->view.selected >= at) c->view.selected += static_cast<int>(count);
    }
    syncItems(c);
    pushView(hwnd, CV_ITEMS | CV_SELECT);
    return count;
}

// Handles the messages of both classes. The control record is attached only in WM_CREATE, so the
// cases that use c test it for null first.
MRESULT listProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, ControlKind kind) {
    Window* w = window(hwnd);
    if (!w) return 0;
    MRESULT r = 0;
    Control* c = control(hwnd);
    switch (msg) {
    case WM_CREATE: attachControl(hwnd, kind); return 0;
    case WM_BUTTON1DOWN:
        if (!(w->style & WS_DISABLED)) WinSetFocus(HWND_DESKTOP, hwnd);
        return MRFROMLONG(TRUE);
    case WM_CHAR: {
        USHORT fs = SHORT1FROMMP(mp1);
        if (!c || (fs & KC_KEYUP) || !(fs & KC_VIRTUALKEY)) return MRFROMLONG(FALSE);
        USHORT vk = SHORT2FROMMP(mp2);
        if (vk != VK_UP && vk != VK_DOWN) return MRFROMLONG(FALSE);
        // An empty list still uses up the arrow key, but there is nothing to select.
        if (c->items.empty()) return MRFROMLONG(TRUE);
        LONG at = c->view.selected;
        // Without a selection either arrow goes to the first item. Otherwise the move stops at the
        // ends: with three items and 2 selected, Down clamps 3 back to 2, and select() then sends
        // nothing.
        LONG to = at < 0 ? 0 : std::clamp<LONG>(at + (vk == VK_DOWN ? 1 : -1), 0, static_cast<LONG>(c->items.size()) - 1);
        select(hwnd, to, true);
        return MRFROMLONG(TRUE);
    }
    case WM_SETWINDOWPARAMS:
        // A drop-down list shows its selected item; its text is not set from outside.
        return MRFROMLONG(TRUE);
    case LM_QUERYITEMCOUNT: return c ? MRFROMLONG(static_cast<long>(c->items.size())) : 0;
    case LM_INSERTITEM: {
        if (!c) return MRFROMLONG(LIT_ERROR);
        // The position is the low half of mp1 read as signed, so the negative LIT codes can be
        // told from an index.
        auto pos = static_cast<SHORT>(SHORT1FROMMP(mp1));
        const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
        ListItem item{text ? text : "", 0};
        LONG at;
        LONG n = static_cast<LONG>(c->items.size());
        if (n >= LIST_MAX_ITEMS) return MRFROMLONG(LIT_ERROR);
        if (pos == LIT_END) {
            at = n;
        } else if (pos == LIT_SORTASCENDING || pos == LIT_SORTDESCENDING) {
            // After every item that sorts before it or equal to it, case aside.
            at = 0;
            // The scan passes equal texts and stops at the first item that sorts after the new
            // one. Ascending, "b" into "a", "B", "c" lands at 2.
            while (at < n) {
                int cmp = strcasecmp(c->items[static_cast<size_t>(at)].text.c_str(), item.text.c_str());
                if (pos == LIT_SORTASCENDING ? cmp > 0 : cmp < 0) break;
                ++at;
            }
        } else if (pos >= 0) {
            at = std::min<LONG>(pos, n);
        } else {
            return MRFROMLONG(LIT_ERROR);
        }
        c->items.insert(c->items.begin() + at, std::move(item));
        // The selection stays on the same item, which has moved up by one if it was at or after
        // the new one.
        if (c->view.selected >= at) ++c->view.selected;
        syncItems(c);
        pushView(hwnd, CV_ITEMS | CV_SELECT);
        return MRFROMLONG(at);
    }
    case LM_INSERTMULTITEMS: {
        const auto* info = static_cast<const LBOXINFO*>(PVOIDFROMMP(mp1));
        if (!c || !info) return 0;
        // Answers how many items went in, which may be fewer than asked for, and not an index as
        // LM_INSERTITEM does.
        return MRFROMLONG(insertItems(hwnd, c, info->lItemIndex, static_cast<const char* const*>(PVOIDFROMMP(mp2)),
                                      info->ulItemCount));
    }
    case LM_DELETEITEM: {
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        // An invalid index removes nothing and answers the unchanged count; a successful delete
        // answers the count that remains.
        if (!c || !validIndex(c, i)) return MRFROMLONG(c ? static_cast<long>(c->items.size()) : 0);
        c->items.erase(c->items.begin() + i);
        // Deleting the selected item leaves nothing selected, and deleting one before it moves the
        // index down: with 3 selected, deleting item 1 makes it 2. The owner is not notified in
        // either case.
        if (c->view.selected == i)
            c->view.selected = -1;
        else if (c->view.selected > i)
            --c->view.selected;
        if (c->view.kind == ControlKind::Combo && c->view.selected < 0) setWindowTextRaw(hwnd, "");
        syncItems(c);
        pushView(hwnd, CV_ITEMS | CV_SELECT | CV_TEXT);
        return MRFROMLONG(static_cast<long>(c->items.size()));
    }
    case LM_DELETEALL:
        if (!c) return MRFROMLONG(FALSE);
        c->items.clear();
        // Set directly and not through select(), so emptying the list sends no notification.
        c->view.selected = -1;
        if (c->view.kind == ControlKind::Combo) setWindowTextRaw(hwnd, "");
        syncItems(c);
        pushView(hwnd, CV_ITEMS | CV_SELECT | CV_TEXT);
        return MRFROMLONG(TRUE);
    case LM_SELECTITEM: {
        if (!c) return MRFROMLONG(FALSE);
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        bool on = LONGFROMMP(mp2) != 0;
        // Tested before the range check because it names no item: it clears whatever is selected.
        if (i == LIT_NONE) {
            select(hwnd, -1, true);
            return MRFROMLONG(TRUE);
        }
        if (!validIndex(c, i)) return MRFROMLONG(FALSE);
        // Deselecting acts only on the item that is selected; for any other valid item it changes
        // nothing and still answers TRUE.
        if (on)
            select(hwnd, i, true);
        else if (c->view.selected == i)
            select(hwnd, -1, true);
        return MRFROMLONG(TRUE);
    }
    case LM_QUERYSELECTION: {
        if (!c) return MRFROMLONG(LIT_NONE);
        // Single selection: after the selected item there is no next one.
        auto start = static_cast<SHORT>(SHORT1FROMMP(mp1));
        // Lets a loop over selected items end: with 4 selected, LIT_FIRST or a start of 2 gives 4,
        // and a start of 4 gives LIT_NONE.
        if (start != LIT_FIRST && start >= c->view.selected) return MRFROMLONG(LIT_NONE);
        return MRFROMLONG(c->view.selected >= 0 ? c->view.selected : LIT_NONE);
    }
    case LM_SETITEMTEXT: {
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (!c || !validIndex(c, i)) return MRFROMLONG(FALSE);
        const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
        c->items[static_cast<size_t>(i)].text = text ? text : "";
        // A combo box shows a copy of the selected item's text, so that copy has to be renewed
        // with the item.
        if (c->view.kind == ControlKind::Combo && c->view.selected == i) setWindowTextRaw(hwnd, c->items[static_cast<size_t>(i)].text);
        syncItems(c);
        pushView(hwnd, CV_ITEMS | CV_SELECT | CV_TEXT);
        return MRFROMLONG(TRUE);
    }
    case LM_QUERYITEMTEXTLENGTH: {
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (!c || !validIndex(c, i)) return MRFROMLONG(LIT_ERROR);
        return MRFROMLONG(static_cast<long>(c->items[static_cast<size_t>(i)].text.size()));
    }
    case LM_QUERYITEMTEXT: {
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        LONG size = SHORT2FROMMP(mp1);
        auto* buf = static_cast<char*>(PVOIDFROMMP(mp2));
        if (!c || !validIndex(c, i) || !buf || size <= 0) return 0;
        const std::string& t = c->items[static_cast<size_t>(i)].text;
        // The size counts the closing zero: a text of 10 bytes in a buffer of 5 is cut to 4 bytes
        // plus the zero, and 4 is returned.
        LONG n = std::min<LONG>(static_cast<LONG>(t.size()), size - 1);
        std::memcpy(buf, t.data(), static_cast<size_t>(n));
        buf[n] = 0;
        return MRFROMLONG(n);
    }
    case LM_SETITEMHANDLE: {
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (!c || !validIndex(c, i)) return MRFROMLONG(FALSE);
        // The handle is the caller's own value, only stored and given back. The view holds texts
        // alone, so nothing needs pushing.
        c->items[static_cast<size_t>(i)].handle = LONGFROMMP(mp2);
        return MRFROMLONG(TRUE);
    }
    case LM_QUERYITEMHANDLE: {
        LONG i = static_cast<SHORT>(SHORT1FROMMP(mp1));
        if (!c || !validIndex(c, i)) return 0;
        return static_cast<MRESULT>(c->items[static_cast<size_t>(i)].handle);
    }
    case LM_SEARCHSTRING: {
        // mp1: (flags, start index or LIT_FIRST); mp2: the text. The first item from after the
        // start on, wrapping, whose text begins with it (case aside); LIT_NONE when none does.
        const char* text = static_cast<const char*>(PVOIDFROMMP(mp2));
        if (!c || !text || c->items.empty()) return MRFROMLONG(LIT_NONE);
        auto start = static_cast<SHORT>(SHORT2FROMMP(mp1));
        LONG n = static_cast<LONG>(c->items.size());
        size_t len = std::strlen(text);
        for (LONG k = 0; k < n; ++k) {
            // With four items and a start of 2 the order is 3, 0, 1, 2, so the start item itself
            // is tried last. A negative start begins at 0.
            LONG i = ((start < 0 ? 0 : start + 1) + k) % n;
            if (strncasecmp(c->items[static_cast<size_t>(i)].text.c_str(), text, len) == 0) return MRFROMLONG(i);
        }
        return MRFROMLONG(LIT_NONE);
    }
    case LM_SETTOPINDEX:
        if (!c) return MRFROMLONG(FALSE);
        c->topIndex = static_cast<SHORT>(SHORT1FROMMP(mp1));
        return MRFROMLONG(TRUE);
    case LM_QUERYTOPINDEX: return c ? MRFROMLONG(c->topIndex) : 0;
    default:
        // The handling shared by controls comes first and leaves its answer in r; what it does not
        // take goes to the default window procedure.
        if (controlCommon(hwnd, msg, mp1, mp2, &r)) return r;
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

MRESULT listBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return listProc(hwnd, msg, mp1, mp2, ControlKind::List); }
MRESULT comboBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return listProc(hwnd, msg, mp1, mp2, ControlKind::Combo); }

// Takes the same path as the arrow keys: an index outside the list clears the selection, and
// picking the selected item again does not notify.
void inputListSelect(HWND hwnd, int index) { select(hwnd, index, true); }

}  // namespace pm
