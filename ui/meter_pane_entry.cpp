#include "pm/win.h"
#include "ui/meter_painting.h"

void paintMeterPane(ULONG paneId, const USERBUTTON* button) {
    if (!button) return;
    RECTL rect;
    if (!WinQueryWindowRect(button->hwnd, &rect)) return;
    drawMeterPane(paneId, button->hps, rect);
}
