#include "pm/win/win.h"
#include "ui/meter_painting.h"
#include "ui/pane_tooltips.h"

void paintMeterPane(ULONG paneId, const USERBUTTON* button) {
    if (!button) return;
    RECTL rect;
    if (!WinQueryWindowRect(button->hwnd, &rect)) return;
    drawMeterPane(paneId, button->hps, rect);
    // The tip follows the figures: it is built with every paint, and one shown changes with it.
    WinSetToolTip(button->hwnd, paneToolTip(paneId).c_str());
}
