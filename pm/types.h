// Basic types of the platform layer: handles, message parameters, geometry records.
#pragma once

#include <cstdint>

using ULONG = uint32_t;
using LONG = int32_t;
using USHORT = uint16_t;
using SHORT = int16_t;
using UCHAR = uint8_t;
using BYTE = uint8_t;
using CHAR = char;
using BOOL = int32_t;
using APIRET = ULONG;
using PSZ = char*;
using PCSZ = const char*;
using PVOID = void*;

// BOOL is a 32-bit integer, so a masked flag can be non-zero without equalling TRUE; test a BOOL
// against FALSE, not TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;
inline constexpr APIRET NO_ERROR = 0;

// Handles are opaque numbers. Window handles carry a slot and a generation so a stale handle
// is recognised and refused.
using LHANDLE = uintptr_t;
using HWND = LHANDLE;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HPS = LHANDLE;
using HDC = LHANDLE;
using HBITMAP = LHANDLE;
using HPOINTER = LHANDLE;
using HMTX = LHANDLE;
using HEV = LHANDLE;
using HINI = LHANDLE;
using HAPP = LHANDLE;
using HSWITCH = LHANDLE;
using HMODULE = LHANDLE;
using TID = ULONG;
using PID = ULONG;

inline constexpr HWND NULLHANDLE = 0;
// These reserved values share the number space of real window handles, so no created window may be
// given 1 to 4.
inline constexpr HWND HWND_DESKTOP = 1;
inline constexpr HWND HWND_OBJECT = 2;
inline constexpr HWND HWND_TOP = 3;
inline constexpr HWND HWND_BOTTOM = 4;

// Message parameters and results are pointer-sized integers.
using MPARAM = intptr_t;
using MRESULT = intptr_t;
using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);

inline constexpr MPARAM MPVOID = 0;
inline MPARAM MPFROMLONG(long v) { return static_cast<MPARAM>(v); }
// Carries the address alone and drops const: the object must still exist when the receiver reads
// it, which matters for posted messages.
inline MPARAM MPFROMP(const void* p) { return reinterpret_cast<MPARAM>(p); }
inline MPARAM MPFROMHWND(HWND h) { return static_cast<MPARAM>(h); }
inline MPARAM MPFROMSHORT(USHORT s) { return static_cast<MPARAM>(s); }
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
    // Widening before the shift keeps a high half of 0x8000 or more out of a signed int's sign
    // bit. Low 2 and high 1 give 0x00010002.
    return static_cast<MPARAM>(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
inline USHORT SHORT1FROMMP(MPARAM mp) { return static_cast<USHORT>(static_cast<uintptr_t>(mp) & 0xFFFF); }
// The halves come back unsigned: a coordinate of -3 packed as 0xFFFD reads as 65533 until it is
// cast to SHORT.
inline USHORT SHORT2FROMMP(MPARAM mp) { return static_cast<USHORT>((static_cast<uintptr_t>(mp) >> 16) & 0xFFFF); }
// Keeps the low 32 bits only, so a 64-bit pointer needs PVOIDFROMMP instead. MPFROMLONG(-1) comes
// back as 0xFFFFFFFF, which is -1 again as a LONG.
inline ULONG LONGFROMMP(MPARAM mp) { return static_cast<ULONG>(static_cast<uintptr_t>(mp)); }
inline void* PVOIDFROMMP(MPARAM mp) { return reinterpret_cast<void*>(mp); }
inline HWND HWNDFROMMP(MPARAM mp) { return static_cast<HWND>(mp); }
inline MRESULT MRFROMLONG(long v) { return static_cast<MRESULT>(v); }
inline MRESULT MRFROMP(const void* p) { return reinterpret_cast<MRESULT>(p); }
inline ULONG LONGFROMMR(MRESULT mr) { return static_cast<ULONG>(static_cast<uintptr_t>(mr)); }
inline USHORT SHORT1FROMMR(MRESULT mr) { return static_cast<USHORT>(static_cast<uintptr_t>(mr) & 0xFFFF); }
inline void* PVOIDFROMMR(MRESULT mr) { return reinterpret_cast<void*>(mr); }

struct POINTL {
    LONG x = 0;
    LONG y = 0;
};

// Rectangles exclude their right column and top row.
struct RECTL {
    LONG xLeft = 0;
    LONG yBottom = 0;
    // Being exclusive, it makes the width xRight - xLeft: 10 to 30 covers the 20 columns 10 to 29.
    LONG xRight = 0;
    LONG yTop = 0;
};

struct SIZEL {
    LONG cx = 0;
    LONG cy = 0;
};

// Window position record, fields in the order the frame layout messages use.
struct SWP {
    ULONG fl = 0;
    // Height precedes width and y precedes x, so a positional initialiser must list them in that
    // order.
    LONG cy = 0;
    LONG cx = 0;
    LONG y = 0;
    LONG x = 0;
    HWND hwndInsertBehind = 0;
    HWND hwnd = 0;
    ULONG ulReserved1 = 0;
    ULONG ulReserved2 = 0;
};

struct QMSG {
    HWND hwnd = 0;
    ULONG msg = 0;
    MPARAM mp1 = 0;
    MPARAM mp2 = 0;
    ULONG time = 0;
    POINTL ptl;
    ULONG reserved = 0;
};

struct TRACKINFO {
    LONG cxBorder = 0;
    LONG cyBorder = 0;
    LONG cxGrid = 0;
    LONG cyGrid = 0;
    LONG cxKeyboard = 0;
    LONG cyKeyboard = 0;
    RECTL rclTrack;
    RECTL rclBoundary;
    POINTL ptlMinTrackSize;
    POINTL ptlMaxTrackSize;
    // TF_MOVE is all four edge bits together (0x000F), so a move is recognised by comparing the
    // masked value with TF_MOVE; a single edge also leaves it non-zero.
    ULONG fs = 0;
};
