// The host driver: the small part of the platform layer that talks to a real display.
// The window core keeps every window record, queue, layout and pixel itself; a driver only opens
// top-level windows, feeds input back, flushes finished surfaces and answers desktop questions.
// Slots a driver leaves empty are inert (they show and record nothing), so the core never tests
// for a missing one. The drivers live in pm/drivers/: null (no display, for tests) and x11.
#pragma once

#include <string>
#include <vector>

#include "pm/surface.h"
#include "pm/types.h"

namespace pm {

using HostWindow = void*;

struct TopLevelInfo {
    HWND hwnd = 0;
    std::string title;
    bool decorated = false;   // has a title bar of its own
    bool taskList = false;    // a normal entry in the desktop's task list
    bool popup = false;       // menus and similar: no window manager involvement
    bool dialog = false;      // a dialog: its controls are the toolkit's own widgets
    bool owned = false;       // a secondary window, owned by another window
    HostWindow owner = nullptr;  // the host window it belongs to (transient for it), if any
    ULONG desktopRole = 0;    // DR_* of the window when it is first shown
};

struct DesktopWindow {
    unsigned long id = 0;     // host window id
    std::string title;
    bool visible = false;
    RECTL rect;               // desktop coordinates
    bool bar = false;         // the desktop's panel: the bar that docking looks for
};

// ---- controls of dialogs ----
// In a dialog every control is a toolkit widget. The core keeps each control's state (text,
// check state, items, value) and hands the whole view to the driver whenever part of it changes;
// what the user does in a widget comes back through the input calls below.
using HostControl = void*;

enum class ControlKind {
    Page,        // a dialog inside a dialog (a notebook page): a plain container
    PushButton,  // also the default button
    CheckBox,
    ThreeState,
    Radio,
    UserButton,  // drawn by its owner into the dialog's surface
    Text,
    GroupBox,
    Entry,
    List,
    Combo,       // drop-down list
    Spin,        // numeric, or read-only over a text array
    Notebook,
};

struct ControlView {
    HWND hwnd = 0;
    ControlKind kind = ControlKind::Text;
    ULONG style = 0;          // WS_* and class styles
    std::string text;         // label ("~" marks the mnemonic), entry text, spin text
    std::string font;         // "size.face" of the control
    RECTL rect;               // in the top-level window, origin bottom left
    bool visible = false;
    bool enabled = true;
    int check = 0;            // buttons: 0 unchecked, 1 checked, 2 indeterminate
    std::vector<std::string> items;  // lists and combo boxes; spin texts; notebook tab texts
    int selected = -1;        // list selection; spin text index; notebook page shown
    LONG value = 0, lower = 0, upper = 0;  // numeric spin buttons
    size_t textLimit = 0;     // entry fields, in bytes
    std::vector<HostControl> pages;  // notebook: the page containers, in page order
    LONG tabHeight = 0;       // notebook: height of the tab row in pels
    std::string toolTip;      // the control's tooltip (WinSetToolTip), empty for none
};

// What of a view changed.
inline constexpr unsigned CV_PLACE = 0x01, CV_TEXT = 0x02, CV_CHECK = 0x04, CV_ITEMS = 0x08, CV_SELECT = 0x10,
                          CV_ENABLE = 0x20, CV_SHOW = 0x40, CV_VALUE = 0x80, CV_TIP = 0x100, CV_ALL = 0x1FF;

struct MenuEntry {
    std::string text;  // "~" marks the mnemonic
    USHORT id = 0;
    bool separator = false;
    bool disabled = false;
    std::vector<MenuEntry> submenu;
};

struct Driver {
    const char* name = "none";

    // ---- top-level windows ----
    HostWindow (*createTopLevel)(const TopLevelInfo& info) = nullptr;
    void (*destroyTopLevel)(HostWindow w) = nullptr;
    // Position and size in desktop coordinates (origin bottom left).
    void (*placeTopLevel)(HostWindow w, LONG x, LONG y, LONG cx, LONG cy) = nullptr;
    void (*showTopLevel)(HostWindow w, bool show) = nullptr;
    void (*setTitle)(HostWindow w, const char* title) = nullptr;
    // The sizes a window manager may give a window with a sizing border (max 0: no limit).
    void (*setSizeLimits)(HostWindow w, LONG minCx, LONG minCy, LONG maxCx, LONG maxCy) = nullptr;
    // Copies the given rectangle (surface coordinates, y up) of the window's surface to the screen.
    void (*flush)(HostWindow w, const Surface& s, const RECTL& dirty) = nullptr;

    // ---- input and the event loop ----
    // Runs the host's event loop until an event was handled, wake() was called, or the time-out
    // (seconds, negative means none) passed. Only the main thread calls it.
    void (*wait)(double seconds) = nullptr;
    // Wakes wait() from any thread.
    void (*wake)() = nullptr;
    void (*setPointer)(HostWindow w, LONG sysPointer) = nullptr;
    bool (*queryPointerPos)(POINTL* pt) = nullptr;
    // Shows the tooltip text for the area (desktop coordinates) of the host window, or hides the
    // tooltip when text is null. Called again with the same area while the tip is up when only
    // its text changed: the tip shown follows without hiding.
    void (*toolTip)(HostWindow w, const RECTL* area, const char* text) = nullptr;
    // Shows the outline of a rectangle being tracked, or hides it when r is null.
    void (*trackFeedback)(const RECTL* r) = nullptr;

    // ---- desktop ----
    void (*desktopSize)(LONG* cx, LONG* cy) = nullptr;
    // The screens (monitors), desktop coordinates; empty: the desktop is one screen.
    void (*screens)(std::vector<RECTL>& out) = nullptr;
    // The window's DR_* roles changed while it exists (TopLevelInfo has the first ones).
    void (*setDesktopRole)(HostWindow w, ULONG roles) = nullptr;

    // ---- stacking ----
    // Places the host window `id` (ours or another program's) directly below the window
    // `belowOf`, or on top of every window when belowOf is 0.
    void (*restack)(unsigned long id, unsigned long belowOf) = nullptr;

    // ---- desktop window list ----
    // The desktop's top-level windows, bottom of the stacking first, kept current from the
    // host's own notifications. Fills out and returns true when the list changed since *serial
    // (updating *serial); returns false and leaves out alone when nothing changed.
    bool (*desktopWindows)(std::vector<DesktopWindow>& out, unsigned long* serial) = nullptr;
    unsigned long (*hostIdOf)(HostWindow w) = nullptr;

    // ---- menus ----
    // Pops a menu up at the desktop point and returns the chosen item's id, 0 when none.
    USHORT (*popupMenu)(HostWindow near, const std::vector<struct MenuEntry>& items, LONG x, LONG y) = nullptr;

    // ---- controls ----
    // Creates the widget of a control of the dialog top, inside the container parent (null: the
    // dialog itself). Returns null when the driver shows no widgets (the null driver).
    HostControl (*createControl)(HostWindow top, HostControl parent, const ControlView& v) = nullptr;
    void (*updateControl)(HostControl c, const ControlView& v, unsigned what) = nullptr;
    void (*destroyControl)(HostControl c) = nullptr;
    void (*focusControl)(HostControl c) = nullptr;

    // ---- bell ----
    void (*beep)(ULONG frequencyHz, ULONG durationMs) = nullptr;

    // ---- file chooser ----
    // Runs the desktop's file chooser modally for the owner's top-level window (may be null),
    // opening a file: the title, the folder to start in, the name proposed in it (may be empty)
    // and a file-name pattern (empty: every file). While it is open, input to the program's own
    // windows is refused and keepAlive is called every few tens of milliseconds, so that they
    // go on painting and their timers go on ticking. Returns 1 with the chosen file's full path
    // in chosen, 0 when the user cancelled, -1 when no chooser could be shown.
    int (*chooseFile)(HostWindow owner, const char* title, const char* folder, const char* name,
                      const char* pattern, void (*keepAlive)(), std::string& chosen) = nullptr;

    // ---- memory ----
    // Lets go of what the host keeps from work that is over (fonts of closed dialogs, records
    // of past events); the window thread calls it when idle, some time after
    // noteMemoryToGiveBack.
    void (*releaseCaches)() = nullptr;
};

// The driver in use. Until one is installed every slot is inert: windows get no host, and the
// window thread's wait sleeps out its time-out or until it is woken.
Driver& driver();
// Installs a driver; its empty slots are inert.
void installDriver(const Driver& d);

// ---- what drivers call back into the core (main thread) ----
// Work that may have left memory to give back is over (a dialog or a menu closed, a burst of
// the desktop's news was read): once the window thread is idle again, the driver releases its
// caches and the C library returns its free pages to the system.
void noteMemoryToGiveBack();
enum class MouseEvent { Move, Button1Down, Button1Up, Button2Down, Button2Up, Button3Down, Button3Up };
// A mouse event at desktop coordinates over (or captured by) the top-level window hwnd.
void inputMouse(HWND topLevel, MouseEvent ev, LONG desktopX, LONG desktopY, bool doubleClick);
// A key: vk one of the VK_ values or 0, ch the character or 0, shift whether Shift is held.
void inputKey(HWND topLevel, USHORT vk, ULONG ch, bool up, bool shift = false);
// The pointer left the top-level window: its tooltip goes.
void inputPointerLeft(HWND topLevel);
// The desktop's window list changed as WM_DESKTOPCHANGED tells: the windows that watch the
// desktop are told so.
void inputDesktopChanged();
// A key pressed in a dialog that the dialog manager decides on (moving the focus, turning pages,
// mnemonics, Enter and Esc), handled at once so that keys typed after it reach the control it
// moved to; modifiers are KC_SHIFT, KC_CTRL and KC_ALT. Returns whether the dialog took it.
bool inputDialogKey(HWND topLevel, USHORT vk, ULONG ch, USHORT modifiers);
// Text dropped at desktop coordinates onto the top-level window (drag and drop). A text of the
// form "size.face" sets the font of the window under the drop, as a font palette does.
void inputDrop(HWND topLevel, LONG desktopX, LONG desktopY, const char* text);
// The window manager asked the window to close.
void inputClose(HWND topLevel);
// The host window was moved or resized by someone else (window manager); desktop coordinates.
// imposed: the window manager chose the size on its own (not the user), in answer to the
// program's own placement, so it does not count as a size the user chose.
void inputMoved(HWND topLevel, LONG x, LONG y, LONG cx, LONG cy, bool imposed = false);
// The user changed a control's widget: pressed a button; edited a text (entry fields and spin
// buttons); picked an item (list, combo box, spin text index, notebook tab); spun a numeric
// spin button to a value; moved the keyboard focus onto it.
void inputControlPressed(HWND control);
void inputControlText(HWND control, const char* text);
void inputControlSelect(HWND control, int index);
void inputControlValue(HWND control, LONG value);
void inputControlFocus(HWND control);
// The host window needs its surface shown again (expose).
void inputExpose(HWND topLevel);

// For a modal loop of the host's own on the window thread (a popup menu): dispatches what is due
// on the window thread's queue (timer ticks, posted messages, paints) and flushes the surfaces,
// so the windows stay alive while the host holds the thread. A WM_QUIT is left queued for the
// message loop, and *quit set: the host should end its modal loop. Returns the seconds until the
// next timer is due, negative when none is.
double dispatchDuringHostModal(bool* quit);

// The display is gone (its server ended, the connection broke): the window thread's message
// loop ends as on a WM_QUIT, so the program shuts down normally and keeps its settings. The
// driver calls it once, on the window thread; every later driver call must be harmless.
void inputDisplayLost();

// A termination request (SIGTERM, SIGINT, SIGHUP: logout, system shutdown, Ctrl-C) ends the
// window thread's message loop as a WM_QUIT does, so the program shuts down normally. Call
// before any other thread starts.
void quitOnTerminationSignals();

// For tests on the null driver: dispatch every pending message, timer-free, without waiting.
void processPending();
// The surface a top-level window paints into (null for others).
const Surface* topLevelSurface(HWND hwnd);

}  // namespace pm
