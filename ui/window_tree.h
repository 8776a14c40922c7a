// The monitor's window: a tree of split containers and meter panes built from a table.
#pragma once

#include "pm/types.h"

// Container flags.
inline constexpr ULONG SPS_SIDEBYSIDE = 0x01;
inline constexpr ULONG SPS_STACKED = 0x02;
inline constexpr ULONG SPS_BAR = 0x04;
inline constexpr ULONG SPS_FIXED = 0x08;
inline constexpr ULONG SPS_FIXEDFIRST = 0x10;
inline constexpr ULONG SPS_FIXEDSECOND = 0x20;
inline constexpr ULONG SPS_HIDEFIRST = 0x40;
inline constexpr ULONG SPS_HIDESECOND = 0x80;

// Node kinds in flag bits 0-1 and the initial split in bits 8-11.
inline constexpr ULONG WD_PLAIN = 0;
inline constexpr ULONG WD_NONE = 3;
inline constexpr ULONG WD_SPLIT(ULONG tenths) { return (tenths & 0xF) << 8; }

// Private lookup messages answered by every split container.
inline constexpr ULONG SPM_FINDWINDOW = 8192;
inline constexpr ULONG SPM_FINDCONTAINER = 8194;

struct WindowDef {
    ULONG flags;
    const char* cls;
    const char* text;
    ULONG style;
    ULONG id;
    const WindowDef* first;
    const WindowDef* second;
    PFNWP procedure;
    PFNWP clientProcedure;
    LONG fixedSize;
};

struct SplitState {
    PFNWP previousFrameProc;
    LONG clientLeft, clientBottom, clientRight, clientTop;
    ULONG flags;
    LONG percent;
    LONG fixedSize;
    HWND client;
    HWND firstChild;
    HWND secondChild;
};

struct SubclassRecord {
    PFNWP replaced;
};

// The root of this program's window-definition table (MainFrame).
extern const WindowDef mainFrameDef;

HWND createWindowTree(const WindowDef* node, HWND parent, HWND owner);
MRESULT splitFrameProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The SplitState of a container, or null for any other window.
SplitState* splitState(HWND container);
HWND findWindow(HWND container, ULONG id);
HWND findContainer(HWND container, ULONG id);
LONG splitGetPercent(HWND container);
LONG splitSetPercent(HWND container, LONG percent);
ULONG splitGetOrientation(HWND container);
void splitSetOrientation(HWND container, ULONG value);
void splitShowChild(HWND top, ULONG id, BOOL show);

// The saved procedure of a window subclassed through a SubclassRecord (window word 0), called
// with the message; WinDefWindowProc when there is none. After WM_DESTROY the record is freed.
// A container's SplitState is freed likewise when it is destroyed.
MRESULT callReplacedProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
