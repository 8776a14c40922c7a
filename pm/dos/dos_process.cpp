/*
 * Returns the calling process's id from getpid, converted to PID.
 */
#include <unistd.h>

#include "pm/dos/dos.h"

PID DosQueryProcessId() { return static_cast<PID>(getpid()); }
