// Shell services: starting programs.
#pragma once

#include "pm/types.h"

inline constexpr ULONG CCHMAXPATH = 260;

inline constexpr ULONG PROG_DEFAULT = 0;
inline constexpr ULONG SHE_VISIBLE = 0;
inline constexpr ULONG SHE_INVISIBLE = 1;

// WinStartApp options. SAF_INSTALLEDCMDLINE: use the record's parameters, not the call's.
inline constexpr ULONG SAF_INSTALLEDCMDLINE = 0x0001;

struct PROGTYPE {
    ULONG progc = PROG_DEFAULT;
    ULONG fbVisible = SHE_VISIBLE;
};

// What to start. Length is sizeof(PROGDETAILS).
struct PROGDETAILS {
    ULONG Length = 0;
    PROGTYPE progt;
    PCSZ pszTitle = nullptr;
    PCSZ pszExecutable = nullptr;
    // The parameters as one text: blanks (space, tab) separate words, a double quote starts or
    // ends a group in which blanks belong to the word, and the quotes themselves are dropped.
    // Nothing else is interpreted: no shell ever sees the text.
    PCSZ pszParameters = nullptr;
    // Directory the program starts in; empty or nullptr: this process's current directory.
    PCSZ pszStartupDir = nullptr;
    PCSZ pszIcon = nullptr;
    // Not supported: the program always inherits this process's environment.
    PCSZ pszEnvironment = nullptr;
    SWP swpInitial;
    // When set, the program's arguments exactly as given (ended by nullptr), and the
    // parameters are not used. argv[0] is the executable in both cases.
    const PCSZ* apszArguments = nullptr;
};

// Starts the program with no shell. A bare file name is looked up along PATH. The program inherits
// the environment and descriptors 0 to 2 only, and it is reaped when it ends (by one thread for
// every program started). Returns the
// application handle (the process id), or 0 when nothing was started: no or empty executable, a
// start-up directory of CCHMAXPATH bytes or more, or a program that could not be run.
HAPP WinStartApp(HWND notify, const PROGDETAILS* details, PCSZ parameters, PVOID reserved,
                 ULONG options);

// Splits a parameter text into words by the rule described at PROGDETAILS::pszParameters.
// Returns the number of words; each is stored NUL-terminated in buffer, one after the other, and
// at most maxWords pointers go into words. Text that does not fit the buffer is dropped.
ULONG shlSplitParameters(PCSZ text, char* buffer, ULONG capacity, PCSZ* words, ULONG maxWords);

// Whether a program WinStartApp started is still running.
BOOL shlAppRunning(HAPP app);
