/*
 * Reads and rewrites the "size.face" font texts and gives all four panes a new point size.
 * setPaneTextSize stores each new font in its setting, sets it on the pane if that window exists,
 * and then scales the frame by the new size over the old one.
 */
#include "ui/pane_text_size.h"

#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/settings.h"
#include "pm/win/win.h"
#include "ui/palette.h"

LONG fontPoints(const char* font) {
    if (!font) return 8;
    char* end = nullptr;
    long points = std::strtol(font, &end, 10);
    // The number must run straight into the dot: "10.Helv" gives 10, while "Helv" and "10 Helv"
    // give 8.
    if (end == font || *end != '.' || points < 1 || points > 999) return 8;
    return static_cast<LONG>(points);
}

std::string fontWithPoints(const char* font, LONG points) {
    const char* dot = font ? std::strchr(font, '.') : nullptr;
    std::string face = dot ? std::string(dot + 1) : std::string("Helv");
    if (face.empty()) face = "Helv";
    return std::to_string(points) + "." + face;
}

void setPaneTextSize(LONG points) {
    // Read before the loop overwrites cFont1; this one size stands for all four panes when the
    // frame is scaled.
    LONG before = fontPoints(Settings.cFont1.str().c_str());
    StringSetting* fonts[4] = {&Settings.cFont1, &Settings.cFont2, &Settings.cFont3, &Settings.cFont4};
    HWND panes[4] = {hwndCpuPane, hwndTrafficPane, hwndMemoryPane, hwndMailPane};
    for (int i = 0; i < 4; ++i) {
        std::string font = fontWithPoints(fonts[i]->str().c_str(), points);
        fonts[i]->set(font.c_str());
        if (panes[i]) setPaneFont(panes[i], font.c_str());
    }
    if (points == before || !MainFrame) return;
    SWP swp;
    if (!WinQueryWindowPos(MainFrame, &swp)) return;
    LONG cx = swp.cx * points / before, cy = swp.cy * points / before;
    // y counts upwards from the bottom, so the top edge is y + cy and y has to move to hold it.
    // From 8 to 12 points, a frame at y 100 with height 60 becomes 90 high at y 70, and its top
    // stays at 160.
    WinSetWindowPos(MainFrame, 0, swp.x, swp.y + swp.cy - cy, cx, cy, SWP_MOVE | SWP_SIZE);
}
