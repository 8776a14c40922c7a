// The program's ids: the popup menu and its commands, the dialog templates, the controls of the
// settings pages and the windows of the monitor's window tree. The resources in res/ and the
// code that loads, sends to or looks up what they name share them from here.
#pragma once

#include "pm/types.h"

// ---- the popup menu -------------------------------------------------------------------------------

inline constexpr unsigned long IDM_POPUP = 271;

// Menu command ids.
inline constexpr USHORT IDM_ABOUT = 317;
inline constexpr USHORT IDM_SETTINGS = 311;
inline constexpr USHORT IDM_GENERAL = 311;
inline constexpr USHORT IDM_CPU = 312;
inline constexpr USHORT IDM_MEMORY = 313;
inline constexpr USHORT IDM_TRAFFIC = 314;
inline constexpr USHORT IDM_MAIL = 315;
inline constexpr USHORT IDM_CONNECTIVITY = 316;
inline constexpr USHORT IDM_SOURCE = 318;
inline constexpr USHORT IDM_READMAIL = 275;
inline constexpr USHORT IDM_CLOSE = 281;

// ---- dialog templates: the notebook frame and its pages -----------------------------------------

inline constexpr unsigned long IDD_NOTEBOOK = 257;
inline constexpr unsigned long IDD_MAIL_PAGE = 258;
inline constexpr unsigned long IDD_CPU_PAGE = 259;
inline constexpr unsigned long IDD_TRAFFIC_PAGE = 260;
inline constexpr unsigned long IDD_CONNECTIVITY_PAGE = 261;
inline constexpr unsigned long IDD_MEMORY_PAGE = 262;
inline constexpr unsigned long IDD_ABOUT_PAGE = 263;
inline constexpr unsigned long IDD_GENERAL_PAGE = 264;
inline constexpr unsigned long IDD_SOURCE_PAGE = 265;

// ---- the windows of the window tree ---------------------------------------------------------------

inline constexpr USHORT ID_MAINFRAME = 255;
inline constexpr USHORT ID_SPLIT_CPU_TRAFFIC = 1046;
inline constexpr USHORT ID_SPLIT_MEMORY_MAIL = 1047;
// The four meter panes.
inline constexpr USHORT ID_MAIL_PANE = 1024;
inline constexpr USHORT ID_TRAFFIC_PANE = 1025;
inline constexpr USHORT ID_MEMORY_PANE = 1026;
inline constexpr USHORT ID_CPU_PANE = 1027;

// ---- the settings pages ---------------------------------------------------------------------------

// The command every page stores its controls on.
inline constexpr USHORT IDC_APPLY = 1026;

// Control ids of the seven settings pages, shared by their templates and their procedures.
// Ids are local to a page: the same number names different controls on different pages.

namespace general_page {
inline constexpr USHORT ColorList = 1000;
inline constexpr USHORT Blue = 1001;  // the three colour spin buttons: byte (id - Blue) of a colour
inline constexpr USHORT Green = 1002;
inline constexpr USHORT Red = 1003;
inline constexpr USHORT Sample = 1004;
inline constexpr USHORT SampleText = 1005;
inline constexpr USHORT BlueText = 1006;
inline constexpr USHORT GreenText = 1007;
inline constexpr USHORT RedText = 1008;
inline constexpr USHORT ColorGroup = 1009;
inline constexpr USHORT Float = 1010;
inline constexpr USHORT Attach = 1011;
inline constexpr USHORT Lock = 1012;
inline constexpr USHORT DrawBorder = 1014;
inline constexpr USHORT OverlapText = 1015;
inline constexpr USHORT LeftButtons = 1016;
inline constexpr USHORT RightButtons = 1017;
inline constexpr USHORT LeftText = 1018;
inline constexpr USHORT RightText = 1019;
inline constexpr USHORT FirstPalette = 1020;  // palette n is radio button FirstPalette + n
inline constexpr USHORT UserPalette = 1028;
inline constexpr USHORT TextSizeText = 1030;
inline constexpr USHORT TextSize = 1031;  // the pane texts' point size, kept in cFont1..cFont4
inline constexpr USHORT PointsText = 1032;
inline constexpr USHORT CompactUnits = 1033;
inline constexpr USHORT BehaviorGroup = 1101;
inline constexpr USHORT LookGroup = 1102;
inline constexpr USHORT PaletteGroup = 1103;
}  // namespace general_page

// The CPU, Memory and TCP/IP pages share the interval spin button and its text.
namespace meter_page {
inline constexpr USHORT Interval = 1003;
inline constexpr USHORT Seconds = 1010;
}  // namespace meter_page

namespace cpu_page {
inline constexpr USHORT IntervalGroup = 1001;
inline constexpr USHORT Graph = 1002;
inline constexpr USHORT Text = 1005;
inline constexpr USHORT AllProcessors = 1006;
inline constexpr USHORT GraphGroup = 1102;
inline constexpr USHORT TextGroup = 1106;
}  // namespace cpu_page

namespace memory_page {
inline constexpr USHORT Uptime = 1000;
inline constexpr USHORT Clock = 1005;
inline constexpr USHORT Ram = 1006;
inline constexpr USHORT Standard = 1008;
inline constexpr USHORT HiRes = 1009;
inline constexpr USHORT IntervalGroup = 1100;
inline constexpr USHORT ClockGroup = 1101;
inline constexpr USHORT UptimeGroup = 1102;
inline constexpr USHORT MethodGroup = 1103;
inline constexpr USHORT RamGroup = 1106;
}  // namespace memory_page

namespace traffic_page {
inline constexpr USHORT Interfaces = 1000;
inline constexpr USHORT InterfaceGroup = 1001;
inline constexpr USHORT Graph = 1002;
inline constexpr USHORT IntervalGroup = 1004;
inline constexpr USHORT Totals = 1005;
inline constexpr USHORT Adaptive = 1006;
inline constexpr USHORT GraphGroup = 1105;
inline constexpr USHORT TextGroup = 1106;
inline constexpr USHORT AdaptiveGroup = 1107;
}  // namespace traffic_page

namespace mail_page {
inline constexpr USHORT ReaderParameters = 1000;
inline constexpr USHORT ParametersText = 1001;
inline constexpr USHORT Beep = 1002;
inline constexpr USHORT Interval = 1003;
inline constexpr USHORT Run = 1004;
inline constexpr USHORT Enabled = 1005;
inline constexpr USHORT Server = 1006;
inline constexpr USHORT User = 1007;
inline constexpr USHORT RunProgram = 1008;
inline constexpr USHORT ReaderGroup = 1009;
inline constexpr USHORT Seconds = 1010;
inline constexpr USHORT Loop = 1011;
inline constexpr USHORT ChooseRunProgram = 1012;
inline constexpr USHORT Reader = 1013;
inline constexpr USHORT ChooseReader = 1014;
inline constexpr USHORT PathText = 1015;
inline constexpr USHORT Password = 1016;
inline constexpr USHORT UserText = 1017;
inline constexpr USHORT PasswordText = 1018;
inline constexpr USHORT ServerText = 1019;
inline constexpr USHORT PortText = 1020;
inline constexpr USHORT Port = 1021;
inline constexpr USHORT AccountGroup = 1022;
inline constexpr USHORT IntervalGroup = 1023;
inline constexpr USHORT NewMailGroup = 1024;
inline constexpr USHORT ProtocolText = 1025;
inline constexpr USHORT Protocol = 1027;  // a drop-down list: POP3, IMAP (1026 is the apply command)
inline constexpr USHORT Notify = 1028;
}  // namespace mail_page

namespace connectivity_page {
inline constexpr USHORT Sites = 1000;
inline constexpr USHORT Run = 1001;
inline constexpr USHORT Beep = 1002;
inline constexpr USHORT Interval = 1003;
inline constexpr USHORT Site = 1004;
inline constexpr USHORT Add = 1005;
inline constexpr USHORT Del = 1006;
inline constexpr USHORT SitesGroup = 1007;
inline constexpr USHORT RunProgram = 1008;
inline constexpr USHORT IntervalGroup = 1009;
inline constexpr USHORT Seconds = 1010;
inline constexpr USHORT Update = 1011;
inline constexpr USHORT LossGroup = 1012;
inline constexpr USHORT ChooseRunProgram = 1014;
inline constexpr USHORT RunParameters = 1020;
inline constexpr USHORT Notify = 1021;
}  // namespace connectivity_page

namespace source_page {
inline constexpr USHORT ThisComputer = 1000;
inline constexpr USHORT Remote = 1001;
inline constexpr USHORT Url = 1002;
inline constexpr USHORT UserText = 1003;
inline constexpr USHORT User = 1004;
inline constexpr USHORT PasswordText = 1005;
inline constexpr USHORT Password = 1006;
inline constexpr USHORT Example = 1007;
inline constexpr USHORT SourceGroup = 1008;
inline constexpr USHORT StateGroup = 1009;
inline constexpr USHORT State = 1010;
}  // namespace source_page

// Text limit of the entry fields, in bytes: all that a setting keeps. A site of the site list
// keeps at most kStoredTextLength.
inline constexpr LONG kLongFieldLimit = 261;
inline constexpr LONG kStoredTextLength = 260;
