// The X11 driver's file chooser slot (Driver::chooseFile).
#pragma once

#include <string>

#include "pm/driver.h"

int x11ChooseFile(pm::HostWindow owner, const char* title, const char* folder, const char* name, const char* pattern,
                  void (*keepAlive)(), std::string& chosen);
