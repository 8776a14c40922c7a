// Dialogs: templates, loading a template into a dialog window with its controls, the modal
// loop, and the calls that address a dialog's controls by id.
#include "pm/dlg/dialogs.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "pm/dlg/controls_internal.h"
#include "pm/gpi/font.h"
#include "pm/gpi/font_internal.h"

namespace pm {

namespace {

constexpr const char* kDialogClass = "#dialog";

std::unordered_map<ULONG, const DLGTEMPLATE*>& templates() {
    static std::unordered_map<ULONG, const DLGTEMPLATE*> t;
    return t;
}

std::unordered_map<HWND, std::unique_ptr<DialogRec>>& dialogs() {
    static std::unordered_map<HWND, std::unique_ptr<DialogRec>> d;
    return d;
}

// Dialog units to pels along one axis: unit/per of a cell. Ends are converted, not lengths, so
// that neighbouring controls meet exactly.
LONG toPels(LONG units, LONG cell, LONG per) { return (units * cell + (units >= 0 ? per / 2 : -per / 2)) / per; }

void setFontParam(Window* w, const char* font) {
    w->presParams[PP_FONTNAMESIZE] = std::vector<uint8_t>(font, font + std::strlen(font) + 1);
}

bool isInputMessage(ULONG msg) {
    return (msg >= WM_MOUSEMOVE && msg <= WM_BUTTON3DBLCLK) || msg == WM_CHAR || msg == WM_CONTEXTMENU;
}

}  // namespace

DialogRec* dialogRecord(HWND hwnd) {
    auto it = dialogs().find(hwnd);
    return it == dialogs().end() || !window(hwnd) ? nullptr : it->second.get();
}

void dropDialogRecord(HWND hwnd) { dialogs().erase(hwnd); }

HWND dialogOf(HWND hwnd) {
    for (Window* w = window(hwnd); w; w = w->parent == HWND_DESKTOP ? nullptr : window(w->parent))
        if (dialogRecord(w->hwnd)) return w->hwnd;
    return 0;
}

HWND topDialogOf(HWND hwnd) {
    HWND found = 0;
    for (Window* w = window(hwnd); w; w = w->parent == HWND_DESKTOP ? nullptr : window(w->parent))
        if (dialogRecord(w->hwnd)) found = w->hwnd;
    return found;
}

DialogFont resolveDialogFont(const std::string& nameSize) {
    DialogFont out;
    std::string wanted = nameSize.empty() ? kDefaultFontNameSize : nameSize;
    std::lock_guard<std::mutex> g(fontLock());
    FontInstance* f = fontForNameSize(wanted);
    if (!f) f = defaultFont();
    if (!f) {
        // No font at all: the cell of an 8 point face at the display's resolution.
        out.pixelSize = std::max<LONG>(1, 11 * displayDpi() / 96);
        out.letters52 = 52 * std::max<LONG>(1, 6 * displayDpi() / 96);
        out.ascender = out.pixelSize;
        out.descender = out.pixelSize / 4;
        return out;
    }
    out.family = f->metrics.szFamilyname;
    out.pixelSize = std::max<LONG>(1, f->metrics.lEmHeight);
    out.ascender = f->ascender;
    out.descender = f->descender;
    out.bold = (f->metrics.fsSelection & FATTR_SEL_BOLD) != 0;
    for (char ch = 'A'; ch <= 'Z'; ++ch) {
        const Glyph* up = glyphFor(f, static_cast<unsigned char>(ch));
        const Glyph* low = glyphFor(f, static_cast<unsigned char>(ch - 'A' + 'a'));
        out.letters52 += (up ? up->advance : 0) + (low ? low->advance : 0);
    }
    // The font's own average character width where it is the wider: dialog units are defined
    // on it, and the letters alone make them too narrow for the texts of a face like Helvetica.
    out.letters52 = std::max<LONG>({out.letters52, 52 * f->metrics.lAveCharWidth, 52});
    return out;
}

LONG dialogTextWidth(const std::string& nameSize, const std::string& text) {
    std::string wanted = nameSize.empty() ? kDefaultFontNameSize : nameSize;
    std::lock_guard<std::mutex> g(fontLock());
    FontInstance* f = fontForNameSize(wanted);
    if (!f) f = defaultFont();
    if (!f) return static_cast<LONG>(text.size()) * 6;
    LONG w = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        uint32_t cp = nextCodepoint(p, end);
        if (cp == '~') continue;
        if (const Glyph* gl = glyphFor(f, cp)) w += gl->advance;
    }
    return w;
}

void registerDialogClass() { WinRegisterClass(0, kDialogClass, WinDefDlgProc, 0, 8); }

}  // namespace pm

using namespace pm;

void registerDialogTemplate(ULONG id, const DLGTEMPLATE* tmpl) {
    if (tmpl)
        templates()[id] = tmpl;
    else
        templates().erase(id);
}

const DLGTEMPLATE* findDialogTemplate(ULONG id) {
    auto it = templates().find(id);
    return it == templates().end() ? nullptr : it->second;
}

HWND WinLoadDlg(HWND parent, HWND owner, PFNWP proc, HMODULE, ULONG id, PVOID createParams) {
    const DLGTEMPLATE* t = findDialogTemplate(id);
    if (!t || !currentQueue()) return 0;
    if (parent != HWND_DESKTOP && !window(parent)) return 0;
    auto rec = std::make_unique<DialogRec>();
    rec->proc = proc;
    rec->font = t->font ? t->font : kDefaultFontNameSize;
    DialogFont df = resolveDialogFont(rec->font);
    rec->letters52 = df.letters52;
    rec->lineHeight = df.ascender + df.descender;
    // A horizontal unit is a quarter of the average letter, a vertical one an eighth of a line.
    const LONG cw = rec->letters52, ch = rec->lineHeight;
    constexpr LONG kX = 4 * 52;
    LONG cx = toPels(t->x + t->cx, cw, kX) - toPels(t->x, cw, kX);
    LONG cy = toPels(t->y + t->cy, ch, 8) - toPels(t->y, ch, 8);
    LONG x, y;
    if (parent == HWND_DESKTOP) {
        // A top-level dialog comes up in the middle of the screen.
        SWP desk;
        WinQueryWindowPos(HWND_DESKTOP, &desk);
        x = (desk.cx - cx) / 2;
        y = (desk.cy - cy) / 2;
    } else {
        x = toPels(t->x, cw, kX);
        y = toPels(t->y, ch, 8);
    }
    HWND dlg = WinCreateWindow(parent, kDialogClass, t->title, t->style & ~WS_VISIBLE, 0, 0, 0, 0, owner, HWND_BOTTOM, id,
                               nullptr, nullptr);
    if (!dlg) return 0;
    if (proc) WinSubclassWindow(dlg, proc);
    Window* w = window(dlg);
    w->isDialog = true;
    w->isFrame = parent == HWND_DESKTOP && t->frameFlags != 0;
    w->frameFlags = t->frameFlags;
    setFontParam(w, rec->font.c_str());
    dialogs()[dlg] = std::move(rec);
    WinSetWindowPos(dlg, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
    if (parent != HWND_DESKTOP) attachControl(dlg, ControlKind::Page);
    for (size_t i = 0; i < t->count; ++i) {
        const DLGITEM& it = t->items[i];
        LONG ix = toPels(it.x, cw, kX), iy = toPels(it.y, ch, 8);
        LONG icx = toPels(it.x + it.cx, cw, kX) - ix, icy = toPels(it.y + it.cy, ch, 8) - iy;
        HWND c = WinCreateWindow(dlg, it.className, it.text, it.style & ~WS_VISIBLE, ix, iy, icx, icy, dlg, HWND_BOTTOM,
                                 it.id, nullptr, nullptr);
        if (!c) continue;
        if (it.font) {
            setFontParam(window(c), it.font);
            pushView(c, CV_ALL);
        }
        // Controls of a template are shown with their dialog, as the resource compiler makes them.
        WinShowWindow(c, TRUE);
        if (DialogRec* r = dialogRecord(dlg)) r->items.push_back(c);
    }
    if (DialogRec* r = dialogRecord(dlg))
        for (HWND c : std::vector<HWND>(r->items)) fitControlToText(c);
    fitGroupTitles(dlg);
    // A dialog holds all of its controls: one that reaches past its top or right edge (a group
    // box a unit taller than its page) makes it that much bigger, so nothing is cut off.
    if (Window* dw = window(dlg)) {
        LONG right = dw->cx, top = dw->cy;
        for (HWND c : dw->children)
            if (Window* cw = window(c)) {
                right = std::max(right, cw->x + cw->cx);
                top = std::max(top, cw->y + cw->cy);
            }
        if (right > dw->cx || top > dw->cy) {
            bool centred = parent == HWND_DESKTOP;
            WinSetWindowPos(dlg, 0, dw->x - (centred ? (right - dw->cx) / 2 : 0), dw->y - (centred ? (top - dw->cy) / 2 : 0), right,
                            top, SWP_MOVE | SWP_SIZE);
        }
    }
    bool focusTaken = WinSendMsg(dlg, WM_INITDLG, 0, MPFROMP(createParams)) != 0;
    if (!window(dlg)) return 0;
    if (!focusTaken && parent == HWND_DESKTOP) WinSetFocus(HWND_DESKTOP, dlg);
    if (t->style & WS_VISIBLE) WinShowWindow(dlg, TRUE);
    return dlg;
}

ULONG WinProcessDlg(HWND dlg) {
    DialogRec* rec = dialogRecord(dlg);
    if (!rec || rec->running) return DID_ERROR;
    HWND top = topLevelOf(dlg);
    if (!rec->dismissed) {
        WinSetWindowPos(dlg, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
        HWND f = WinQueryFocus(HWND_DESKTOP);
        if (!f || topLevelOf(f) != top) WinSetFocus(HWND_DESKTOP, dlg);
    }
    rec->running = true;
    modalDialogStarted(top);
    QMSG m;
    while ((rec = dialogRecord(dlg)) && !rec->dismissed) {
        if (!WinGetMsg(0, &m, 0, 0, 0)) {
            // The program is asked to end: the dialog ends as cancelled and the request stays
            // for the main loop.
            WinPostMsg(0, WM_QUIT, 0, 0);
            if ((rec = dialogRecord(dlg))) rec->result = DID_CANCEL;
            break;
        }
        // Input meant for other windows (the owner) is refused while the dialog runs; their
        // painting, timers and posted messages go on.
        if (isInputMessage(m.msg) && topLevelOf(m.hwnd) != top) continue;
        WinDispatchMsg(0, &m);
    }
    modalDialogEnded(top);
    if (!(rec = dialogRecord(dlg))) return DID_ERROR;
    rec->running = false;
    WinShowWindow(dlg, FALSE);
    return rec->result;
}

BOOL WinDismissDlg(HWND dlg, ULONG result) {
    DialogRec* rec = dialogRecord(dlg);
    if (!rec) return FALSE;
    rec->dismissed = true;
    rec->result = result;
    WinShowWindow(dlg, FALSE);
    if (currentQueue() && currentQueue()->usesDriver) driver().wake();
    return TRUE;
}

ULONG WinDlgBox(HWND parent, HWND owner, PFNWP proc, HMODULE module, ULONG id, PVOID createParams) {
    HWND dlg = WinLoadDlg(parent, owner, proc, module, id, createParams);
    if (!dlg) return DID_ERROR;
    ULONG r = WinProcessDlg(dlg);
    WinDestroyWindow(dlg);
    return r;
}

MRESULT WinSendDlgItemMsg(HWND dlg, ULONG id, ULONG msg, MPARAM mp1, MPARAM mp2) {
    HWND c = WinWindowFromID(dlg, id);
    return c ? WinSendMsg(c, msg, mp1, mp2) : 0;
}

BOOL WinSetDlgItemText(HWND dlg, ULONG id, PCSZ text) {
    HWND c = WinWindowFromID(dlg, id);
    return c ? WinSetWindowText(c, text) : FALSE;
}

ULONG WinQueryDlgItemText(HWND dlg, ULONG id, LONG cch, PSZ buf) {
    HWND c = WinWindowFromID(dlg, id);
    if (!c) {
        if (buf && cch > 0) buf[0] = 0;
        return 0;
    }
    return static_cast<ULONG>(WinQueryWindowText(c, cch, buf));
}

LONG WinQueryDlgItemTextLength(HWND dlg, ULONG id) {
    HWND c = WinWindowFromID(dlg, id);
    return c ? WinQueryWindowTextLength(c) : 0;
}

BOOL WinEnableWindow(HWND hwnd, BOOL enable) {
    Window* w = window(hwnd);
    if (!w) return FALSE;
    bool was = !(w->style & WS_DISABLED);
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (was != (enable != 0)) {
        WinSendMsg(hwnd, WM_ENABLE, MPFROMLONG(enable ? TRUE : FALSE), 0);
        if ((w = window(hwnd))) invalidateArea(w, RECTL{0, 0, w->cx, w->cy});
    }
    return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd) {
    Window* w = window(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WinMapDlgPoints(HWND dlg, POINTL* points, ULONG count, BOOL toPixels) {
    if (count && !points) return FALSE;
    HWND d = dialogOf(dlg);
    DialogRec* rec = dialogRecord(d);
    LONG cw, ch;
    if (rec) {
        cw = rec->letters52;
        ch = rec->lineHeight;
    } else {
        DialogFont df = resolveDialogFont(kDefaultFontNameSize);
        cw = df.letters52;
        ch = df.ascender + df.descender;
    }
    for (ULONG i = 0; i < count; ++i) {
        if (toPixels) {
            points[i].x = toPels(points[i].x, cw, 4 * 52);
            points[i].y = toPels(points[i].y, ch, 8);
        } else {
            points[i].x = toPels(points[i].x, 4 * 52, cw);
            points[i].y = toPels(points[i].y, 8, ch);
        }
    }
    return TRUE;
}
