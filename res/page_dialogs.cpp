// Templates of the seven settings pages: General, CPU, Memory, TCP/IP, Mail, Connectivity and
// Source.
// Dialog units, origin at the bottom left of the page; items in tab order. A group box or label
// ends the group of the controls before it, so arrow keys stay inside their own group.
#include "core/ids.h"
#include "pm/dlg/controls.h"
#include "pm/dlg/dialogs.h"
#include "pm/gpi/gpi.h"
#include "pm/win/win.h"
#include "res/resources.h"

namespace {

// Describes the settings pages as tables built at compile time. Small helpers fill in one DLGITEM
// each, with the window class and style bits of one kind of control; an array collects the items
// of a page, and page() wraps the array in a DLGTEMPLATE together with its length.
// registerPageDialogs then hands out the addresses of the templates, which stay valid because the
// tables have static storage.
constexpr ULONG kVisible = WS_VISIBLE;
// Group boxes and labels are built from kVisible instead, without WS_TABSTOP, so the Tab key
// passes them by.
constexpr ULONG kInput = WS_VISIBLE | WS_TABSTOP | WS_GROUP;  // a control of its own group

// The box is only a drawn frame: the controls inside are separate items placed from the page's
// corner, not from the box's. On the General page the Behavior box starts at 4, 94 and its first
// check box stands at 8, 115, so moving a box means moving its contents too.
constexpr DLGITEM groupBox(USHORT id, const char* text, SHORT x, SHORT y, SHORT cx, SHORT cy) {
    return {WC_STATIC, text, kVisible | WS_GROUP | SS_GROUPBOX, id, x, y, cx, cy, nullptr};
}
constexpr DLGITEM label(USHORT id, const char* text, SHORT x, SHORT y, SHORT cx, SHORT cy) {
    // DT_VCENTER centres the text in the height, so a label lines up with a field beside it that
    // has the same y and height.
    return {WC_STATIC, text, kVisible | WS_GROUP | SS_TEXT | DT_LEFT | DT_VCENTER, id, x, y, cx, cy, nullptr};
}
// An auto check box; `first` starts a group of its own, otherwise it joins the one before.
constexpr DLGITEM checkBox(USHORT id, const char* text, SHORT x, SHORT y, SHORT cx, SHORT cy, bool first = true) {
    // A box that isn't first loses WS_GROUP but keeps WS_TABSTOP, so Tab still stops at it. On the
    // General page, Attach and Lock join the group that Float starts.
    return {WC_BUTTON, text, (first ? kInput : kVisible | WS_TABSTOP) | BS_AUTOCHECKBOX, id, x, y, cx, cy, nullptr};
}
// The button steps through its three states by itself. The table gives it no text, so a caption
// can only come from code that runs once the page exists.
constexpr DLGITEM threeState(USHORT id, SHORT x, SHORT y, SHORT cx, SHORT cy) {
    return {WC_BUTTON, "", kInput | BS_AUTO3STATE, id, x, y, cx, cy, nullptr};
}
// An auto radio button; the first of a group is its tab stop.
constexpr DLGITEM radio(USHORT id, const char* text, SHORT x, SHORT y, SHORT cx, SHORT cy, bool first = false) {
    // The later buttons have neither WS_GROUP nor WS_TABSTOP. Automatic radio buttons clear the
    // others of their group, so the buttons of one choice must follow each other in the table; a
    // label or an entry field between them would split the choice in two.
    return {WC_BUTTON, text, (first ? kInput : kVisible) | BS_AUTORADIOBUTTON, id, x, y, cx, cy, nullptr};
}
constexpr DLGITEM pushButton(USHORT id, const char* text, SHORT x, SHORT y, SHORT cx, SHORT cy) {
    // Each push button is a group of its own, so Tab moves from one to the next and the arrow keys
    // don't.
    return {WC_BUTTON, text, kInput | BS_PUSHBUTTON, id, x, y, cx, cy, nullptr};
}
// SPBS_NUMERICONLY restricts typing to numbers, but the item holds no limits; the range has to be
// set at run time.
constexpr DLGITEM numericSpin(USHORT id, SHORT x, SHORT y, SHORT cx, SHORT cy) {
    return {WC_SPINBUTTON, nullptr, kInput | SPBS_MASTER | SPBS_NUMERICONLY, id, x, y, cx, cy, nullptr};
}
// SPBS_READONLY lets the user step through the texts but not type one. The texts aren't part of
// the table and have to be supplied at run time.
constexpr DLGITEM textSpin(USHORT id, SHORT x, SHORT y, SHORT cx, SHORT cy) {
    return {WC_SPINBUTTON, nullptr, kInput | SPBS_MASTER | SPBS_READONLY | SPBS_JUSTLEFT, id, x, y, cx, cy, nullptr};
}
// An entry field with a border; its text limit is set by the page when it starts.
constexpr DLGITEM entry(USHORT id, SHORT x, SHORT y, SHORT cx, SHORT cy, ULONG extra = 0) {
    // extra adds styles for single fields: ES_UNREADABLE hides what is typed into a password
    // field, and ES_DIGITSONLY is used for the mail port.
    return {WC_ENTRYFIELD, "", kInput | ES_MARGIN | ES_AUTOSCROLL | ES_LEFT | extra, id, x, y, cx, cy, nullptr};
}

// page() puts this font into all the templates here, so the pages change together.
constexpr const char* kPageFont = "8.Helv";

// ---- General ---------------------------------------------------------------------------------
namespace g = general_page;
// The palette buttons take the ids FirstPalette + 0 to FirstPalette + 7, so a palette's number is
// its id less FirstPalette, and a reordered row must keep its own number. UserPalette has a
// separate id but belongs to the same choice, as it follows without WS_GROUP. The list box and the
// sample button are written out because no helper covers their styles; the sample has no
// WS_TABSTOP, so Tab skips it.
constexpr DLGITEM generalItems[] = {
    // The pane texts: their size and their units, in a row above the groups.
    label(g::TextSizeText, "Pane text size", 6, 133, 52, 9),
    numericSpin(g::TextSize, 60, 133, 28, 9),
    label(g::PointsText, "points", 92, 133, 26, 9),
    checkBox(g::CompactUnits, "Co~mpact units (21.3G, 1.2K/s)", 124, 133, 94, 9),
    groupBox(g::BehaviorGroup, "Behavior", 4, 94, 80, 37),
    checkBox(g::Float, "~Float on top", 8, 115, 75, 9),
    checkBox(g::Attach, "~Attach to panel", 8, 105, 75, 9, false),
    checkBox(g::Lock, "~Lock in place", 8, 95, 75, 9, false),
    groupBox(g::LookGroup, "Look", 86, 94, 132, 37),
    label(g::OverlapText, "Panel items the window may cover", 88, 117, 100, 9),
    label(g::LeftText, "Left", 88, 107, 18, 9),
    textSpin(g::LeftButtons, 108, 107, 72, 9),
    label(g::RightText, "Right", 88, 96, 18, 9),
    textSpin(g::RightButtons, 108, 96, 72, 9),
    checkBox(g::DrawBorder, "3~D look", 182, 96, 34, 9),
    groupBox(g::PaletteGroup, "Palette", 140, 4, 78, 90),
    radio(g::FirstPalette + 0, "~Gray", 144, 78, 72, 9, true),
    radio(g::FirstPalette + 1, "~Inverse Gray", 144, 69, 72, 9),
    radio(g::FirstPalette + 2, "~Light Gray", 144, 60, 72, 9),
    radio(g::FirstPalette + 3, "D~ark Gray", 144, 51, 72, 9),
    radio(g::FirstPalette + 4, "~Green on Black", 144, 42, 72, 9),
    radio(g::FirstPalette + 5, "Gray on Black ~1", 144, 33, 72, 9),
    radio(g::FirstPalette + 6, "Gray on Black ~2", 144, 24, 72, 9),
    radio(g::FirstPalette + 7, "~Combined Black", 144, 15, 72, 9),
    radio(g::UserPalette, "~User defined", 144, 6, 72, 9),
    groupBox(g::ColorGroup, "Color", 4, 4, 134, 90),
    {WC_LISTBOX, nullptr, kInput | LS_NOADJUSTPOS, g::ColorList, 8, 7, 60, 79, nullptr},
    label(g::SampleText, "Sample", 72, 77, 24, 9),
    {WC_BUTTON, nullptr, kVisible | BS_USERBUTTON | BS_NOPOINTERFOCUS, g::Sample, 72, 50, 60, 26, nullptr},
    label(g::BlueText, "Blue", 72, 33, 24, 9),
    numericSpin(g::Blue, 100, 33, 32, 9),
    label(g::GreenText, "Green", 72, 20, 24, 9),
    numericSpin(g::Green, 100, 20, 32, 9),
    label(g::RedText, "Red", 72, 7, 24, 9),
    numericSpin(g::Red, 100, 7, 32, 9),
};

// ---- CPU -------------------------------------------------------------------------------------
namespace c = cpu_page;
// The interval field and its label take their ids from meter_page, as on the Memory and TCP/IP
// pages, so code written for those two ids fits all three pages. The remaining ids belong to this
// page alone.
constexpr DLGITEM cpuItems[] = {
    groupBox(c::IntervalGroup, "Refresh Interval", 4, 67, 68, 19),
    numericSpin(meter_page::Interval, 8, 70, 28, 10),
    label(meter_page::Seconds, "Seconds", 40, 70, 28, 10),
    groupBox(c::GraphGroup, "Graph", 4, 48, 68, 19),
    threeState(c::Graph, 8, 51, 60, 10),
    groupBox(c::TextGroup, "Text", 4, 28, 68, 19),
    checkBox(c::Text, "~Show", 8, 31, 60, 10),
    // The whole machine and its busiest processor, or processors 0 and 1: below the groups.
    checkBox(c::AllProcessors, "All ~processors", 8, 14, 80, 10),
};

// ---- Memory ----------------------------------------------------------------------------------
namespace m = memory_page;
// The Method box lies inside the Uptime box: x 77 to 143 within 74 to 146, and y 40 to 69 within
// 37 to 86. Its two radio buttons form one choice, since Standard starts the group and HiRes joins
// it. The Uptime check box comes before the inner box and so stays out of that group.
constexpr DLGITEM memoryItems[] = {
    groupBox(m::IntervalGroup, "Refresh Interval", 4, 67, 68, 19),
    numericSpin(meter_page::Interval, 8, 70, 28, 10),
    label(meter_page::Seconds, "Seconds", 40, 70, 28, 10),
    groupBox(m::ClockGroup, "Clock", 4, 48, 68, 19),
    checkBox(m::Clock, "~Show", 8, 51, 32, 10),
    groupBox(m::RamGroup, "RAM", 4, 28, 68, 19),
    checkBox(m::Ram, "~Show", 8, 31, 32, 10),
    groupBox(m::UptimeGroup, "Uptime", 74, 37, 72, 49),
    checkBox(m::Uptime, "~Show", 81, 69, 32, 10),
    groupBox(m::MethodGroup, "Method", 77, 40, 66, 29),
    radio(m::Standard, "~Standard", 81, 52, 52, 10, true),
    radio(m::HiRes, "~HiRes timer", 81, 42, 52, 10),
};

// ---- TCP/IP ----------------------------------------------------------------------------------
namespace t = traffic_page;
// Graph and Totals have three states, while Adaptive is only on or off. The combo box's rectangle,
// y 16 to 77, includes the room for the dropped list, so it must be much taller than the field
// itself; a smaller height would shorten the list.
constexpr DLGITEM trafficItems[] = {
    groupBox(t::IntervalGroup, "Refresh Interval", 4, 67, 68, 19),
    numericSpin(meter_page::Interval, 8, 70, 28, 10),
    label(meter_page::Seconds, "Seconds", 40, 70, 28, 10),
    groupBox(t::GraphGroup, "Graph", 4, 48, 68, 19),
    threeState(t::Graph, 8, 51, 60, 10),
    groupBox(t::TextGroup, "Text", 4, 28, 68, 19),
    threeState(t::Totals, 8, 31, 60, 10),
    groupBox(t::AdaptiveGroup, "Adaptive Bar Graph", 4, 8, 68, 19),
    checkBox(t::Adaptive, "~Enable", 8, 11, 60, 10),
    groupBox(t::InterfaceGroup, "Interface", 74, 8, 96, 78),
    {WC_COMBOBOX, nullptr, kInput | CBS_DROPDOWNLIST, t::Interfaces, 78, 16, 88, 61, nullptr},
};

// ---- Mail ------------------------------------------------------------------------------------
namespace ml = mail_page;
// The protocol field's rectangle runs from y 78 to 112, so its top is level with the Enabled check
// box, which ends at 102 + 10. The part below 99 lies over the On New Mail box, where the list
// appears when dropped. This page has its own ids for the interval and its label instead of those
// in meter_page. The port field accepts digits only, which doesn't limit how large the number may
// be.
constexpr DLGITEM mailItems[] = {
    checkBox(ml::Enabled, "~Enabled", 4, 102, 48, 10),
    label(ml::ProtocolText, "Protocol", 56, 102, 30, 10),
    // The rectangle holds the dropped list below the field.
    {WC_COMBOBOX, nullptr, kInput | CBS_DROPDOWNLIST, ml::Protocol, 88, 78, 44, 34, nullptr},
    groupBox(ml::IntervalGroup, "Refresh Interval", 140, 99, 68, 19),
    numericSpin(ml::Interval, 144, 102, 28, 10),
    label(ml::Seconds, "Seconds", 176, 102, 28, 10),
    groupBox(ml::NewMailGroup, "On New Mail", 4, 67, 204, 32),
    checkBox(ml::Beep, "~Sound signal", 8, 83, 56, 10),
    checkBox(ml::Loop, "Re~peat sound", 68, 83, 56, 10),
    checkBox(ml::Notify, "~Notification", 128, 83, 60, 10),
    checkBox(ml::Run, "~Run", 8, 70, 36, 10),
    entry(ml::RunProgram, 50, 72, 137, 7),
    pushButton(ml::ChooseRunProgram, "...", 192, 70, 12, 10),
    groupBox(ml::ReaderGroup, "Mail Reader", 4, 35, 204, 32),
    label(ml::PathText, "Path", 8, 51, 36, 10),
    entry(ml::Reader, 50, 52, 137, 8),
    pushButton(ml::ChooseReader, "...", 192, 51, 12, 10),
    label(ml::ParametersText, "Parameters", 8, 38, 36, 10),
    entry(ml::ReaderParameters, 50, 40, 153, 7),
    groupBox(ml::AccountGroup, "Account", 4, 3, 204, 32),
    label(ml::UserText, "User", 8, 19, 32, 10),
    entry(ml::User, 46, 20, 41, 8),
    label(ml::ServerText, "Server", 92, 19, 28, 10),
    entry(ml::Server, 126, 20, 77, 8),
    label(ml::PasswordText, "Password", 8, 6, 32, 10),
    entry(ml::Password, 46, 8, 41, 7, ES_UNREADABLE),
    label(ml::PortText, "Port", 92, 6, 28, 10),
    entry(ml::Port, 126, 8, 24, 7, ES_DIGITSONLY),
};

// ---- Connectivity ----------------------------------------------------------------------------
namespace cn = connectivity_page;
// The site field stands before the list and the buttons, so Tab goes from typing an address to
// choosing one and then to Add, Del and Update. The list box carries no strings here; they have to
// be filled in at run time. The program to run and its parameters are two entry fields one above
// the other, and only the upper one has the check box and the button for choosing a file beside
// it.
constexpr DLGITEM connectivityItems[] = {
    groupBox(cn::IntervalGroup, "Refresh Interval", 4, 99, 68, 20),
    numericSpin(cn::Interval, 8, 103, 28, 9),
    label(cn::Seconds, "Seconds", 40, 103, 28, 10),
    groupBox(cn::SitesGroup, "Monitored Sites", 76, 48, 140, 71),
    entry(cn::Site, 82, 101, 121, 7),
    {WC_LISTBOX, nullptr, kInput, cn::Sites, 80, 51, 96, 48, nullptr},
    pushButton(cn::Add, "~Add", 180, 87, 32, 10),
    pushButton(cn::Del, "~Del", 180, 74, 32, 10),
    pushButton(cn::Update, "~Update", 180, 61, 32, 10),
    groupBox(cn::LossGroup, "On Loss of Connectivity", 4, 3, 212, 45),
    checkBox(cn::Beep, "~Sound signal", 8, 30, 56, 10),
    checkBox(cn::Notify, "~Notification", 68, 30, 60, 10),
    checkBox(cn::Run, "~Run", 8, 19, 24, 10),
    entry(cn::RunProgram, 34, 21, 161, 7),
    pushButton(cn::ChooseRunProgram, "...", 200, 19, 12, 10),
    entry(cn::RunParameters, 34, 8, 161, 7),
};

// Taking the array by reference lets the compiler work out N, so the count always matches the
// table: cpuItems gives 8. The template keeps only the address of the items, so the array must
// have static storage, as the tables here do.
template <size_t N>
constexpr DLGTEMPLATE page(USHORT id, const DLGITEM (&items)[N], SHORT cy = 130) {
    // Frameless and hidden: the notebook shows the page it turns to.
    return {id, nullptr, 0, 0, 0, 0, 220, cy, kPageFont, items, N};
}

// ---- Source ----------------------------------------------------------------------------------
namespace sr = source_page;
// ThisComputer and Remote must stay next to each other to form one choice. The Url field beside
// Remote is therefore listed after both, although it belongs to the second; as an entry field it
// starts a new group. State begins with an empty text, its place reserved at the bottom of the
// page.
constexpr DLGITEM sourceItems[] = {
    groupBox(sr::SourceGroup, "CPU, memory and traffic of", 4, 40, 204, 86),
    radio(sr::ThisComputer, "~This computer", 8, 104, 120, 10, true),
    radio(sr::Remote, "~Node exporter", 8, 90, 60, 10),
    entry(sr::Url, 72, 92, 131, 8),
    label(sr::Example, "such as http://server:9100/metrics", 72, 80, 131, 10),
    label(sr::UserText, "User", 20, 62, 44, 10),
    entry(sr::User, 72, 63, 70, 8),
    label(sr::PasswordText, "Password", 20, 48, 44, 10),
    entry(sr::Password, 72, 49, 70, 8, ES_UNREADABLE),
    groupBox(sr::StateGroup, "Last reading", 4, 4, 204, 34),
    label(sr::State, "", 8, 10, 196, 16),
};

// The height is 143 instead of the default 130 because the top row of this page starts at y 133
// and is 9 high, so it ends at 142.
constexpr DLGTEMPLATE generalPage = page(IDD_GENERAL_PAGE, generalItems, 143);
constexpr DLGTEMPLATE cpuPage = page(IDD_CPU_PAGE, cpuItems);
constexpr DLGTEMPLATE memoryPage = page(IDD_MEMORY_PAGE, memoryItems);
constexpr DLGTEMPLATE trafficPage = page(IDD_TRAFFIC_PAGE, trafficItems);
constexpr DLGTEMPLATE mailPage = page(IDD_MAIL_PAGE, mailItems);
constexpr DLGTEMPLATE connectivityPage = page(IDD_CONNECTIVITY_PAGE, connectivityItems, 143);
constexpr DLGTEMPLATE sourcePage = page(IDD_SOURCE_PAGE, sourceItems);

}  // namespace

// Each id is written twice, here and in the template's page() call, and the two have to agree. A
// new page needs a line here as well as its table, since nothing else in these tables makes it
// known to the dialog code.
void registerPageDialogs() {
    registerDialogTemplate(IDD_GENERAL_PAGE, &generalPage);
    registerDialogTemplate(IDD_CPU_PAGE, &cpuPage);
    registerDialogTemplate(IDD_MEMORY_PAGE, &memoryPage);
    registerDialogTemplate(IDD_TRAFFIC_PAGE, &trafficPage);
    registerDialogTemplate(IDD_MAIL_PAGE, &mailPage);
    registerDialogTemplate(IDD_CONNECTIVITY_PAGE, &connectivityPage);
    registerDialogTemplate(IDD_SOURCE_PAGE, &sourcePage);
}
