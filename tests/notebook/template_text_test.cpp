// Every text of the program's dialog templates fits its control at 96 and at 192 dpi, in the
// face the dialog font resolves to: nothing a user reads is cut off.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pm/controls.h"
#include "pm/dialogs.h"
#include "pm/font.h"
#include "pm/gpi.h"
#include "pm/win.h"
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

}  // namespace
