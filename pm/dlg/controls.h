// Standard controls: buttons, static texts and group boxes, entry fields, list boxes and combo
// boxes, spin buttons and the notebook. Each control is a window of its class; its owner gets
// WM_CONTROL with (id, notification code) in mp1 and the control's handle in mp2.
#pragma once

#include "pm/types.h"

// ---- control classes -------------------------------------------------------------------------
// WC_FRAME "#1", WC_BUTTON "#3" and WC_STATIC "#5" are declared in pm/win/win.h.
inline constexpr const char* WC_COMBOBOX = "#2";
inline constexpr const char* WC_ENTRYFIELD = "#6";
inline constexpr const char* WC_LISTBOX = "#7";
inline constexpr const char* WC_SPINBUTTON = "#32";
inline constexpr const char* WC_NOTEBOOK = "#40";

// ---- buttons ---------------------------------------------------------------------------------
inline constexpr ULONG BS_PUSHBUTTON = 0;
inline constexpr ULONG BS_CHECKBOX = 1;
inline constexpr ULONG BS_AUTOCHECKBOX = 2;
inline constexpr ULONG BS_RADIOBUTTON = 3;
inline constexpr ULONG BS_AUTORADIOBUTTON = 4;
inline constexpr ULONG BS_3STATE = 5;
inline constexpr ULONG BS_AUTO3STATE = 6;
inline constexpr ULONG BS_USERBUTTON = 7;
inline constexpr ULONG BS_PRIMARYSTYLES = 0x000F;
inline constexpr ULONG BS_HELP = 0x0100;
inline constexpr ULONG BS_DEFAULT = 0x0400;
inline constexpr ULONG BS_NOPOINTERFOCUS = 0x0800;
inline constexpr ULONG BS_NOBORDER = 0x1000;

// Button messages.
inline constexpr ULONG BM_CLICK = 0x0120;          // mp1: TRUE for up-only
inline constexpr ULONG BM_QUERYCHECKINDEX = 0x0121;
inline constexpr ULONG BM_QUERYHILITE = 0x0122;
inline constexpr ULONG BM_SETHILITE = 0x0123;
inline constexpr ULONG BM_QUERYCHECK = 0x0124;     // returns 0 unchecked, 1 checked, 2 indeterminate
inline constexpr ULONG BM_SETCHECK = 0x0125;       // mp1: new state; returns the old one
inline constexpr ULONG BM_SETDEFAULT = 0x0126;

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

// ---- static texts and group boxes --------------------------------------------------------------
inline constexpr ULONG SS_TEXT = 0x0001;
inline constexpr ULONG SS_GROUPBOX = 0x0002;
// Static texts take the DT_ alignment flags of pm/gpi/gpi.h in their style.

// ---- entry fields ------------------------------------------------------------------------------
inline constexpr ULONG ES_LEFT = 0x0000;
inline constexpr ULONG ES_CENTER = 0x0001;
inline constexpr ULONG ES_RIGHT = 0x0002;
inline constexpr ULONG ES_AUTOSCROLL = 0x0004;
inline constexpr ULONG ES_MARGIN = 0x0008;        // a border around the field
inline constexpr ULONG ES_AUTOTAB = 0x0010;
inline constexpr ULONG ES_READONLY = 0x0020;
inline constexpr ULONG ES_UNREADABLE = 0x0080;    // secret input: never shown, copied or logged
// Ours: the field takes digits only, typed or pasted.
inline constexpr ULONG ES_DIGITSONLY = 0x0200;

inline constexpr ULONG EM_QUERYCHANGED = 0x0140;
inline constexpr ULONG EM_QUERYSEL = 0x0141;
inline constexpr ULONG EM_SETSEL = 0x0142;
inline constexpr ULONG EM_SETTEXTLIMIT = 0x0143;  // mp1: the limit in characters
inline constexpr ULONG EM_QUERYREADONLY = 0x014A;
inline constexpr ULONG EM_SETREADONLY = 0x014B;

inline constexpr USHORT EN_SETFOCUS = 0x0001;
inline constexpr USHORT EN_KILLFOCUS = 0x0002;
inline constexpr USHORT EN_CHANGE = 0x0004;
inline constexpr USHORT EN_OVERFLOW = 0x0010;

// ---- list boxes and combo boxes ----------------------------------------------------------------
inline constexpr ULONG LS_MULTIPLESEL = 0x0001;
inline constexpr ULONG LS_NOADJUSTPOS = 0x0004;
inline constexpr ULONG LS_HORZSCROLL = 0x0008;

inline constexpr ULONG CBS_SIMPLE = 0x0001;
inline constexpr ULONG CBS_DROPDOWN = 0x0002;
inline constexpr ULONG CBS_DROPDOWNLIST = 0x0004;

inline constexpr ULONG LM_QUERYITEMCOUNT = 0x0160;
inline constexpr ULONG LM_INSERTITEM = 0x0161;       // mp1: index or LIT_END/LIT_SORT*; mp2: text; LIT_ERROR when full
inline constexpr ULONG LM_SETTOPINDEX = 0x0162;
inline constexpr ULONG LM_DELETEITEM = 0x0163;       // mp1: index; returns the count left
inline constexpr ULONG LM_SELECTITEM = 0x0164;       // mp1: index or LIT_NONE; mp2: TRUE to select
inline constexpr ULONG LM_QUERYSELECTION = 0x0165;   // mp1: LIT_FIRST; returns index or LIT_NONE
inline constexpr ULONG LM_SETITEMTEXT = 0x0166;      // mp1: index; mp2: text
inline constexpr ULONG LM_QUERYITEMTEXTLENGTH = 0x0167;
inline constexpr ULONG LM_QUERYITEMTEXT = 0x0168;    // mp1: MPFROM2SHORT(index, size); mp2: buffer
inline constexpr ULONG LM_SETITEMHANDLE = 0x0169;    // mp1: index; mp2: handle
inline constexpr ULONG LM_QUERYITEMHANDLE = 0x016A;  // mp1: index
inline constexpr ULONG LM_SEARCHSTRING = 0x016B;
inline constexpr ULONG LM_QUERYTOPINDEX = 0x016C;
inline constexpr ULONG LM_DELETEALL = 0x016E;
// mp1: the LBOXINFO; mp2: an array of ulItemCount texts. Inserts them all at once, from
// lItemIndex on, or each in its sorted place; returns how many went in.
inline constexpr ULONG LM_INSERTMULTITEMS = 0x0181;

struct LBOXINFO {
    LONG lItemIndex;  // an index, LIT_END, LIT_SORTASCENDING or LIT_SORTDESCENDING
    ULONG ulItemCount;
    ULONG reserved;
    ULONG reserved2;
};

// A list holds at most this many items, so that each has a SHORT index; more are refused.
inline constexpr LONG LIST_MAX_ITEMS = 32767;

// Item positions (as SHORT values in mp1).
inline constexpr SHORT LIT_ERROR = -3;
inline constexpr SHORT LIT_MEMERROR = -2;
inline constexpr SHORT LIT_NONE = -1;
inline constexpr SHORT LIT_FIRST = -1;
inline constexpr SHORT LIT_END = -1;
inline constexpr SHORT LIT_SORTASCENDING = -2;
inline constexpr SHORT LIT_SORTDESCENDING = -3;

inline constexpr USHORT LN_SELECT = 1;
inline constexpr USHORT LN_SETFOCUS = 2;
inline constexpr USHORT LN_KILLFOCUS = 3;
inline constexpr USHORT LN_SCROLL = 4;
inline constexpr USHORT LN_ENTER = 5;
inline constexpr USHORT CBN_EFCHANGE = 1;
inline constexpr USHORT CBN_LBSELECT = 4;  // a combo box's list selection changed

// ---- spin buttons ------------------------------------------------------------------------------
inline constexpr ULONG SPBS_ALLCHARACTERS = 0x0000;
inline constexpr ULONG SPBS_NUMERICONLY = 0x0001;
inline constexpr ULONG SPBS_READONLY = 0x0002;
inline constexpr ULONG SPBS_MASTER = 0x0010;
inline constexpr ULONG SPBS_SERVANT = 0x0000;
inline constexpr ULONG SPBS_JUSTDEFAULT = 0x0000;
inline constexpr ULONG SPBS_JUSTLEFT = 0x0008;
inline constexpr ULONG SPBS_JUSTRIGHT = 0x0004;
inline constexpr ULONG SPBS_JUSTCENTER = 0x000C;
inline constexpr ULONG SPBS_NOBORDER = 0x0020;
inline constexpr ULONG SPBS_FASTSPIN = 0x0100;

inline constexpr ULONG SPBM_OVERRIDESETLIMITS = 0x0200;
inline constexpr ULONG SPBM_QUERYLIMITS = 0x0201;
inline constexpr ULONG SPBM_SETTEXTLIMIT = 0x0202;
inline constexpr ULONG SPBM_SPINUP = 0x0203;
inline constexpr ULONG SPBM_SPINDOWN = 0x0204;
inline constexpr ULONG SPBM_QUERYVALUE = 0x0205;     // mp1: LONG* out; mp2: MPFROM2SHORT(0, SPBQ_*)
inline constexpr ULONG SPBM_SETARRAY = 0x0206;       // mp1: const char* const* texts; mp2: count
inline constexpr ULONG SPBM_SETLIMITS = 0x0207;      // mp1: upper; mp2: lower
inline constexpr ULONG SPBM_SETCURRENTVALUE = 0x0209;  // mp1: value (array index for text arrays)

inline constexpr USHORT SPBQ_UPDATEIFVALID = 0;
inline constexpr USHORT SPBQ_ALWAYSUPDATE = 1;
inline constexpr USHORT SPBQ_DONOTUPDATE = 3;

inline constexpr USHORT SPBN_UPARROW = 0x020A;
inline constexpr USHORT SPBN_DOWNARROW = 0x020B;
inline constexpr USHORT SPBN_ENDSPIN = 0x020C;
inline constexpr USHORT SPBN_CHANGE = 0x020D;
inline constexpr USHORT SPBN_SETFOCUS = 0x020E;
inline constexpr USHORT SPBN_KILLFOCUS = 0x020F;

// ---- notebook ----------------------------------------------------------------------------------
inline constexpr ULONG BKS_BACKPAGESBR = 0x00000001;
inline constexpr ULONG BKS_BACKPAGESBL = 0x00000002;
inline constexpr ULONG BKS_BACKPAGESTR = 0x00000004;
inline constexpr ULONG BKS_BACKPAGESTL = 0x00000008;
inline constexpr ULONG BKS_MAJORTABRIGHT = 0x00000000;
inline constexpr ULONG BKS_MAJORTABLEFT = 0x00000010;
inline constexpr ULONG BKS_MAJORTABTOP = 0x00000020;
inline constexpr ULONG BKS_MAJORTABBOTTOM = 0x00000040;
inline constexpr ULONG BKS_SQUARETABS = 0x00000000;
inline constexpr ULONG BKS_ROUNDEDTABS = 0x00000100;
inline constexpr ULONG BKS_POLYGONTABS = 0x00000200;
inline constexpr ULONG BKS_SOLIDBIND = 0x00000000;
inline constexpr ULONG BKS_SPIRALBIND = 0x00000400;
inline constexpr ULONG BKS_STATUSTEXTLEFT = 0x00000000;
inline constexpr ULONG BKS_TABTEXTCENTER = 0x00004000;
inline constexpr ULONG BKS_TABBEDDIALOG = 0x00000800;

inline constexpr ULONG BKM_CALCPAGERECT = 0x0353;
inline constexpr ULONG BKM_DELETEPAGE = 0x0354;
inline constexpr ULONG BKM_INSERTPAGE = 0x0355;     // mp1: page id to insert after (or 0); mp2: MPFROM2SHORT(style, order)
inline constexpr ULONG BKM_INVALIDATETABS = 0x0356;
inline constexpr ULONG BKM_TURNTOPAGE = 0x0357;     // mp1: page id
inline constexpr ULONG BKM_QUERYPAGECOUNT = 0x0358;
inline constexpr ULONG BKM_QUERYPAGEID = 0x0359;    // mp1: page id; mp2: MPFROM2SHORT(BKA_FIRST/NEXT/..., 0)
inline constexpr ULONG BKM_QUERYPAGEDATA = 0x035A;
inline constexpr ULONG BKM_QUERYPAGEWINDOWHWND = 0x035B;  // mp1: page id
inline constexpr ULONG BKM_QUERYTABBITMAP = 0x035C;
inline constexpr ULONG BKM_QUERYTABTEXT = 0x035D;   // mp1: page id; mp2: BOOKTEXT*
inline constexpr ULONG BKM_SETDIMENSIONS = 0x035E;  // mp1: MPFROM2SHORT(cx, cy); mp2: BKA_MAJORTAB...
inline constexpr ULONG BKM_SETPAGEDATA = 0x035F;
inline constexpr ULONG BKM_SETPAGEWINDOWHWND = 0x0360;    // mp1: page id; mp2: page window
inline constexpr ULONG BKM_SETSTATUSLINETEXT = 0x0361;
inline constexpr ULONG BKM_SETTABBITMAP = 0x0362;
inline constexpr ULONG BKM_SETTABTEXT = 0x0363;     // mp1: page id; mp2: text
inline constexpr ULONG BKM_SETNOTEBOOKCOLORS = 0x0364;  // mp1: colour index; mp2: BKA_*COLORINDEX
inline constexpr ULONG BKM_QUERYTOPPAGEID = 0x0367;

// BKM_INSERTPAGE orders and BKM_QUERYPAGEID directions.
inline constexpr USHORT BKA_FIRST = 0x0004;
inline constexpr USHORT BKA_LAST = 0x0002;
inline constexpr USHORT BKA_NEXT = 0x0008;
inline constexpr USHORT BKA_PREV = 0x0010;
inline constexpr USHORT BKA_TOP = 0x0020;
// Page styles.
inline constexpr USHORT BKA_MAJOR = 0x0040;
inline constexpr USHORT BKA_MINOR = 0x0080;
inline constexpr USHORT BKA_AUTOPAGESIZE = 0x0100;
inline constexpr USHORT BKA_STATUSTEXTON = 0x0001;
// BKM_SETDIMENSIONS targets.
inline constexpr USHORT BKA_MAJORTAB = 0x0001;
inline constexpr USHORT BKA_MINORTAB = 0x0002;
inline constexpr USHORT BKA_PAGEBUTTON = 0x0100;
// BKM_SETNOTEBOOKCOLORS targets.
inline constexpr ULONG BKA_BACKGROUNDPAGECOLORINDEX = 0x0001;
inline constexpr ULONG BKA_BACKGROUNDMAJORCOLORINDEX = 0x0003;

// BKM_QUERYTABTEXT's record: the text is copied into the buffer (textLen bytes, NUL included).
struct BOOKTEXT {
    PSZ pString = nullptr;
    ULONG textLen = 0;
};
// Handed with BKN_PAGESELECTED when another page comes to the top.
struct PAGESELECTNOTIFY {
    HWND hwndBook = 0;
    ULONG ulPageIdCur = 0;
    ULONG ulPageIdNew = 0;
};

inline constexpr USHORT BKN_PAGESELECTED = 130;
inline constexpr USHORT BKN_PAGESELECTEDPENDING = 133;

// System colour indexes (negative, as logical colour indexes).
inline constexpr LONG SYSCLR_DIALOGBACKGROUND = -31;
inline constexpr LONG SYSCLR_WINDOW = -15;
