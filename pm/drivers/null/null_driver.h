// The null driver, for tests that run the window logic without a display, and its controls.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pm/driver.h"

namespace pm {
// The null driver: shows nothing; everything is drawn into surfaces tests can read back. Test
// programs install it (installDriver) before their first window.
Driver nullDriver();

// Queues a step (usually calls of inputMouse / inputKey) that the next wait of the event loop runs;
// this is how a test drives a modal loop such as rectangle tracking.
void nullScript(std::function<void()> step);
// Steps queued and not yet run; and dropping them.
size_t nullScriptPending();
void nullClearScript();
void nullSetDesktopSize(LONG cx, LONG cy);
void nullSetDesktopWindows(const std::vector<DesktopWindow>& windows);
// The beeps (frequency, duration) sounded since the last call.
std::vector<std::pair<ULONG, ULONG>> nullTakeBeeps();
// Restacking requests (host id of the window, host id it went below; 0 for the top).
std::vector<std::pair<unsigned long, unsigned long>> nullTakeRestacks();
// The item the next popup menu returns (0: the menu is dismissed).
void nullChooseMenuItem(USHORT id);
// The tooltip the null driver shows ("" for none), and the last area one was shown for.
std::string nullToolTipShown(RECTL* area = nullptr);
// The items of the last menu popped up, and where; empty when none was since the last call.
std::vector<MenuEntry> nullLastMenuShown(POINTL* at);
}  // namespace pm
