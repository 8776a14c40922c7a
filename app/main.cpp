#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/profile_lock.h"
#include "app/startup.h"
#include "core/profile_settings.h"
#include "pm/driver.h"
#include "pm/drivers/x11/x11_driver.h"
#include "res/program_icon.h"
#include "samplers/interface_stats.h"

#ifdef TARVEX_LEAK_CHECK_AT_EXIT
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    CommandLine line = parseCommandLine(argc, argv);
    useProfileFile(line.profile);
    if (line.action != CommandAction::run)
        return answerCommandLine(line, line.action == CommandAction::help ? profilePath() : std::string(), stdout, stderr);
    // Before any window: a second monitor on the same profile is refused at once.
    std::string refusal = claimProfile(profilePath());
    if (!refusal.empty()) {
        std::fprintf(stderr, "%s\n", refusal.c_str());
        return 1;
    }
    registerProgramIdentity();
    if (!pm::openX11Driver()) {
        // The window system cannot start: the same end as a failed initialisation, with one
        // line for whoever started the program from a terminal.
        std::fprintf(stderr, "tarvex-monitor: cannot open the X display (is DISPLAY set?)\n");
        return -1;
    }
    pm::quitOnTerminationSignals();
    int rc = monitorMain();
    // The monitor threads are never waited for and may be in the middle of a reading or a probe:
    // the process ends here at once, rather than tearing its records down under them. The
    // interface statistics socket is closed first, as its object's end would.
    interfaceStats.close();
    std::fflush(nullptr);
#ifdef TARVEX_LEAK_CHECK_AT_EXIT
    // _Exit skips the leak check the sanitizer makes at the end of a process: make it here.
    __lsan_do_leak_check();
#endif
    std::_Exit(rc);
}
