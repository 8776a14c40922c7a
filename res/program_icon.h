// The program's icon (resources 255 and 257: the monitor's frame and the settings notebook),
// made at build time from the PNG files under res/icons/hicolor, and its window class.
#pragma once

#include <cstddef>

#include "pm/shl/program_identity.h"

inline constexpr const char kWindowClass[] = "tarvex-monitor";

// One image per size, smallest first.
extern const pm::IconImage programIconImages[];
extern const size_t programIconImageCount;

// Makes the class and the icon known to the platform; before the window system starts.
void registerProgramIdentity();
