// Starting programs: the mail reader, the program on new mail and the program for an unreachable
// site. The program's own directory is its start-up directory.
#pragma once

#include <string>

#include "pm/shl/shl.h"
#include "pm/types.h"

// Posted to MainFrame to have its client start a program on the window thread.
// mp1 points to the StringSetting that holds the program's path, mp2 to the StringSetting that
// holds its parameters, or is 0 for none. Both are read when the message is handled, so the
// program started is the one the settings name at that moment; the settings live as long as the
// process, so the message never refers to memory that is gone. The client answers it with
// runProgramMessage(mp1, mp2).
inline constexpr ULONG UM_RUNPROGRAM = 4373;

// The start-up directory for a program path: the path cut at its last '/', the '/' dropped.
// A bare file name gives the empty text (the program then starts in our current directory), and
// a path in the root folder such as "/reader" gives "/". FALSE, with dir empty, when the path
// does not fit the CCHMAXPATH-byte buffer (more than 259 bytes).
BOOL runProgramStartupDir(PCSZ path, char (&dir)[CCHMAXPATH]);

// Starts the program with the parameter text split into words as WinStartApp splits it.
// Returns the application handle, 0 when nothing started (no path, a path of more than 259
// bytes, or a program that does not run).
HAPP runProgram(PCSZ path, PCSZ parameters);

// The same with the program's arguments given one by one (ended by nullptr): each reaches the
// program exactly as given, whatever it contains.
HAPP runProgramWithArguments(PCSZ path, const PCSZ* arguments);

// Starts the program for an event (any text that names it) as runProgram does, or with the
// arguments as runProgramWithArguments does when they are given; but while what was started for
// the same event and program still runs, nothing is started again and 0 is returned: a program
// that waits (a notifier waiting for a click) does not pile up.
HAPP runProgramForEvent(const std::string& event, PCSZ path, PCSZ parameters, const PCSZ* arguments);

// The answer to UM_RUNPROGRAM (see there): the program for the event its setting stands for.
HAPP runProgramMessage(MPARAM mp1, MPARAM mp2);
