// Menus: templates registered from resource tables, loaded into menu windows and popped up.
#pragma once

#include <cstddef>

#include "pm/types.h"

inline constexpr const char* WC_MENU = "#4";

// Menu item styles.
inline constexpr USHORT MIS_TEXT = 0x0001;
inline constexpr USHORT MIS_SUBMENU = 0x0010;
inline constexpr USHORT MIS_SEPARATOR = 0x0004;

// Popup options.
inline constexpr ULONG PU_POSITIONONITEM = 0x0001;
inline constexpr ULONG PU_HCONSTRAIN = 0x0002;
inline constexpr ULONG PU_VCONSTRAIN = 0x0004;
inline constexpr ULONG PU_NONE = 0x0000;
inline constexpr ULONG PU_MOUSEBUTTON1DOWN = 0x0008;
inline constexpr ULONG PU_MOUSEBUTTON2DOWN = 0x0010;
inline constexpr ULONG PU_MOUSEBUTTON3DOWN = 0x0018;
inline constexpr ULONG PU_SELECTITEM = 0x0020;
inline constexpr ULONG PU_MOUSEBUTTON1 = 0x0040;
inline constexpr ULONG PU_MOUSEBUTTON2 = 0x0080;
inline constexpr ULONG PU_MOUSEBUTTON3 = 0x0100;
inline constexpr ULONG PU_KEYBOARD = 0x0200;

// Source of a WM_COMMAND (low word of mp2).
inline constexpr USHORT CMDSRC_PUSHBUTTON = 1;
inline constexpr USHORT CMDSRC_MENU = 2;

// One item of a menu template; a submenu item points to its own items.
struct MENUITEMDEF {
    const char* text;
    USHORT id;
    USHORT style;
    const MENUITEMDEF* submenu;
    size_t submenuCount;
};

// Makes a menu template known under a resource id.
void registerMenuTemplate(ULONG id, const MENUITEMDEF* items, size_t count);

HWND WinLoadMenu(HWND owner, HMODULE module, ULONG id);
// Shows the menu at the point (desktop coordinates when parent is HWND_DESKTOP); the chosen item
// reaches the owner as WM_COMMAND.
BOOL WinPopupMenu(HWND parent, HWND owner, HWND menu, LONG x, LONG y, LONG idItem, ULONG options);
