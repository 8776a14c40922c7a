/*
 * Turns the current meter values into the one or two short lines that a pane shows.
 * buildPaneTextAs empties both lines and passes them to the builder for the pane's meter, which
 * appends pieces as the settings and a PaneTextForm ask. buildFittingPaneText goes through the
 * forms from the fullest to the shortest, building and measuring again until both lines fit. Each
 * value is loaded on its own with relaxed order, so the figures of one line may come from
 * different readings.
 */
#include "ui/pane_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ids.h"
#include "core/meter_status.h"
#include "core/settings.h"
#include "pm/dos/dos_time.h"
#include "samplers/interface_stats.h"
#include "ui/meter_painting.h"

namespace {
constexpr auto relaxed = std::memory_order_relaxed;

// Appends formatted text to a pane line, which holds 255 characters at most.
void append(char* line, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Writes from the NUL that ends the line so far, so the line must be a terminated string before
// the first call. A piece that does not fit is cut at the end of the buffer, and a full line stays
// as it is.
void append(char* line, const char* format, ...) {
    size_t len = std::strlen(line);
    if (len >= kPaneLineSize - 1) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + len, kPaneLineSize - len, format, args);
    va_end(args);
}

// Three significant digits at most of x in [0, 1000): "1.2", "21.3", "948".
void formatScaled(char* buffer, double x, const char* unit) {
    // The limit is 99.95 because one decimal would round anything above it to "100.0", four
    // digits: 99.96 takes the other branch and becomes "100".
    if (x < 99.95)
        std::snprintf(buffer, kByteCountSize, "%.1f%s", x, unit);
    else
        std::snprintf(buffer, kByteCountSize, "%.0f%s", x, unit);
}

// Holds its own text, so several figures can be arguments of the same append call without
// overwriting each other.
struct Amount {
    char text[kByteCountSize];
    Amount(uint64_t v, bool compact) {
        if (compact)
            formatCompactBytes(text, v);
        else
            formatByteCount(text, v);
    }
};

void buildTrafficText(bool twoLines, const PaneTextForm& f, char* mainLine, char* secondLine) {
    int32_t totals = Settings.iIPTotals;
    // With iIPTotals at 0 both lines stay empty.
    if (totals == 0) return;
    const char* rate = f.rateUnits ? "/s" : "";
    Amount in(trafficInRate.load(relaxed), f.compactUnits);
    Amount out(trafficOutRate.load(relaxed), f.compactUnits);
    // Only setting 1 with two lines puts "in" above "out"; otherwise both rates share the main
    // line as in:out. In either layout the "?" of a stale meter appears once, on the main line.
    if (totals == 1 && twoLines) {
        append(mainLine, "%s%s in%s", in.text, rate, meterStatus(Meter::traffic).stale ? "?" : "");
        append(secondLine, "%s%s out", out.text, rate);
        return;
    }
    append(mainLine, "%s%s:%s%s", in.text, rate, out.text, rate);
    if (meterStatus(Meter::traffic).stale) append(mainLine, "?");
    // The totals need setting 2 and a form that still has them; the shorter forms drop them while
    // the rates stay.
    if (totals != 2 || !f.totals) return;
    Amount inTotal(trafficInTotal.load(relaxed), f.compactUnits);
    Amount outTotal(trafficOutTotal.load(relaxed), f.compactUnits);
    if (twoLines)
        append(secondLine, "Total %s in :%s out", inTotal.text, outTotal.text);
    else
        append(mainLine, " (%s:%s)", inTotal.text, outTotal.text);
}

void formatUptime(char* up, size_t size, const PaneTextForm& f) {
    ULONG days = Settings.uptime.days.load(relaxed), hours = Settings.uptime.hours.load(relaxed);
    ULONG minutes = Settings.uptime.minutes.load(relaxed), seconds = Settings.uptime.seconds.load(relaxed);
    // Days other than 0 are written in every form, so a shorter form loses no time but seconds:
    // without seconds, 3 hours 5 minutes is [03:05] and two days more make it [2:03:05].
    bool withDays = f.uptimeZeroDays || days != 0;
    if (withDays && f.uptimeSeconds)
        std::snprintf(up, size, "[%u:%02u:%02u:%02u]", days, hours, minutes, seconds);
    else if (withDays)
        std::snprintf(up, size, "[%u:%02u:%02u]", days, hours, minutes);
    else if (f.uptimeSeconds)
        std::snprintf(up, size, "[%02u:%02u:%02u]", hours, minutes, seconds);
    else
        std::snprintf(up, size, "[%02u:%02u]", hours, minutes);
}

void buildMemoryText(bool twoLines, const PaneTextForm& f, char* mainLine, char* secondLine) {
    if (Settings.iRAMText) {
        uint64_t free = Settings.freeMemory.load(relaxed);
        if (f.compactUnits) {
            char text[kByteCountSize];
            formatCompactBytes(text, free);
            append(mainLine, "%s", text);
        } else {
            // Whole KiB, cut and not rounded: 2047 bytes show as 1K.
            append(mainLine, "%lluK", static_cast<unsigned long long>(free / 1024));
        }
        if (meterStatus(Meter::memory).stale) append(mainLine, "?");
    }
    if (Settings.iRAMUptime && f.uptime) {
        char up[kPaneLineSize];
        formatUptime(up, sizeof up, f);
        if (twoLines)
            append(secondLine, "%s", up);
        else
            append(mainLine, " %s", up);
    }
    if (Settings.iRAMClock && f.clock) {
        DATETIME now;
        // The time is read while the text is built, so each form tried takes it anew. It goes on
        // the main line even when there are two lines.
        DosGetDateTime(&now);
        append(mainLine, " [%02u:%02u:%02u]", now.hours, now.minutes, now.seconds);
    }
}

// The count of the last successful check; a "?" after it while the checks fail, and alone when
// no check has succeeded yet.
void buildMailText(const PaneTextForm& f, char* mainLine) {
    // One status serves all the tests below, so the choice of branch and the "?" cannot disagree.
    MeterStatus status = meterStatus(Meter::mail);
    if (status.stale && !status.everRead) {
        append(mainLine, "?");
        return;
    }
    int32_t count = Settings.mailCount.load(relaxed);
    if (f.compactCounts) {
        char text[kByteCountSize];
        formatCompactCount(text, count);
        append(mainLine, "%s%s", text, status.stale ? "?" : "");
    } else {
        append(mainLine, "%d%s", count, status.stale ? "?" : "");
    }
}
}  // namespace

// The unit is chosen from the exact value, before rounding, so 1048575 is still written in K, as
// "1024.0K".
void formatByteCount(char* buffer, uint64_t value) {
    if (value >= 1048576)
        std::snprintf(buffer, kByteCountSize, "%.1fM", static_cast<double>(value) / 1048576.0);
    else if (value < 1024)
        std::snprintf(buffer, kByteCountSize, "%u", static_cast<unsigned>(value));
    else
        std::snprintf(buffer, kByteCountSize, "%.1fK", static_cast<double>(value) / 1024.0);
}

void formatCompactBytes(char* buffer, uint64_t value) {
    static const char* units[] = {"K", "M", "G", "T", "P", "E"};
    // Plain bytes stop at 999, not 1023, to keep to three digits: 1000 bytes are already "0.98K".
    if (value < 1000) {
        std::snprintf(buffer, kByteCountSize, "%u", static_cast<unsigned>(value));
        return;
    }
    double x = static_cast<double>(value) / 1024.0;
    int u = 0;
    // 1000 and more of a unit is written in the next one: 1000K is 0.98M.
    while (x >= 999.5 && u < 5) {
        x /= 1024.0;
        ++u;
    }
    // The loop can leave x as low as 999.5 / 1024, about 0.976, where one decimal would hide the
    // difference from 1. From 0.995 on two decimals would round to 1.00, so formatScaled writes
    // "1.0" instead.
    if (x < 0.995)
        std::snprintf(buffer, kByteCountSize, "%.2f%s", x, units[u]);
    else
        formatScaled(buffer, x, units[u]);
}

void formatCompactCount(char* buffer, int64_t value) {
    static const char* units[] = {"k", "M", "G"};
    // Negative values also take this way out and are written in full.
    if (value < 1000) {
        std::snprintf(buffer, kByteCountSize, "%lld", static_cast<long long>(value));
        return;
    }
    double x = static_cast<double>(value) / 1000.0;
    int u = 0;
    // Comparing with 999.5 keeps "%.0f" from giving "1000k": 999500 makes x exactly 999.5, so it
    // is divided once more and written as "1.0M".
    while (x >= 999.5 && u < 2) {
        x /= 1000.0;
        ++u;
    }
    // Counts have no fraction to speak of beyond ten: 12k, not 12.3k.
    if (x < 9.95)
        std::snprintf(buffer, kByteCountSize, "%.1f%s", x, units[u]);
    else
        std::snprintf(buffer, kByteCountSize, "%.0f%s", x, units[u]);
}

PaneTextForm paneTextForm(int level) {
    PaneTextForm f;
    // The "/s" follows the setting alone. Level 3 turns compact units on for everybody but leaves
    // rateUnits as it is, since a longer rate would work against the shortening.
    f.compactUnits = f.rateUnits = Settings.iCompactUnits != 0;
    if (level >= 1) f.uptimeSeconds = false;
    if (level >= 2) f.uptimeZeroDays = false;
    if (level >= 3) f.compactUnits = f.compactCounts = true;
    if (level >= 4) f.totals = false;
    // The clock goes first, then the uptime instead of it, then both.
    if (level == 5 || level >= 7) f.clock = false;
    if (level >= 6) f.uptime = false;
    return f;
}

void buildPaneTextAs(ULONG paneId, bool twoLines, const PaneTextForm& form, char* mainLine, char* secondLine) {
    // The builders only append, so what an earlier, wider form left behind has to go first. A pane
    // id without a builder ends with two empty lines.
    mainLine[0] = 0;
    secondLine[0] = 0;
    switch (paneId) {
    case ID_MAIL_PANE: buildMailText(form, mainLine); break;
    case ID_TRAFFIC_PANE: buildTrafficText(twoLines, form, mainLine, secondLine); break;
    case ID_MEMORY_PANE: buildMemoryText(twoLines, form, mainLine, secondLine); break;
    default: break;
    }
}

void buildPaneText(ULONG paneId, bool twoLines, char* mainLine, char* secondLine) {
    buildPaneTextAs(paneId, twoLines, paneTextForm(0), mainLine, secondLine);
}

void buildFittingPaneText(ULONG paneId, bool twoLines, LONG width, TextWidthFn textWidth, void* context,
                          char* mainLine, char* secondLine) {
    for (int level = 0; level < kPaneTextForms; ++level) {
        buildPaneTextAs(paneId, twoLines, paneTextForm(level), mainLine, secondLine);
        // Both lines are measured, the empty one too. The text that fits is already in the
        // caller's buffers, so nothing is copied.
        if (textWidth(context, mainLine) <= width && textWidth(context, secondLine) <= width) return;
    }
    mainLine[0] = 0;
    secondLine[0] = 0;
}
