// What the CPU, memory and traffic samplers tell the meters' status after each reading: fresh,
// or old since when and why, in words that name the machine when it is another one.
#pragma once

#include "core/meter_status.h"
#include "pm/types.h"

// rc is the reading's result: NO_ERROR, or the error of this computer's counters or of the
// remote source (ERROR_NOT_READY: no fetch gave figures lately; ERROR_READ_FAULT: the page
// lacks the figure, named by `figure`).
void reportSamplerReading(Meter meter, APIRET rc, const char* figure);
