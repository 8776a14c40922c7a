// Painting of the four meter panes: each paint builds the pane's image off screen and copies it
// onto the pane in one blit.
#pragma once

#include <cstdint>

#include "pm/controls.h"
#include "pm/types.h"

// The smoothed CPU load the CPU pane last showed; rises at once, falls halfway per paint.
// Main thread only.
extern int32_t cpuShownLoad;

// Pane ids.
inline constexpr ULONG kMailPaneId = 1024;
inline constexpr ULONG kTrafficPaneId = 1025;
inline constexpr ULONG kMemoryPaneId = 1026;
inline constexpr ULONG kCpuPaneId = 1027;

inline constexpr int kPaneLineSize = 256;  // 255 characters and the NUL
inline constexpr int kByteCountSize = 24;  // what formatByteCount writes at most, with the NUL

// A byte count as text: "%u" below 1024, "%.1fK" below 1048576, "%.1fM" from there on.
void formatByteCount(char* buffer, uint64_t value);

// Width and height of a text in ps's current font; either output may be null.
void measureText(HPS ps, const char* text, LONG* width, LONG* height);

// The text lines of the mail, traffic and memory panes from the current values (nothing for the
// CPU pane). Both buffers hold kPaneLineSize bytes and are emptied first.
void buildPaneText(ULONG paneId, bool twoLines, char* mainLine, char* secondLine);

// Paints pane paneId, whose rectangle is paneRect, onto its PS.
void drawMeterPane(ULONG paneId, HPS panePS, const RECTL& paneRect);

// The owner-draw entry for WM_CONTROL with BN_PAINT from pane paneId: paints the record's
// window onto the record's PS.
void paintMeterPane(ULONG paneId, const USERBUTTON* button);
