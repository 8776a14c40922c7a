#include "pm/win.h"
#include "ui/meter_painting.h"

void paintMeterPane(ULONG paneId, HWND pane, HPS panePS) {
    RECTL rect;
    WinQueryWindowRect(pane, &rect);
    drawMeterPane(paneId, panePS, rect);
}
