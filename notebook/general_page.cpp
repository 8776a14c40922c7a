// The General page: behaviour and look of the window, the palette in effect, and the six user
// colours with a live sample. The colours being edited live in the list as item handles
// (0xRRGGBB), item i for role i, until Apply stores them.
#include "core/ids.h"
#include "core/settings.h"
#include "notebook/notebook.h"
#include "notebook/page_support.h"
#include "notebook/pages.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "ui/palette.h"
#include "ui/pane_text_size.h"

namespace g = general_page;

namespace {

// The position in this array is the role number. initPage inserts the texts in this order, so list
// item i, userColor(i) and the stored colour i all belong together; reordering one alone would
// attach colours to the wrong names.
constexpr const char* kRoleTexts[6] = {"Text      ", "Background", "Bar graph ", "Graph 1   ", "Graph 2   ", "Grid      "};
// How far the docked window reaches over the panel's items: to the left of the part it always
// covers, in items of the panel's usual width, and one item to the right.
constexpr const char* kLeftTexts[] = {"None", "1 item", "2 items", "3 items", "4 items"};
// The position of a text is the number stored in iBtRight, as with kLeftTexts and iBtLeft, so new
// choices belong at the end. initPage passes the array lengths 5 and 2 and checks the stored
// numbers by hand, and these must change with the arrays.
constexpr const char* kRightTexts[] = {"None", "1 item"};
constexpr LONG kSmallestPoints = 5;
constexpr LONG kLargestPoints = 48;

// The role must be 0 to 5, as the index is not checked here; initPage and apply both stop their
// loops at six.
IntSetting* userColor(int role) {
    IntSetting* const colors[6] = {&Settings.iPal0, &Settings.iPal1, &Settings.iPal2,
                                   &Settings.iPal3, &Settings.iPal4, &Settings.iPal5};
    return colors[role];
}

SHORT selectedRole(HWND page) {
    // The cast to a signed SHORT lets an empty selection compare equal to LIT_NONE, which is
    // negative, in the callers.
    return static_cast<SHORT>(SHORT1FROMMR(WinSendDlgItemMsg(page, g::ColorList, LM_QUERYSELECTION, MPFROMSHORT(static_cast<USHORT>(LIT_FIRST)), 0)));
}

ULONG roleColor(HWND page, SHORT item) {
    // The mask keeps the three colour bytes and drops the top byte of the handle, so callers can
    // shift and replace components without stray bits.
    return LONGFROMMR(WinSendDlgItemMsg(page, g::ColorList, LM_QUERYITEMHANDLE, MPFROMSHORT(static_cast<USHORT>(item)), 0)) & 0xFFFFFF;
}

void repaintSample(HWND page) { WinInvalidateRect(WinWindowFromID(page, g::Sample), nullptr, FALSE); }

// The spin buttons show the selected colour: blue, green, red.
void showSelectedColor(HWND page) {
    const SHORT item = selectedRole(page);
    if (item != LIT_NONE) {
        const ULONG color = roleColor(page, item);
        // The control ids must run blue, green, red without gaps, since k picks both the control
        // and the byte. With 0x123456, blue gets 0x56, green 0x34 and red 0x12.
        for (USHORT k = 0; k < 3; ++k)
            WinSendDlgItemMsg(page, g::Blue + k, SPBM_SETCURRENTVALUE, MPFROMLONG((color >> (8 * k)) & 0xFF), 0);
    }
    repaintSample(page);
}

// A spin button changed: its byte of the selected colour follows it.
void changeComponent(HWND page, USHORT spin) {
    LONG value = querySpinValue(page, spin);
    const SHORT item = selectedRole(page);
    // With no item selected there is no handle to change, so the spin button's value is dropped.
    if (item == LIT_NONE) return;
    if (value < 0) value = 0;
    if (value > 255) value = 255;
    const unsigned shift = 8u * (spin - g::Blue);
    ULONG color = roleColor(page, item);
    // Clears one byte and puts the new value there, leaving the other two alone. For 0x123456 with
    // green set to 255, the shift is 8, the mask removes 0x3400 and the result is 0x12FF56.
    color = (color & ~(0xFFu << shift)) | (static_cast<ULONG>(value) << shift);
    WinSendDlgItemMsg(page, g::ColorList, LM_SETITEMHANDLE, MPFROMSHORT(static_cast<USHORT>(item)), MPFROMLONG(static_cast<long>(color)));
    repaintSample(page);
}

// Runs on the button's BN_PAINT and draws into the presentation space supplied with it. It reads
// the colour from the list each time, so callers update the item handle first and then invalidate
// the sample.
void paintSample(HWND page, const USERBUTTON* ub) {
    if (!ub || !ub->hps) return;
    RECTL rect;
    WinQueryWindowRect(ub->hwnd, &rect);
    const SHORT item = selectedRole(page);
    if (item == LIT_NONE) {
        WinFillRect(ub->hps, &rect, CLR_BLACK);
        return;
    }
    // WinFillRect takes a colour index here, not an RGB value. The sixteen current entries are
    // read, entry 1 is replaced by the selected colour, the table is loaded back and the rectangle
    // is filled with index 1.
    LONG table[16] = {};
    GpiQueryLogColorTable(ub->hps, 0, 0, 16, table);
    table[1] = static_cast<LONG>(roleColor(page, item));
    GpiCreateLogColorTable(ub->hps, 0, LCOLF_CONSECRGB, 0, 16, table);
    WinFillRect(ub->hps, &rect, 1);
}

void enableOverlap(HWND page, bool enable) { enableControlRange(page, g::OverlapText, g::RightText, enable); }

void initPage(HWND page) {
    for (USHORT spin = g::Blue; spin <= g::Red; ++spin)
        WinSendDlgItemMsg(page, spin, SPBM_SETLIMITS, MPFROMLONG(255), MPFROMLONG(0));
    for (int role = 0; role < 6; ++role) {
        const MRESULT at = WinSendDlgItemMsg(page, g::ColorList, LM_INSERTITEM, MPFROMSHORT(static_cast<USHORT>(LIT_END)), MPFROMP(kRoleTexts[role]));
        // The handle goes to the index the insertion returned. It is set before any item is
        // selected, because showSelectedColor takes the colour from the handle.
        WinSendDlgItemMsg(page, g::ColorList, LM_SETITEMHANDLE, MPFROMSHORT(SHORT1FROMMR(at)),
                          MPFROMLONG(userColor(role)->get() & 0xFFFFFF));
    }
    WinSendDlgItemMsg(page, g::ColorList, LM_SELECTITEM, MPFROMSHORT(0), MPFROMLONG(TRUE));
    // The selection's notification fills the spin buttons too; doing it here as well costs
    // nothing, since the spin buttons then already show the same colour.
    showSelectedColor(page);

    checkFrom(page, g::Float, Settings.iFloat);
    checkFrom(page, g::Attach, Settings.iAttach);
    checkFrom(page, g::Lock, Settings.iLock);
    checkFrom(page, g::DrawBorder, Settings.iDrawBorder);
    checkFrom(page, g::CompactUnits, Settings.iCompactUnits);
    // The upper limit is the first parameter and the lower one the second; the limits are set
    // before the value they apply to.
    WinSendDlgItemMsg(page, g::TextSize, SPBM_SETLIMITS, MPFROMLONG(kLargestPoints), MPFROMLONG(kSmallestPoints));
    WinSendDlgItemMsg(page, g::TextSize, SPBM_SETCURRENTVALUE, MPFROMLONG(fontPoints(Settings.cFont1.str().c_str())), 0);

    WinSendDlgItemMsg(page, g::LeftButtons, SPBM_SETARRAY, MPFROMP(kLeftTexts), MPFROMLONG(5));
    WinSendDlgItemMsg(page, g::RightButtons, SPBM_SETARRAY, MPFROMP(kRightTexts), MPFROMLONG(2));
    LONG left = Settings.iBtLeft, right = Settings.iBtRight;
    // With a text array the current value is an index into it. A stored number outside the array
    // falls back to a valid index, so 7 on the left shows item 3, "3 items", while 4 is kept.
    WinSendDlgItemMsg(page, g::LeftButtons, SPBM_SETCURRENTVALUE, MPFROMLONG(left < 0 || left > 4 ? 3 : left), 0);
    WinSendDlgItemMsg(page, g::RightButtons, SPBM_SETCURRENTVALUE, MPFROMLONG(right < 0 || right > 1 ? 1 : right), 0);

    LONG palette = Settings.iCurrPalette;
    // Keeps the button id computed below inside the range of nine palettes, 0 to 8; a stored 9 or
    // -1 checks palette 1.
    if (palette < 0 || palette > 8) palette = 1;
    WinCheckButton(page, g::FirstPalette + palette, 1);

    enableOverlap(page, Settings.iAttach != 0);
}

void control(HWND page, USHORT id, USHORT code, MPARAM mp2) {
    if (id == g::ColorList) {
        if (code == LN_SELECT) showSelectedColor(page);
    } else if (id >= g::Blue && id <= g::Red) {
        if (code == SPBN_CHANGE) changeComponent(page, id);
    } else if (id == g::Sample) {
        if (code == BN_PAINT) paintSample(page, static_cast<const USERBUTTON*>(PVOIDFROMMP(mp2)));
    } else if (id == g::Attach) {
        enableOverlap(page, checkedState(page, g::Attach) != 0);
    } else if (id >= g::FirstPalette && id <= g::UserPalette) {
        // Changing palettes can bring notifications from both the button going off and the one
        // going on. Only a checked button decides, so the one going off cannot undo the state: the
        // colour controls are enabled for the user palette and disabled for the others.
        if (checkedState(page, id)) enableControlRange(page, g::ColorList, g::ColorGroup, id == g::UserPalette);
    }
}

void apply(HWND page) {
    const LONG items = static_cast<LONG>(SHORT1FROMMR(WinSendDlgItemMsg(page, g::ColorList, LM_QUERYITEMCOUNT, 0, 0)));
    // The bound of six protects userColor's array, and the item count keeps the loop from querying
    // items that were not inserted.
    for (SHORT i = 0; i < items && i < 6; ++i) *userColor(i) = static_cast<int32_t>(roleColor(page, i));
    Settings.iFloat = checkedState(page, g::Float);
    Settings.iAttach = checkedState(page, g::Attach);
    Settings.iLock = checkedState(page, g::Lock);
    Settings.iDrawBorder = checkedState(page, g::DrawBorder);
    Settings.iCompactUnits = checkedState(page, g::CompactUnits);
    LONG points = querySpinValue(page, g::TextSize);
    if (points < kSmallestPoints) points = kSmallestPoints;
    if (points > kLargestPoints) points = kLargestPoints;
    // The size is applied only when it differs from the one in the stored font, so an Apply that
    // leaves it alone does not touch the font setting.
    if (points != fontPoints(Settings.cFont1.str().c_str())) setPaneTextSize(points);
    Settings.iBtLeft = querySpinValue(page, g::LeftButtons);
    Settings.iBtRight = querySpinValue(page, g::RightButtons);
    for (USHORT id = g::FirstPalette; id <= g::UserPalette; ++id) {
        if (checkedState(page, id)) {
            // The reverse of the step in initPage: the button's distance from FirstPalette is the
            // palette number. This comes after the user colours are stored, so the palette is
            // selected with the new values already in the settings.
            selectPalette(id - g::FirstPalette);
            break;
        }
    }
}

}  // namespace

MRESULT generalPageProc(HWND page, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        initPage(page);
        return 0;
    case WM_CONTROL:
        control(page, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp2);
        return 0;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == IDC_APPLY) apply(page);
        return 0;
    default:
        return pageDefault(page, msg, mp1, mp2);
    }
}
