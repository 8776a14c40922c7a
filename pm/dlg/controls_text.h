// Text handling shared by entry fields and spin buttons.
#pragma once

#include <string>

#include "pm/types.h"

namespace pm {
// Cuts a UTF-8 text to at most limit bytes without splitting a character.
std::string cutUtf8(const std::string& text, size_t limit);
// Drops the last character of a UTF-8 text.
void dropLastUtf8(std::string& text);
// The character a WM_CHAR message types, or 0 for keys that type nothing (controls, Alt, Ctrl).
ULONG typedChar(MPARAM mp1, MPARAM mp2);
}  // namespace pm
