// The one place where the programs WinStartApp started are reaped when they end.
#pragma once

#include <sys/types.h>

namespace pm {

// Takes a started child: it is reaped as soon as it ends, by one thread for every child.
void reapWhenEnded(pid_t pid);
// Whether the child is still running (started here and not yet reaped).
bool childRunning(pid_t pid);

}  // namespace pm
