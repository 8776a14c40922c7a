// Graphics services on software surfaces: colours, lines, fills, text, fonts, bitmaps, blits.
// Rectangles exclude their right column and top row; lines include both ends.
#pragma once

#include "pm/types.h"

// Colour indexes of the default colour table.
inline constexpr LONG CLR_FALSE = -5;
inline constexpr LONG CLR_TRUE = -4;
inline constexpr LONG CLR_DEFAULT = -3;
inline constexpr LONG CLR_WHITE = -2;
inline constexpr LONG CLR_BLACK = -1;
inline constexpr LONG CLR_BACKGROUND = 0;
inline constexpr LONG CLR_BLUE = 1;
inline constexpr LONG CLR_RED = 2;
inline constexpr LONG CLR_PINK = 3;
inline constexpr LONG CLR_GREEN = 4;
inline constexpr LONG CLR_CYAN = 5;
inline constexpr LONG CLR_YELLOW = 6;
inline constexpr LONG CLR_NEUTRAL = 7;
inline constexpr LONG CLR_DARKGRAY = 8;
inline constexpr LONG CLR_DARKBLUE = 9;
inline constexpr LONG CLR_DARKRED = 10;
inline constexpr LONG CLR_DARKPINK = 11;
inline constexpr LONG CLR_DARKGREEN = 12;
inline constexpr LONG CLR_DARKCYAN = 13;
inline constexpr LONG CLR_BROWN = 14;
inline constexpr LONG CLR_PALEGRAY = 15;

inline constexpr LONG GPI_ERROR = 0;
inline constexpr LONG GPI_OK = 1;

// 0xRRGGBB of a colour index in the default colour table (CLR_BLACK .. CLR_PALEGRAY).
ULONG defaultColorRGB(LONG index);

BOOL GpiSetColor(HPS hps, LONG color);
LONG GpiQueryColor(HPS hps);
BOOL GpiMove(HPS hps, const POINTL* pt);
LONG GpiLine(HPS hps, const POINTL* pt);
LONG GpiPolyLine(HPS hps, LONG count, const POINTL* pts);
BOOL WinFillRect(HPS hps, const RECTL* rect, LONG color);
