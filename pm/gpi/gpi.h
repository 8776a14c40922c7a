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

// ---- device contexts and presentation spaces ---------------------------------------------------
inline constexpr LONG OD_MEMORY = 8;
inline constexpr LONG DEV_ERROR = 0;
inline constexpr LONG DEV_OK = 1;

// Device open data; a memory device needs none of it.
struct DEVOPENSTRUC {
    PCSZ pszLogAddress = nullptr;
    PCSZ pszDriverName = nullptr;
    PVOID pdriv = nullptr;
    PCSZ pszDataType = nullptr;
};

// PS options: page units, storage type, association.
inline constexpr ULONG PU_ARBITRARY = 0x0004;
inline constexpr ULONG PU_PELS = 0x0008;
inline constexpr ULONG PU_UNITMASK = 0x00FC;
inline constexpr ULONG GPIF_DEFAULT = 0x0000;
inline constexpr ULONG GPIT_NORMAL = 0x0000;
inline constexpr ULONG GPIT_MICRO = 0x1000;
inline constexpr ULONG GPIA_NOASSOC = 0x0000;
inline constexpr ULONG GPIA_ASSOC = 0x4000;

// A memory device context (OD_MEMORY); 0 on failure.
HDC DevOpenDC(HAB hab, LONG type, PCSZ token, LONG count, const DEVOPENSTRUC* data, HDC compatible);
// DEV_OK, or DEV_ERROR for a stale handle or the screen's device.
LONG DevCloseDC(HDC hdc);
HPS GpiCreatePS(HAB hab, HDC hdc, const SIZEL* page, ULONG options);
BOOL GpiDestroyPS(HPS hps);
// The device a PS draws on. Window PSs answer with the screen's device context.
HDC GpiQueryDevice(HPS hps);
// The PS's options; fills page with its page size.
ULONG GpiQueryPS(HPS hps, SIZEL* page);

// Device capabilities, queried as consecutive LONGs from index start.
inline constexpr LONG CAPS_FAMILY = 0;
inline constexpr LONG CAPS_WIDTH = 1;
inline constexpr LONG CAPS_HEIGHT = 2;
inline constexpr LONG CAPS_HORIZONTAL_RESOLUTION = 3;  // pels per metre
inline constexpr LONG CAPS_VERTICAL_RESOLUTION = 4;
inline constexpr LONG CAPS_HORIZONTAL_FONT_RES = 5;    // pels per inch
inline constexpr LONG CAPS_VERTICAL_FONT_RES = 6;
inline constexpr LONG CAPS_COLORS = 7;
inline constexpr LONG CAPS_COLOR_PLANES = 8;
inline constexpr LONG CAPS_COLOR_BITCOUNT = 9;
inline constexpr LONG CAPS_COUNT = 10;
BOOL DevQueryCaps(HDC hdc, LONG start, LONG count, LONG* values);

// ---- bitmaps ---------------------------------------------------------------------------------------
// The short header (12 bytes) and the long one; a bitmap is always 32-bit RGB inside.
struct BITMAPINFOHEADER {
    ULONG cbFix = 12;
    USHORT cx = 0;
    USHORT cy = 0;
    USHORT cPlanes = 0;
    USHORT cBitCount = 0;
};
struct BITMAPINFOHEADER2 {
    ULONG cbFix = 16;
    ULONG cx = 0;
    ULONG cy = 0;
    USHORT cPlanes = 0;
    USHORT cBitCount = 0;
};
static_assert(sizeof(BITMAPINFOHEADER) == 12);

inline constexpr HBITMAP HBM_ERROR = static_cast<HBITMAP>(-1);
// Only uninitialised bitmaps are made; their pixels start black.
HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER* header, ULONG options, const BYTE* data,
                        const void* info);
HBITMAP GpiCreateBitmap(HPS hps, const BITMAPINFOHEADER2* header, ULONG options, const BYTE* data,
                        const void* info);
// Selects a bitmap into a memory PS (0 deselects); returns the one selected before, or HBM_ERROR.
HBITMAP GpiSetBitmap(HPS hps, HBITMAP hbm);
// Refused while the bitmap is selected into a PS.
BOOL GpiDeleteBitmap(HBITMAP hbm);

// ---- blits -----------------------------------------------------------------------------------------
inline constexpr LONG ROP_SRCCOPY = 0x00CC;
inline constexpr ULONG BBO_OR = 0;
inline constexpr ULONG BBO_AND = 1;
inline constexpr ULONG BBO_IGNORE = 2;
// Three points: target lower left, target upper right (excluded), source lower left; all in the
// coordinates of their own PS. Only ROP_SRCCOPY; sizes are not stretched.
LONG GpiBitBlt(HPS target, HPS source, LONG count, const POINTL* points, LONG rop, ULONG options);

// ---- logical colour tables ---------------------------------------------------------------------
inline constexpr ULONG LCOL_RESET = 0x0001;
inline constexpr LONG LCOLF_DEFAULT = 0;
inline constexpr LONG LCOLF_INDRGB = 1;
inline constexpr LONG LCOLF_CONSECRGB = 2;
inline constexpr LONG LCOLF_RGB = 3;
inline constexpr LONG QLCT_ERROR = -1;
inline constexpr LONG QLCT_RGB = -2;
// Fills values with entries start .. start + count - 1 as 0xRRGGBB; returns how many were
// filled, QLCT_RGB when the PS is in RGB mode, QLCT_ERROR on a bad request.
LONG GpiQueryLogColorTable(HPS hps, ULONG options, LONG start, LONG count, LONG* values);
BOOL GpiCreateLogColorTable(HPS hps, ULONG options, LONG format, LONG start, LONG count,
                            const LONG* data);

// ---- fonts and text ----------------------------------------------------------------------------
inline constexpr int FACESIZE = 32;
using FIXED = LONG;  // 16.16
inline constexpr FIXED MAKEFIXED(LONG intPart, USHORT fraction) {
    return static_cast<FIXED>((static_cast<uint32_t>(intPart) << 16) | fraction);
}
inline constexpr LONG FIXEDINT(FIXED f) { return f >> 16; }

struct SIZEF {
    FIXED cx = 0;
    FIXED cy = 0;
};

// Font attributes asking for a logical font. With lMatch naming a font from a metrics record,
// exactly that font is taken; otherwise the face name and size choose one.
struct FATTRS {
    USHORT usRecordLength = 0;
    USHORT fsSelection = 0;
    LONG lMatch = 0;
    CHAR szFacename[FACESIZE] = {};
    USHORT idRegistry = 0;
    USHORT usCodePage = 0;
    LONG lMaxBaselineExt = 0;
    LONG lAveCharWidth = 0;
    USHORT fsType = 0;
    USHORT fsFontUse = 0;
};
static_assert(sizeof(FATTRS) == 56);
inline constexpr USHORT FATTR_SEL_ITALIC = 0x0001;
inline constexpr USHORT FATTR_SEL_BOLD = 0x0020;

// Metrics of a font, in pels.
struct FONTMETRICS {
    CHAR szFamilyname[FACESIZE] = {};
    CHAR szFacename[FACESIZE] = {};
    USHORT idRegistry = 0;
    USHORT usCodePage = 0;
    LONG lEmHeight = 0;
    LONG lXHeight = 0;
    LONG lMaxAscender = 0;
    LONG lMaxDescender = 0;
    LONG lLowerCaseAscent = 0;
    LONG lLowerCaseDescent = 0;
    LONG lInternalLeading = 0;
    LONG lExternalLeading = 0;
    LONG lAveCharWidth = 0;
    LONG lMaxCharInc = 0;
    LONG lEmInc = 0;
    LONG lMaxBaselineExt = 0;
    SHORT sNominalPointSize = 0;  // decipoints
    SHORT sXDeviceRes = 0;        // pels per inch
    SHORT sYDeviceRes = 0;
    USHORT fsType = 0;
    USHORT fsDefn = 0;
    USHORT fsSelection = 0;
    LONG lMatch = 0;
};
inline constexpr USHORT FM_DEFN_OUTLINE = 0x0001;

inline constexpr LONG LCID_DEFAULT = 0;
inline constexpr LONG FONT_DEFAULT = 1;
inline constexpr LONG FONT_MATCH = 2;

BOOL GpiQueryFontMetrics(HPS hps, LONG cbMetrics, FONTMETRICS* metrics);
// name may be null. Returns FONT_MATCH, FONT_DEFAULT (a near face was taken) or GPI_ERROR.
LONG GpiCreateLogFont(HPS hps, const char* name, LONG lcid, const FATTRS* attrs);
BOOL GpiSetCharSet(HPS hps, LONG lcid);
// Sets the size of outline fonts chosen by face name; a font chosen by match number keeps its size.
BOOL GpiSetCharBox(HPS hps, const SIZEF* box);

inline constexpr LONG TXTBOX_TOPLEFT = 0;
inline constexpr LONG TXTBOX_BOTTOMLEFT = 1;
inline constexpr LONG TXTBOX_TOPRIGHT = 2;
inline constexpr LONG TXTBOX_BOTTOMRIGHT = 3;
inline constexpr LONG TXTBOX_CONCAT = 4;
inline constexpr LONG TXTBOX_COUNT = 5;
// Corners of the box of count characters drawn with their baseline start at (0, 0).
BOOL GpiQueryTextBox(HPS hps, LONG count, PCSZ text, LONG points, POINTL* box);

// Text flags; the alignment bits also serve as the alignment styles of static texts.
inline constexpr ULONG DT_LEFT = 0x0000;
inline constexpr ULONG DT_QUERYEXTENT = 0x0002;
inline constexpr ULONG DT_TEXTATTRS = 0x0040;
inline constexpr ULONG DT_CENTER = 0x0100;
inline constexpr ULONG DT_RIGHT = 0x0200;
inline constexpr ULONG DT_TOP = 0x0000;
inline constexpr ULONG DT_VCENTER = 0x0400;
inline constexpr ULONG DT_BOTTOM = 0x0800;
inline constexpr ULONG DT_MNEMONIC = 0x2000;
inline constexpr ULONG DT_WORDBREAK = 0x4000;
inline constexpr ULONG DT_ERASERECT = 0x8000;
// Draws one line of text (count -1: up to the NUL) in rect, clipped to it, anti-aliased over
// what is there. With DT_QUERYEXTENT nothing is drawn and rect becomes the text's box.
// DT_TEXTATTRS takes the PS's colour instead of fore. Returns the characters drawn.
LONG WinDrawText(HPS hps, LONG count, PCSZ text, RECTL* rect, LONG fore, LONG back, ULONG flags);
