// Every test program starts on the null driver: windows are drawn into surfaces the tests read
// back, and input is scripted. The display tests open the X11 driver over it.
#include "pm/drivers/null/null_driver.h"

namespace {
struct InstallNullDriver {
    InstallNullDriver() { pm::installDriver(pm::nullDriver()); }
} installNullDriver;
}  // namespace
