// Every text of the program's dialog templates fits its control at 96 and at 192 dpi, in the
// face the dialog font resolves to: nothing a user reads is cut off.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ids.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/controls_internal.h"
#include "pm/dlg/dialogs.h"
#include "pm/gpi/font.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "res/resources.h"

namespace {

// Room a toolkit widget of the class takes beside its text, at an em of em pels.
LONG besideText(const char* cls, ULONG style, LONG em) {
    if (std::strcmp(cls, WC_BUTTON) == 0) {
        ULONG kind = style & BS_PRIMARYSTYLES;
        if (kind == BS_PUSHBUTTON) return 8;        // the bevel
        return em + 4;                               // the check square and its gaps
    }
    if (std::strcmp(cls, WC_STATIC) == 0) return (style & SS_GROUPBOX) == SS_GROUPBOX ? 16 : 0;
    return 0;
}

TEST(TemplateTexts, EveryLabelFitsItsControlAt96And192Dpi) {
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    registerResources();
    const ULONG ids[] = {IDD_NOTEBOOK, IDD_MAIL_PAGE, IDD_CPU_PAGE, IDD_TRAFFIC_PAGE, IDD_CONNECTIVITY_PAGE,
                         IDD_MEMORY_PAGE, IDD_ABOUT_PAGE, IDD_GENERAL_PAGE};
    for (LONG dpi : {96, 192}) {
        pm::setDisplayDpi(dpi);
        for (ULONG id : ids) {
            const DLGTEMPLATE* t = findDialogTemplate(id);
            ASSERT_TRUE(t) << id;
            HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, WinDefDlgProc, 0, id, nullptr);
            ASSERT_TRUE(dlg) << id;
            for (size_t i = 0; i < t->count; ++i) {
                const DLGITEM& it = t->items[i];
                if (!it.text || !*it.text) continue;
                HWND c = WinWindowFromID(dlg, it.id);
                ASSERT_TRUE(c);
                std::string shown;
                for (const char* p = it.text; *p; ++p)
                    if (*p != '~') shown += *p;
                HPS hps = WinGetPS(c);
                POINTL box[TXTBOX_COUNT];
                ASSERT_TRUE(GpiQueryTextBox(hps, static_cast<LONG>(shown.size()), shown.c_str(), TXTBOX_COUNT, box));
                FONTMETRICS fm;
                GpiQueryFontMetrics(hps, sizeof fm, &fm);
                WinReleasePS(hps);
                SWP pos;
                WinQueryWindowPos(c, &pos);
                LONG width = box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x;
                LONG need = width + besideText(it.className, it.style, fm.lEmHeight);
                // Upper-case letters and descenders: the height of the text's ink.
                LONG ink = fm.lMaxAscender * 3 / 4 + (shown.find_first_of("gjpqy") != std::string::npos ? fm.lMaxDescender : 0);
                EXPECT_LE(need, pos.cx) << "\"" << shown << "\" (" << it.id << " of " << id << ") at " << dpi << " dpi";
                EXPECT_LE(ink, pos.cy) << "\"" << shown << "\" (" << it.id << " of " << id << ") at " << dpi << " dpi";
            }
            WinDestroyWindow(dlg);
        }
    }
    pm::setDisplayDpi(96);
}

// Where a control's text is drawn, in its dialog's coordinates: a group box's title in the line
// at its top, a label's or a check box's line beside its square, a push button's inside it.
RECTL textBox(HWND c) {
    pm::Control* k = pm::control(c);
    SWP p;
    WinQueryWindowPos(c, &p);
    char buf[300] = {};
    WinQueryWindowText(c, sizeof buf, buf);
    const LONG tw = pm::dialogTextWidth(k->view.font, buf);
    const pm::DialogFont f = pm::resolveDialogFont(k->view.font);
    const LONG lh = f.ascender + f.descender, mid = p.y + p.cy / 2;
    switch (k->view.kind) {
    case pm::ControlKind::GroupBox: return RECTL{p.x + 6, p.y + p.cy - pm::groupTitleHeight(c), p.x + 10 + tw, p.y + p.cy};
    case pm::ControlKind::Text: {
        const ULONG style = k->view.style;
        LONG left = (style & DT_CENTER) ? p.x + (p.cx - tw) / 2 : (style & DT_RIGHT) ? p.x + p.cx - tw : p.x;
        return RECTL{left, mid - lh / 2, left + tw, mid - lh / 2 + lh};
    }
    case pm::ControlKind::CheckBox:
    case pm::ControlKind::ThreeState:
    case pm::ControlKind::Radio: {
        LONG left = p.x + f.pixelSize + 4;
        return RECTL{left, mid - lh / 2, left + tw, mid - lh / 2 + lh};
    }
    default: return pm::controlShownRect(c);
    }
}

bool overlap(const RECTL& a, const RECTL& b) {
    return a.xLeft < b.xRight && b.xLeft < a.xRight && a.yBottom < b.yTop && b.yBottom < a.yTop;
}

std::string describe(HWND c) {
    char buf[300] = {};
    WinQueryWindowText(c, sizeof buf, buf);
    return std::to_string(WinQueryWindowUShort(c, QWS_ID)) + " \"" + buf + "\"";
}

// No text a user reads lies over another control, and no two controls lie over each other
// (but for the group boxes around them), at either resolution: a group box's title stands clear
// above its first row.
TEST(TemplateTexts, NoTextOrControlLiesOverAnotherAt96And192Dpi) {
    HAB hab = WinInitialize(0);
    ASSERT_NE(WinCreateMsgQueue(hab, 0), 0u);
    registerResources();
    const ULONG ids[] = {IDD_NOTEBOOK, IDD_MAIL_PAGE, IDD_CPU_PAGE, IDD_TRAFFIC_PAGE, IDD_CONNECTIVITY_PAGE,
                         IDD_MEMORY_PAGE, IDD_ABOUT_PAGE, IDD_GENERAL_PAGE};
    for (LONG dpi : {96, 192}) {
        pm::setDisplayDpi(dpi);
        for (ULONG id : ids) {
            HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, WinDefDlgProc, 0, id, nullptr);
            ASSERT_TRUE(dlg) << id;
            const DLGTEMPLATE* t = findDialogTemplate(id);
            std::vector<HWND> kids;
            for (size_t i = 0; i < t->count; ++i)
                if (HWND c = WinWindowFromID(dlg, t->items[i].id)) kids.push_back(c);
            ASSERT_FALSE(kids.empty()) << id;
            for (HWND a : kids) {
                pm::Control* ka = pm::control(a);
                if (!ka) continue;
                char text[300] = {};
                WinQueryWindowText(a, sizeof text, text);
                const bool hasText = *text != 0;
                for (HWND b : kids) {
                    pm::Control* kb = pm::control(b);
                    if (a == b || !kb || kb->view.kind == pm::ControlKind::GroupBox) continue;
                    if (hasText) {
                        EXPECT_FALSE(overlap(textBox(a), pm::controlShownRect(b)))
                            << "the text of " << describe(a) << " lies over " << describe(b) << " in " << id << " at " << dpi << " dpi";
                    }
                    if (ka->view.kind != pm::ControlKind::GroupBox && a < b) {
                        EXPECT_FALSE(overlap(pm::controlShownRect(a), pm::controlShownRect(b)))
                            << describe(a) << " lies over " << describe(b) << " in " << id << " at " << dpi << " dpi";
                    }
                }
            }
            WinDestroyWindow(dlg);
        }
    }
    pm::setDisplayDpi(96);
}

}  // namespace
