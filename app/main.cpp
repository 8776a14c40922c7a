#include <cstdio>

#include "app/startup.h"
#include "pm/driver.h"

int main() {
    if (!pm::openX11Driver()) {
        std::fprintf(stderr, "tarvex-monitor: cannot open the X display (is DISPLAY set?)\n");
        return 1;
    }
    pm::quitOnTerminationSignals();
    return monitorMain();
}
