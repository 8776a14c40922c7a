// Painting of the four meter panes: each paint builds the pane's image off screen and copies it
// onto the pane in one blit.
#pragma once

#include <cstdint>

#include "pm/dlg/controls.h"
#include "pm/types.h"
#include "ui/pane_text.h"

// The smoothed CPU load the CPU pane last showed; rises at once, falls halfway per paint.
// Main thread only.
extern int32_t cpuShownLoad;

// Width and height of a text in ps's current font; either output may be null.
void measureText(HPS ps, const char* text, LONG* width, LONG* height);

// Paints pane paneId, whose rectangle is paneRect, onto its PS.
void drawMeterPane(ULONG paneId, HPS panePS, const RECTL& paneRect);

// The owner-draw entry for WM_CONTROL with BN_PAINT from pane paneId: paints the record's
// window onto the record's PS.
void paintMeterPane(ULONG paneId, const USERBUTTON* button);
