#include "samplers/sampler_clock.h"

#include "pm/dos/dos.h"

namespace {
APIRET systemMsCount(ULONG* ms) { return DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, ms, sizeof *ms); }
}  // namespace

// Constant-initialised: InterfaceStats reads the clock while static objects are being built.
constinit const SamplerClock systemSamplerClock = {systemMsCount, DosTmrQueryFreq, DosTmrQueryTime};
constinit SamplerClock samplerClock = {systemMsCount, DosTmrQueryFreq, DosTmrQueryTime};

ULONG samplerMsCount() {
    ULONG ms = 0;
    return samplerClock.queryMsCount(&ms) == NO_ERROR ? ms : 0;
}
