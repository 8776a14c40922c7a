// How fresh each meter's figures are: whether its last reading failed, since when, and why.
// Any monitor thread reports here after each reading; the painter marks the figures of a meter
// whose reading failed, and the pane's tooltip tells since when and why.
#pragma once

#include <cstdint>
#include <string>

enum class Meter { cpu, memory, traffic, mail, sites };
inline constexpr int kMeterCount = 5;

struct MeterStatus {
    bool stale = false;       // the last reading failed: what is shown is older
    bool everRead = false;    // some reading succeeded since the program started
    int64_t staleSince = 0;   // seconds since the epoch: the first failure of the present run of them
    int64_t lastSuccess = 0;  // seconds since the epoch, 0 for never
    std::string reason;       // why the last reading failed
};

// A reading failed. The first failure after a success (or after the start) sets the time the
// figures are old since; later ones only replace the reason.
void reportReadingFailed(Meter m, const char* reason);
// A reading succeeded: the meter is fresh again.
void reportReadingOk(Meter m);
// A copy of the meter's status, taken whole.
MeterStatus meterStatus(Meter m);
// Back to the state at start (tests).
void resetMeterStatus(Meter m);

// The clock the reports use, seconds since the epoch; tests may replace it.
extern int64_t (*meterStatusClock)();
