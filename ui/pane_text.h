// The texts of the meter panes: built from the current values in one of several forms, each
// shorter than the one before and all of them true, and the first form that fits the pane chosen.
#pragma once

#include <cstdint>

#include "pm/types.h"

inline constexpr int kPaneLineSize = 256;  // 255 characters and the NUL
inline constexpr int kByteCountSize = 24;  // what formatByteCount writes at most, with the NUL

// A byte count as text: "%u" below 1024, "%.1fK" below 1048576, "%.1fM" from there on.
void formatByteCount(char* buffer, uint64_t value);
// A byte count in compact binary units with at most three significant digits: "948", "1.2K",
// "21.3G", "948M", "0.98G".
void formatCompactBytes(char* buffer, uint64_t value);
// A count in compact decimal units: "999", "1.5k", "12k", "1.2M".
void formatCompactCount(char* buffer, int64_t value);

// What a form of the pane texts holds.
struct PaneTextForm {
    bool compactUnits = false;   // memory and rates in compact units ("21.3G", "1.2K/s")
    bool compactCounts = false;  // the mail count too ("12k")
    bool rateUnits = false;      // rates carry their "/s"
    bool uptimeSeconds = true;
    bool uptimeZeroDays = true;  // the uptime's days when they are 0
    bool totals = true;          // the traffic totals
    bool uptime = true;
    bool clock = true;
};

// The forms in the order they are tried: 0 is the one the settings ask for (compact units by
// iCompactUnits); then without the uptime's seconds; without its days when 0; in compact units,
// mail counts too; without the totals; without the clock; without the uptime but with the clock;
// without either.
inline constexpr int kPaneTextForms = 8;
PaneTextForm paneTextForm(int level);

// The lines of the mail, traffic and memory panes in a form (nothing for the CPU pane). Both
// buffers hold kPaneLineSize bytes and are emptied first.
void buildPaneTextAs(ULONG paneId, bool twoLines, const PaneTextForm& form, char* mainLine, char* secondLine);
// The same in form 0.
void buildPaneText(ULONG paneId, bool twoLines, char* mainLine, char* secondLine);

// The first form whose lines are each at most width wide, as width() measures them; both lines
// empty when even the last form does not fit.
using TextWidthFn = LONG (*)(void* context, const char* text);
void buildFittingPaneText(ULONG paneId, bool twoLines, LONG width, TextWidthFn textWidth, void* context,
                          char* mainLine, char* secondLine);
