// An exclusive lock on a file, held until the process ends: one running copy per resource (a
// profile, say). The lock is the kernel's (flock), so it goes with the process however it ends,
// and programs the process starts do not inherit it.
#pragma once

#include <sys/types.h>

#include <string>

namespace pm {

struct ProcessLock {
    enum class Outcome {
        taken,        // this process holds the lock now (or already held it)
        heldElsewhere,  // another process holds it: holder names it when it could be read
        unavailable,  // the lock file cannot be opened or created; error says why
    };
    Outcome outcome = Outcome::unavailable;
    pid_t holder = 0;
    int error = 0;
};

// Takes the lock of lockPath (created with mode 0600 when missing) without waiting and writes
// this process's id into it. The lock stays until the process ends; taking it again in the
// same process answers taken.
ProcessLock lockForProcess(const std::string& lockPath);

}  // namespace pm
