// Connectivity monitor: probes every listed site once per cycle and beeps or starts a program for
// each site that answered neither of its two echo requests.
#pragma once

#include <string>
#include <vector>

#include "pm/types.h"

// Room for the program's arguments: enough for any template and site the settings can hold
// (a template of 261 bytes that is all "%s", each replaced by a site of 260 bytes). Longer
// expansions stop at the end of the room.
inline constexpr ULONG CONN_PARM_SIZE = 34816;
inline constexpr ULONG CONN_MAX_ARGS = 160;

// Builds the program's arguments from the parameter template and a site. The template is
// split into words as WinStartApp splits a parameter text (blanks separate, double quotes group
// and are dropped); "%s" or "%S" stands for the site, which goes into its word exactly as written
// and is never split or interpreted, so a site can neither add nor remove nor split arguments
// (a placeholder alone gives one argument even for an empty site). A "%" followed by any other
// character is kept with that character, which is then an ordinary character of the template; a
// "%" that ends the template is kept. The words go one after the other, each NUL-terminated,
// into buffer, and the expansion stops at its end; args receives a pointer to each word and
// nullptr after the last (at most maxArgs - 1 words). Returns the number of words.
ULONG buildProgramArguments(PCSZ templ, PCSZ site, char* buffer, ULONG capacity, PCSZ* args, ULONG maxArgs);

// What a cycle does outside itself; the platform's table is connectivityPlatform.
struct ConnectivityIo {
    char* (*copySites)();  // a private copy of the site list, or nullptr for none
    void (*releaseSites)(char* sites);
    LONG (*ping)(PCSZ host, LONG tries, LONG size);
    void (*beep)(ULONG hz, ULONG ms);
    // Sleeps up to ms; true when the settings changed meanwhile: the cycle then ends, and the
    // next one takes the new site list.
    bool (*sleep)(ULONG ms);
    void (*runProgram)(PCSZ path, const PCSZ* args);
    // A desktop notification that the site stopped answering (answers false) or answers again
    // (left out when null).
    void (*notify)(PCSZ site, bool answers) = nullptr;
};

// What lives from one cycle to the next: the copy of the site list and the argument room.
struct ConnectivityState {
    char* sites = nullptr;
    char parameters[CONN_PARM_SIZE];
    PCSZ arguments[CONN_MAX_ARGS];
    // The sites whose loss a notification told of and that have not answered since.
    std::vector<std::string> lost;
};

// The seconds of one cycle: iConnInterval kept within 1 to 999.
ULONG connectivityIntervalSeconds();
// The number of entries in a site list text: the pieces between line feeds, where a line feed at
// the very end starts no further entry.
ULONG countSiteEntries(const char* sites);
// One cycle: release the previous copy, take a new one, probe every entry, react, pause; a pause
// that ends for changed settings ends the cycle, so the next one takes them. A site
// that was not answered (ping 0) beeps or starts the program, and the first time after it
// answered (or since the start) tells of the loss in a notification; a site that answers again
// after such a notification gets one more. One that could not be asked at all (ECHO_NO_SOCKET,
// no rights to send echo requests) does none of these. What was found goes to the
// site watch (net/site_watch.h).
void connectivityCycle(ConnectivityState& state, const ConnectivityIo& io);

// The platform's table: copySiteList, pingCount, DosBeep, DosSleep, runProgramWithArguments.
extern const ConnectivityIo connectivityPlatform;

// The settings changed (Apply): the monitor's pause ends now, and a new cycle starts with them.
void wakeConnectivityMonitor();

// Connectivity monitor thread procedure; it has no pane and its parameter is not used.
void connectivityMonitor(HWND unused);
