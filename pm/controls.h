// Standard controls: buttons (owner-drawn user buttons for now) and static windows.
#pragma once

#include "pm/types.h"

// Button styles.
inline constexpr ULONG BS_PUSHBUTTON = 0;
inline constexpr ULONG BS_CHECKBOX = 1;
inline constexpr ULONG BS_AUTOCHECKBOX = 2;
inline constexpr ULONG BS_RADIOBUTTON = 3;
inline constexpr ULONG BS_AUTORADIOBUTTON = 4;
inline constexpr ULONG BS_3STATE = 5;
inline constexpr ULONG BS_AUTO3STATE = 6;
inline constexpr ULONG BS_USERBUTTON = 7;
inline constexpr ULONG BS_PRIMARYSTYLES = 0x000F;
inline constexpr ULONG BS_NOPOINTERFOCUS = 0x0800;
inline constexpr ULONG BS_NOBORDER = 0x1000;
inline constexpr ULONG BS_DEFAULT = 0x0400;

// Button notification codes (high word of WM_CONTROL's mp1).
inline constexpr USHORT BN_CLICKED = 1;
inline constexpr USHORT BN_DBLCLICKED = 2;
inline constexpr USHORT BN_PAINT = 3;

// Handed to the owner of a user button with BN_PAINT.
struct USERBUTTON {
    HWND hwnd = 0;
    HPS hps = 0;
    ULONG fsState = 0;
    ULONG fsStateOld = 0;
};
