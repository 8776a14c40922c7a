// Drawing primitives of the meter panes: half rectangles, 3-D bars, scrolling history graphs.
#pragma once

#include <cstdint>

#include "pm/types.h"
#include "samplers/sample_history.h"

// Half selectors for splitRect.
inline constexpr int upperHalf = 0;
inline constexpr int lowerHalf = 1;
inline constexpr int leftHalf = 2;
inline constexpr int rightHalf = 3;

inline constexpr int kHistorySize = SAMPLE_HISTORY_CAPACITY;

// A copy of a sample history, taken under the history's lock, that a paint draws from.
using HistorySnapshot = SampleHistoryCopy;

// Writes into destination the half of source that the selector names; each half is smaller than
// half the source, so two halves are apart by 2 rows (even size) or 1 row (odd).
void splitRect(const RECTL& source, RECTL& destination, int selector);

// A raised bar whose length shows value against maximum (at least 1), growing from the left for
// orientation 1, from the bottom otherwise; never shorter than 3 pels.
void drawBar(HPS ps, const RECTL& rect, uint32_t value, uint32_t maximum, int orientation, LONG color);

// A scrolling line graph of up to two series over a grid; the newest sample at the right. A
// series may be absent (null); a negative maximum is taken from the visible samples. The
// series must not change during the call: pass a HistorySnapshot's arrays.
void drawHistoryGraph(HPS ps, const RECTL& rect, const int32_t* seriesOne, const int32_t* seriesTwo,
                      int32_t maximumOne, int32_t maximumTwo, int32_t count, int32_t phase);

// Full scale of both traffic bars: trafficScale, or with iIPAdaptive the largest rate of the
// whole traffic history.
uint32_t trafficBarScale();
// The adaptive scale of a traffic history: the larger of the two series' largest samples,
// each at least 1.
uint32_t adaptiveTrafficScale(const HistorySnapshot& traffic);
