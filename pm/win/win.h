// Window services: anchor blocks, queues, window records, messages, timers, frames, tracking.
// Coordinates have their origin at the bottom left with y growing upwards, on the desktop and in
// every window.
#pragma once

#include <cstddef>

#include "pm/types.h"

// ---- messages --------------------------------------------------------------------------------
inline constexpr ULONG WM_NULL = 0x0000;
inline constexpr ULONG WM_CREATE = 0x0001;
inline constexpr ULONG WM_DESTROY = 0x0002;
inline constexpr ULONG WM_ENABLE = 0x0004;
inline constexpr ULONG WM_SHOW = 0x0005;
inline constexpr ULONG WM_MOVE = 0x0006;
inline constexpr ULONG WM_SIZE = 0x0007;
inline constexpr ULONG WM_ADJUSTWINDOWPOS = 0x0008;
// Sent by WinSetWindowText with the new text in mp1; a window that returns TRUE has taken the
// text itself (controls filter or limit it), otherwise the text is stored as given.
inline constexpr ULONG WM_SETWINDOWPARAMS = 0x000B;
inline constexpr ULONG WM_ACTIVATE = 0x000D;
inline constexpr ULONG WM_SETFOCUS = 0x000F;
inline constexpr ULONG WM_COMMAND = 0x0020;
inline constexpr ULONG WM_SYSCOMMAND = 0x0021;
inline constexpr ULONG WM_HELP = 0x0022;
inline constexpr ULONG WM_PAINT = 0x0023;
inline constexpr ULONG WM_TIMER = 0x0024;
inline constexpr ULONG WM_CLOSE = 0x0029;
inline constexpr ULONG WM_QUIT = 0x002A;
inline constexpr ULONG WM_CONTROL = 0x0030;
inline constexpr ULONG WM_INITDLG = 0x003B;
inline constexpr ULONG WM_CONTROLPOINTER = 0x0038;
inline constexpr ULONG WM_MOUSEMOVE = 0x0070;
inline constexpr ULONG WM_BUTTON1DOWN = 0x0071;
inline constexpr ULONG WM_BUTTON1UP = 0x0072;
inline constexpr ULONG WM_BUTTON1DBLCLK = 0x0073;
inline constexpr ULONG WM_BUTTON2DOWN = 0x0074;
inline constexpr ULONG WM_BUTTON2UP = 0x0075;
inline constexpr ULONG WM_BUTTON2DBLCLK = 0x0076;
inline constexpr ULONG WM_BUTTON3DOWN = 0x0077;
inline constexpr ULONG WM_BUTTON3UP = 0x0078;
inline constexpr ULONG WM_BUTTON3DBLCLK = 0x0079;
inline constexpr ULONG WM_CHAR = 0x007A;
inline constexpr ULONG WM_PRESPARAMCHANGED = 0x0080;
inline constexpr ULONG WM_CONTEXTMENU = 0x0418;
inline constexpr ULONG WM_FORMATFRAME = 0x0041;
inline constexpr ULONG WM_UPDATEFRAME = 0x0042;
inline constexpr ULONG WM_QUERYFRAMECTLCOUNT = 0x0059;
inline constexpr ULONG WM_SETBORDERSIZE = 0x0044;
inline constexpr ULONG WM_TRACKFRAME = 0x0047;
inline constexpr ULONG WM_QUERYTRACKINFO = 0x004B;
inline constexpr ULONG WM_USER = 0x1000;

// ---- window styles ---------------------------------------------------------------------------
inline constexpr ULONG WS_VISIBLE = 0x80000000u;
inline constexpr ULONG WS_DISABLED = 0x40000000u;
inline constexpr ULONG WS_CLIPCHILDREN = 0x20000000u;
inline constexpr ULONG WS_CLIPSIBLINGS = 0x10000000u;
inline constexpr ULONG WS_PARENTCLIP = 0x08000000u;
inline constexpr ULONG WS_SAVEBITS = 0x04000000u;
inline constexpr ULONG WS_SYNCPAINT = 0x02000000u;
inline constexpr ULONG WS_GROUP = 0x00010000u;
inline constexpr ULONG WS_TABSTOP = 0x00020000u;

// ---- class styles ----------------------------------------------------------------------------
inline constexpr ULONG CS_MOVENOTIFY = 0x00000001u;
inline constexpr ULONG CS_SIZEREDRAW = 0x00000004u;
inline constexpr ULONG CS_HITTEST = 0x00000008u;
inline constexpr ULONG CS_SYNCPAINT = 0x02000000u;

// ---- frame creation flags --------------------------------------------------------------------
inline constexpr ULONG FCF_TITLEBAR = 0x00000001u;
inline constexpr ULONG FCF_SYSMENU = 0x00000002u;
inline constexpr ULONG FCF_MENU = 0x00000004u;
inline constexpr ULONG FCF_SIZEBORDER = 0x00000008u;
inline constexpr ULONG FCF_MINBUTTON = 0x00000010u;
inline constexpr ULONG FCF_MAXBUTTON = 0x00000020u;
inline constexpr ULONG FCF_BORDER = 0x00000100u;
inline constexpr ULONG FCF_DLGBORDER = 0x00000200u;
inline constexpr ULONG FCF_ICON = 0x00004000u;
inline constexpr ULONG FCF_NOBYTEALIGN = 0x00001000u;
inline constexpr ULONG FCF_TASKLIST = 0x00000800u;

// Frame control ids.
inline constexpr USHORT FID_SYSMENU = 0x8002;
inline constexpr USHORT FID_TITLEBAR = 0x8003;
inline constexpr USHORT FID_MENU = 0x8005;
inline constexpr USHORT FID_CLIENT = 0x8008;

// ---- window position flags -------------------------------------------------------------------
inline constexpr ULONG SWP_SIZE = 0x0001;
inline constexpr ULONG SWP_MOVE = 0x0002;
inline constexpr ULONG SWP_ZORDER = 0x0004;
inline constexpr ULONG SWP_SHOW = 0x0008;
inline constexpr ULONG SWP_HIDE = 0x0010;
inline constexpr ULONG SWP_NOREDRAW = 0x0020;
inline constexpr ULONG SWP_NOADJUST = 0x0040;
inline constexpr ULONG SWP_ACTIVATE = 0x0080;
inline constexpr ULONG SWP_DEACTIVATE = 0x0100;

// ---- window relations ------------------------------------------------------------------------
inline constexpr LONG QW_NEXT = 0;
inline constexpr LONG QW_PREV = 1;
inline constexpr LONG QW_TOP = 2;
inline constexpr LONG QW_BOTTOM = 3;
inline constexpr LONG QW_OWNER = 4;
inline constexpr LONG QW_PARENT = 5;
inline constexpr LONG QW_FRAMEOWNER = 6;

// ---- window word indexes -----------------------------------------------------------------------
inline constexpr LONG QWL_USER = 0;
inline constexpr LONG QWS_ID = -1;
inline constexpr LONG QWL_STYLE = -2;

// ---- tracking ----------------------------------------------------------------------------------
inline constexpr ULONG TF_LEFT = 0x0001;
inline constexpr ULONG TF_TOP = 0x0002;
inline constexpr ULONG TF_RIGHT = 0x0004;
inline constexpr ULONG TF_BOTTOM = 0x0008;
inline constexpr ULONG TF_MOVE = 0x000F;
inline constexpr ULONG TF_SETPOINTERPOS = 0x0010;
inline constexpr ULONG TF_GRID = 0x0020;
inline constexpr ULONG TF_STANDARD = 0x0040;
inline constexpr ULONG TF_ALLINBOUNDARY = 0x0080;
inline constexpr ULONG TF_VALIDATETRACKRECT = 0x0100;
inline constexpr ULONG TF_PARTINBOUNDARY = 0x0200;

// ---- system pointers -----------------------------------------------------------------------------
inline constexpr LONG SPTR_ARROW = 1;
inline constexpr LONG SPTR_TEXT = 2;
inline constexpr LONG SPTR_WAIT = 3;
inline constexpr LONG SPTR_SIZE = 4;
inline constexpr LONG SPTR_MOVE = 5;
inline constexpr LONG SPTR_SIZENWSE = 6;
inline constexpr LONG SPTR_SIZENESW = 7;
inline constexpr LONG SPTR_SIZEWE = 8;
inline constexpr LONG SPTR_SIZENS = 9;

// ---- keyboard ----------------------------------------------------------------------------------
inline constexpr USHORT KC_CHAR = 0x0001;
inline constexpr USHORT KC_VIRTUALKEY = 0x0002;
inline constexpr USHORT KC_SHIFT = 0x0008;
inline constexpr USHORT KC_CTRL = 0x0010;
inline constexpr USHORT KC_ALT = 0x0020;
inline constexpr USHORT KC_KEYUP = 0x0040;
inline constexpr USHORT VK_BACKSPACE = 0x05;
inline constexpr USHORT VK_BACKTAB = 0x07;
inline constexpr USHORT VK_ENTER = 0x1E;
inline constexpr USHORT VK_NEWLINE = 0x08;
inline constexpr USHORT VK_ESC = 0x0F;
inline constexpr USHORT VK_LEFT = 0x14;
inline constexpr USHORT VK_UP = 0x16;
inline constexpr USHORT VK_RIGHT = 0x17;
inline constexpr USHORT VK_DOWN = 0x18;
inline constexpr USHORT VK_TAB = 0x06;
inline constexpr USHORT VK_SPACE = 0x0B;
inline constexpr USHORT VK_PAGEUP = 0x11;
inline constexpr USHORT VK_PAGEDOWN = 0x12;
inline constexpr USHORT VK_F4 = 0x23;
inline constexpr USHORT VK_F10 = 0x29;
// The keyboard's Menu (application) key.
inline constexpr USHORT VK_CONTEXTMENU = 0x3C;
// WM_CONTEXTMENU: SHORT2FROMMP(mp2) is TRUE when the keyboard asked for the menu (Shift+F10, the
// Menu key), FALSE for a mouse button.

// Mouse message parameters: mp1 holds the point (x low, y high) in window coordinates.
// ---- presentation parameters -----------------------------------------------------------------
inline constexpr ULONG PP_FOREGROUNDCOLOR = 1;
inline constexpr ULONG PP_BACKGROUNDCOLOR = 3;
inline constexpr ULONG PP_FONTNAMESIZE = 15;
inline constexpr ULONG QPF_NOINHERIT = 0x0001;
inline constexpr ULONG QPF_ID1COLORINDEX = 0x0002;

// ---- predefined window classes ---------------------------------------------------------------
inline constexpr const char* WC_FRAME = "#1";
inline constexpr const char* WC_BUTTON = "#3";
inline constexpr const char* WC_STATIC = "#5";

// ---- anchor blocks and queues ----------------------------------------------------------------
HAB WinInitialize(ULONG options);
BOOL WinTerminate(HAB hab);
HMQ WinCreateMsgQueue(HAB hab, LONG cmsg);
BOOL WinDestroyMsgQueue(HMQ hmq);

// ---- classes and windows ---------------------------------------------------------------------
BOOL WinRegisterClass(HAB hab, PCSZ className, PFNWP proc, ULONG classStyle, ULONG cbWindowData);
HWND WinCreateWindow(HWND parent, PCSZ className, PCSZ text, ULONG style, LONG x, LONG y, LONG cx,
                     LONG cy, HWND owner, HWND insertBehind, ULONG id, PVOID ctlData,
                     PVOID presParams);
HWND WinCreateStdWindow(HWND parent, ULONG frameStyle, ULONG* createFlags, PCSZ clientClass,
                        PCSZ title, ULONG clientStyle, HMODULE resources, ULONG id, HWND* client);
BOOL WinDestroyWindow(HWND hwnd);
BOOL WinIsWindow(HAB hab, HWND hwnd);
PFNWP WinSubclassWindow(HWND hwnd, PFNWP proc);
MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

ULONG WinQueryWindowULong(HWND hwnd, LONG index);
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG value);
// Window words are pointer-sized in this layer so that records can be attached directly.
PVOID WinQueryWindowPtr(HWND hwnd, LONG index);
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p);
USHORT WinQueryWindowUShort(HWND hwnd, LONG index);

HWND WinQueryWindow(HWND hwnd, LONG cmd);
HWND WinWindowFromID(HWND parent, ULONG id);
BOOL WinSetOwner(HWND hwnd, HWND owner);
BOOL WinSetParent(HWND hwnd, HWND parent, BOOL redraw);
LONG WinQueryWindowText(HWND hwnd, LONG cch, PSZ buf);
LONG WinQueryWindowTextLength(HWND hwnd);
BOOL WinSetWindowText(HWND hwnd, PCSZ text);
// The window's tooltip: a text of one or more lines that the display shows beside the pointer
// once it has rested on the window for half a second; empty or null for none. A tooltip being
// shown follows a change of its text at once. Window thread.
BOOL WinSetToolTip(HWND hwnd, PCSZ text);
LONG WinQueryClassName(HWND hwnd, LONG cch, PSZ buf);

// ---- messages ----------------------------------------------------------------------------------
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
BOOL WinGetMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last);
BOOL WinPeekMsg(HAB hab, QMSG* qmsg, HWND filter, ULONG first, ULONG last, ULONG remove);
MRESULT WinDispatchMsg(HAB hab, const QMSG* qmsg);
// Whether the procedure running now on this thread was called by WinSendMsg (TRUE), or was given
// a message from the queue by WinDispatchMsg (FALSE; also outside every procedure). A send is a
// direct call here, from any thread, so this tells how a message came, not from which thread.
BOOL WinInSendMsg(HAB hab);
inline constexpr ULONG PM_REMOVE = 1;
inline constexpr ULONG PM_NOREMOVE = 0;

ULONG WinStartTimer(HAB hab, HWND hwnd, ULONG id, ULONG timeoutMs);
BOOL WinStopTimer(HAB hab, HWND hwnd, ULONG id);

// ---- painting ----------------------------------------------------------------------------------
BOOL WinInvalidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren);
// Invalidates several windows whole, children included, as one request: a window thread that
// owns some of them is woken once for all, so that they are painted and go to the screen
// together. Returns the number of windows that exist.
ULONG WinInvalidateWindows(const HWND* windows, ULONG count);
BOOL WinValidateRect(HWND hwnd, const RECTL* rect, BOOL includeChildren);
BOOL WinUpdateWindow(HWND hwnd);
HPS WinBeginPaint(HWND hwnd, HPS hps, RECTL* update);
BOOL WinEndPaint(HPS hps);
HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);

// ---- position and size -------------------------------------------------------------------------
BOOL WinSetWindowPos(HWND hwnd, HWND behind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl);
BOOL WinSetMultWindowPos(HAB hab, const SWP* swps, ULONG count);
BOOL WinQueryWindowPos(HWND hwnd, SWP* swp);
BOOL WinQueryWindowRect(HWND hwnd, RECTL* rect);
BOOL WinMapWindowPoints(HWND from, HWND to, POINTL* points, LONG count);
BOOL WinShowWindow(HWND hwnd, BOOL show);
BOOL WinIsWindowVisible(HWND hwnd);
BOOL WinTrackRect(HWND hwnd, HPS hps, TRACKINFO* ti);
BOOL WinQueryPointerPos(HWND desktop, POINTL* pt);

// ---- pointers ----------------------------------------------------------------------------------
HPOINTER WinQuerySysPointer(HWND desktop, LONG id, BOOL copy);
BOOL WinSetPointer(HWND desktop, HPOINTER ptr);
HPOINTER WinQueryPointer(HWND desktop);

// ---- presentation parameters -----------------------------------------------------------------
BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cb, PVOID value);
ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, ULONG* foundId, ULONG cb, PVOID value,
                        ULONG options);
BOOL WinRemovePresParam(HWND hwnd, ULONG id);

// ---- how the desktop treats a top-level window ---------------------------------------------
// Kept above normal windows by the window manager; shown on every workspace; a dock window,
// which window managers stack with the panels and never move out of the room panels reserve.
inline constexpr ULONG DR_ABOVE = 0x0001;
inline constexpr ULONG DR_ALLDESKTOPS = 0x0002;
inline constexpr ULONG DR_DOCK = 0x0004;
// Sets the roles of a top-level window: before it is first shown they go out with it, later
// the window manager is told of each change. Setting the same roles again costs nothing.
BOOL WinSetDesktopRole(HWND hwnd, ULONG roles);
ULONG WinQueryDesktopRole(HWND hwnd);
// The desktop's screens (monitors) in desktop coordinates, up to max of them; returns how many
// there are, at least 1 (the whole desktop when the display tells of no monitors).
ULONG WinQueryScreenRects(RECTL* rects, ULONG max);
// The size a top-level window was last given by the program or by the user (through the window
// manager too); a size the window manager imposed on its own since does not count. FALSE for
// other windows.
BOOL WinQueryChosenSize(HWND hwnd, LONG* cx, LONG* cy);

// Posted to the windows that watch the desktop when its window list changed in a way a window
// placed among the others would care about: a window of any program came or went, was shown,
// hidden, restacked or renamed, the panel came, went, moved or changed size, or one of our own
// top-level windows was moved or sized. Another program's window moved or sized alone is no
// change here. At most a few a second; mp1 and mp2 are 0.
inline constexpr ULONG WM_DESKTOPCHANGED = 0x0090;
// Starts (watch TRUE) or ends the posting of WM_DESKTOPCHANGED to the window.
BOOL WinWatchDesktop(HWND hwnd, BOOL watch);

// ---- misc --------------------------------------------------------------------------------------
BOOL WinAlarm(HWND desktop, ULONG style);
ULONG WinGetCurrentTime(HAB hab);

// Frame metrics.
inline constexpr LONG SV_CXSIZEBORDER = 4;
inline constexpr LONG SV_CYSIZEBORDER = 5;
inline constexpr LONG SV_CXSCREEN = 20;
inline constexpr LONG SV_CYSCREEN = 21;
LONG WinQuerySysValue(HWND desktop, LONG index);
