// Stand-in templates of the six settings pages: their group boxes and labels, until the pages
// themselves are written.
#include "pm/controls.h"
#include "pm/dialogs.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "res/resources.h"

namespace {

// Frame and label are both WC_STATIC items, so the style alone decides which one is drawn.
// WS_VISIBLE has to be in it, as an item without that bit starts hidden.
constexpr ULONG kGroup = WS_VISIBLE | SS_GROUPBOX;
constexpr ULONG kLabel = WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER;

// Takes a real array only: given a pointer it would divide the pointer's size by the element's and
// yield a wrong count.
#define COUNT(a) (sizeof a / sizeof a[0])

// After the id come x, y, width and height: "Behavior" runs from x 4 to 84, and "Look" starts at
// 86. Ids are distinct within one page only; 1015 is a label here and "Path" on the mail page.
const DLGITEM generalItems[] = {
    {WC_STATIC, "Behavior", kGroup, 1101, 4, 94, 80, 37, nullptr},
    {WC_STATIC, "Look", kGroup, 1102, 86, 94, 132, 37, nullptr},
    {WC_STATIC, "Overlap WarpCenter buttons", kLabel, 1015, 88, 114, 100, 9, nullptr},
    {WC_STATIC, "Left", kLabel, 1018, 88, 105, 18, 9, nullptr},
    {WC_STATIC, "Right", kLabel, 1019, 88, 96, 18, 9, nullptr},
    {WC_STATIC, "Palette", kGroup, 1103, 140, 4, 78, 90, nullptr},
    {WC_STATIC, "Color", kGroup, 1009, 4, 4, 134, 90, nullptr},
    {WC_STATIC, "Sample", kLabel, 1005, 72, 77, 24, 9, nullptr},
    {WC_STATIC, "Blue", kLabel, 1006, 72, 33, 24, 9, nullptr},
    {WC_STATIC, "Green", kLabel, 1007, 72, 20, 24, 9, nullptr},
    {WC_STATIC, "Red", kLabel, 1008, 72, 7, 24, 9, nullptr},
};

// "Seconds" starts 36 units inside its frame and ends at 68, short of the frame's edge at 72,
// which leaves the left part free for an entry field.
const DLGITEM cpuItems[] = {
    {WC_STATIC, "Refresh Interval", kGroup, 1001, 4, 67, 68, 19, nullptr},
    {WC_STATIC, "Seconds", kLabel, 1010, 40, 70, 28, 10, nullptr},
    {WC_STATIC, "Graph", kGroup, 1102, 4, 48, 68, 19, nullptr},
    {WC_STATIC, "Text", kGroup, 1106, 4, 28, 68, 19, nullptr},
};

// The "Method" frame lies inside "Uptime": x 77 to 143 within 74 to 146, y 40 to 69 within 37 to
// 86. Moving the outer one means moving both.
const DLGITEM memoryItems[] = {
    {WC_STATIC, "Refresh interval", kGroup, 1100, 4, 67, 68, 19, nullptr},
    {WC_STATIC, "Seconds", kLabel, 1010, 40, 70, 28, 10, nullptr},
    {WC_STATIC, "Clock", kGroup, 1101, 4, 48, 68, 19, nullptr},
    {WC_STATIC, "RAM", kGroup, 1106, 4, 28, 68, 19, nullptr},
    {WC_STATIC, "Uptime", kGroup, 1102, 74, 37, 72, 49, nullptr},
    {WC_STATIC, "Method", kGroup, 1103, 77, 40, 66, 29, nullptr},
};

// "Interface" covers y 8 to 86, the same span as the four frames stacked at its left.
const DLGITEM trafficItems[] = {
    {WC_STATIC, "Refresh interval", kGroup, 1004, 4, 67, 68, 19, nullptr},
    {WC_STATIC, "Seconds", kLabel, 1010, 40, 70, 28, 10, nullptr},
    {WC_STATIC, "Graph", kGroup, 1105, 4, 48, 68, 19, nullptr},
    {WC_STATIC, "Text", kGroup, 1106, 4, 28, 68, 19, nullptr},
    {WC_STATIC, "Adaptive bar graph", kGroup, 1107, 4, 8, 68, 19, nullptr},
    {WC_STATIC, "Interface", kGroup, 1001, 74, 8, 96, 78, nullptr},
};

// The three wide frames stack without gaps at y 3, 35 and 67, each 32 high, and the interval frame
// follows at 99. Its right edge, 140 + 68, meets theirs at 208.
const DLGITEM mailItems[] = {
    {WC_STATIC, "Refresh Interval", kGroup, 1023, 140, 99, 68, 19, nullptr},
    {WC_STATIC, "Seconds", kLabel, 1010, 176, 102, 28, 10, nullptr},
    {WC_STATIC, "On new mail", kGroup, 1024, 4, 67, 204, 32, nullptr},
    {WC_STATIC, "Mail reader", kGroup, 1009, 4, 35, 204, 32, nullptr},
    {WC_STATIC, "Path", kLabel, 1015, 8, 51, 36, 10, nullptr},
    {WC_STATIC, "Parameters", kLabel, 1001, 8, 38, 36, 10, nullptr},
    {WC_STATIC, "Account", kGroup, 1022, 4, 3, 204, 32, nullptr},
    {WC_STATIC, "User", kLabel, 1017, 8, 19, 32, 10, nullptr},
    {WC_STATIC, "Server", kLabel, 1019, 92, 19, 28, 10, nullptr},
    {WC_STATIC, "Password", kLabel, 1018, 8, 6, 32, 10, nullptr},
    {WC_STATIC, "Port", kLabel, 1020, 92, 6, 28, 10, nullptr},
};

// The interval and sites frames both end at y 119 (99 + 20 and 48 + 71), so a change to one height
// shows against the other.
const DLGITEM connectivityItems[] = {
    {WC_STATIC, "Refresh Interval", kGroup, 1009, 4, 99, 68, 20, nullptr},
    {WC_STATIC, "Seconds", kLabel, 1010, 40, 103, 28, 10, nullptr},
    {WC_STATIC, "Monitored sites", kGroup, 1007, 76, 48, 140, 71, nullptr},
    {WC_STATIC, "On loss of connectivity", kGroup, 1012, 4, 3, 212, 45, nullptr},
};

// Each entry points at its item array and takes the length from that same array, so an added item
// is counted without another edit. The arrays have static storage, so these pointers hold for the
// whole run.
const DLGTEMPLATE pages[] = {
    {IDD_GENERAL_PAGE, nullptr, 0, 0, 0, 0, 220, 130, "8.Helv", generalItems, COUNT(generalItems)},
    {IDD_CPU_PAGE, nullptr, 0, 0, 0, 0, 220, 130, "8.Helv", cpuItems, COUNT(cpuItems)},
    {IDD_MEMORY_PAGE, nullptr, 0, 0, 0, 0, 220, 130, "8.Helv", memoryItems, COUNT(memoryItems)},
    {IDD_TRAFFIC_PAGE, nullptr, 0, 0, 0, 0, 220, 130, "8.Helv", trafficItems, COUNT(trafficItems)},
    {IDD_MAIL_PAGE, nullptr, 0, 0, 0, 0, 220, 130, "8.Helv", mailItems, COUNT(mailItems)},
    {IDD_CONNECTIVITY_PAGE, nullptr, 0, 0, 0, 0, 220, 143, "8.Helv", connectivityItems, COUNT(connectivityItems)},
};

}  // namespace

void registerPageDialogs() {
    // By reference, so that &t is the address of the entry in pages; a copy would be gone after
    // its turn of the loop.
    for (const auto& t : pages) registerDialogTemplate(t.id, &t);
}
