/*
 * Paints the bar between the two children of a split container and lets the user drag it. The bar
 * keeps no state: for each message it looks up the SplitState of its parent, which says how the
 * bar runs and whether it may move. A finished drag is stored there as a percentage, and
 * WM_UPDATEFRAME then makes the container lay out its children and the bar again.
 */
#include "ui/splitter_bar.h"

#include "core/settings.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "ui/window_tree.h"

namespace {

// The result is null when the parent has no SplitState; the container handle is set in either
// case.
SplitState* containerState(HWND bar, HWND* container) {
    *container = WinQueryWindow(bar, QW_PARENT);
    return splitState(*container);
}

// Line colours, line 0 first: [vertical?][3D look?][line].
constexpr LONG kBarColors[2][2][3] = {
    {{CLR_WHITE, CLR_PALEGRAY, CLR_BLACK}, {CLR_BLACK, CLR_PALEGRAY, CLR_WHITE}},  // horizontal: flat, 3D
    {{CLR_BLACK, CLR_PALEGRAY, CLR_WHITE}, {CLR_WHITE, CLR_PALEGRAY, CLR_BLACK}},  // vertical: flat, 3D
};

MRESULT paintBar(HWND hwnd, const SplitState* s) {
    RECTL r;
    HPS hps = WinBeginPaint(hwnd, 0, &r);
    // Bit 0x01 means that the children lie side by side, so the line between them is vertical.
    bool vertical = s->flags & 0x01;
    bool raised = Settings.iDrawBorder != 0;
    for (LONG i = 0; i < 3; ++i) {
        POINTL from, to;
        if (vertical) {
            from = POINTL{r.xLeft + i, r.yTop};
            to = POINTL{r.xLeft + i, r.yBottom};
        } else {
            from = POINTL{r.xLeft, r.yBottom + i};
            to = POINTL{r.xRight, r.yBottom + i};
        }
        GpiSetColor(hps, kBarColors[vertical][raised][i]);
        GpiMove(hps, &from);
        GpiLine(hps, &to);
    }
    WinEndPaint(hps);
    return 0;
}

MRESULT dragBar(HWND hwnd, HWND container, SplitState* s) {
    TRACKINFO ti{};
    ti.cxBorder = ti.cyBorder = 2;
    ti.cxGrid = ti.cyGrid = 1;
    ti.cxKeyboard = ti.cyKeyboard = 8;
    POINTL bounds[2] = {{s->clientLeft, s->clientBottom}, {s->clientRight, s->clientTop}};
    // The tracking below runs on the desktop, so both the boundary and the bar's own rectangle are
    // converted to desktop coordinates. The boundary is the area that formatFrame recorded before
    // it divided it.
    WinMapWindowPoints(container, HWND_DESKTOP, bounds, 2);
    ti.rclBoundary = RECTL{bounds[0].x, bounds[0].y, bounds[1].x, bounds[1].y};
    RECTL own;
    WinQueryWindowRect(hwnd, &own);
    POINTL corners[2] = {{own.xLeft, own.yBottom}, {own.xRight, own.yTop}};
    WinMapWindowPoints(hwnd, HWND_DESKTOP, corners, 2);
    ti.rclTrack = RECTL{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    // With smallest and largest size both equal to the bar's own, the tracked rectangle can be
    // moved but not resized.
    ti.ptlMinTrackSize = ti.ptlMaxTrackSize = POINTL{own.xRight - own.xLeft, own.yTop - own.yBottom};
    ti.fs = TF_MOVE | TF_ALLINBOUNDARY;
    // A cancelled drag leaves the split as it was.
    if (!WinTrackRect(HWND_DESKTOP, 0, &ti)) return 0;
    LONG d, length;
    if (s->flags & 0x01) {
        d = ti.rclTrack.xLeft - ti.rclBoundary.xLeft;
        length = ti.rclBoundary.xRight - ti.rclBoundary.xLeft;
    } else {
        d = ti.rclTrack.yBottom - ti.rclBoundary.yBottom;
        length = ti.rclBoundary.yTop - ti.rclBoundary.yBottom;
    }
    // Guards the division below against an empty container.
    if (length <= 0) return 0;
    // The position of the bar's left or bottom edge as a share of the container: 100 pixels into
    // 400 give 25. TF_ALLINBOUNDARY keeps d from going negative, which the unsigned cast relies
    // on. The limits of 2 and 98 are those of splitSetPercent and leave each child a strip.
    ULONG percent = static_cast<ULONG>(100 * d) / static_cast<ULONG>(length);
    if (percent > 98) percent = 98;
    if (percent < 2) percent = 2;
    s->percent = static_cast<LONG>(percent);
    WinSendMsg(container, WM_UPDATEFRAME, 0, 0);
    return 0;
}

}  // namespace

MRESULT splitterBarProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    HWND container;
    SplitState* s = containerState(hwnd, &container);
    // A container under construction or already destroyed has no SplitState, and its bar can still
    // get messages then.
    if (!s) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_PAINT: return paintBar(hwnd, s);
    case WM_MOUSEMOVE:
        // A fixed split shows no sizing pointer, just as it refuses the drag below.
        if (s->flags & SPS_FIXED) return WinDefWindowProc(hwnd, msg, mp1, mp2);
        WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, (s->flags & 0x01) ? SPTR_SIZEWE : SPTR_SIZENS, FALSE));
        return 0;
    case WM_BUTTON1DOWN:
        if (s->flags & SPS_FIXED) return WinDefWindowProc(hwnd, msg, mp1, mp2);
        return dragBar(hwnd, container, s);
    default: return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

// CS_SIZEREDRAW repaints the whole bar when its size changes, as its lines run the full length.
BOOL registerSplitterBar(HAB hab) { return WinRegisterClass(hab, SPLITTER_BAR_CLASS, splitterBarProc, CS_SIZEREDRAW, 4); }
