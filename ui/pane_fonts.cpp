// A pane's font lives in the pane window as its font presentation parameter.
#include <cstring>

#include "pm/win/win.h"
#include "ui/palette.h"

void setPaneFont(HWND pane, const char* font) {
    WinSetPresParam(pane, PP_FONTNAMESIZE, static_cast<ULONG>(std::strlen(font) + 1),
                    const_cast<char*>(font));
}

void queryPaneFont(HWND pane, StringSetting& setting) {
    char buf[128] = {};
    ULONG found = 0;
    ULONG len = WinQueryPresParam(pane, PP_FONTNAMESIZE, 0, &found, sizeof buf, buf, QPF_NOINHERIT);
    if (found != PP_FONTNAMESIZE || len == 0) return;
    // The value's length counts its NUL; a value that filled the buffer is cut at its last byte.
    buf[len < sizeof buf ? len : sizeof buf - 1] = 0;
    setting.set(buf);
}
