/*
 * Sets the frame title to the program name, followed by " - " and the source URL's host when one
 * can be read from it.
 */
#include "ui/frame_title.h"

#include <string>

#include "core/globals.h"
#include "core/settings.h"
#include "core/version.h"
#include "pm/tcpip/http_get.h"
#include "pm/win/win.h"

void showSourceInTitle() {
    std::string title = kProgramName;
    const std::string host = pm::httpUrlHost(Settings.cSourceUrl.str().c_str());
    if (!host.empty()) title += " - " + host;
    if (MainFrame) WinSetWindowText(MainFrame, title.c_str());
}
