/*
 * Defines the popup menu with its settings submenu and registers it, together with the dialog
 * templates, in one call.
 */
#include "core/ids.h"
#include "pm/win/menus.h"
#include "res/resources.h"

namespace {

const MENUITEMDEF settingsItems[] = {
    {"~General", IDM_GENERAL, MIS_TEXT, nullptr, 0},
    {"~CPU Meter", IDM_CPU, MIS_TEXT, nullptr, 0},
    {"~Memory Meter", IDM_MEMORY, MIS_TEXT, nullptr, 0},
    {"~TCP/IP Traffic", IDM_TRAFFIC, MIS_TEXT, nullptr, 0},
    {"M~ail Checker", IDM_MAIL, MIS_TEXT, nullptr, 0},
    {"C~onnectivity", IDM_CONNECTIVITY, MIS_TEXT, nullptr, 0},
    {"So~urce", IDM_SOURCE, MIS_TEXT, nullptr, 0},
};

// settingsItems has to be defined above this table, because its size is taken here. Separators
// carry neither text nor a command id.
const MENUITEMDEF popupItems[] = {
    {"~About", IDM_ABOUT, MIS_TEXT, nullptr, 0},
    {"~Settings", IDM_SETTINGS, MIS_TEXT | MIS_SUBMENU, settingsItems, sizeof settingsItems / sizeof settingsItems[0]},
    {nullptr, 0, MIS_SEPARATOR, nullptr, 0},
    {"Read ~Mail  ", IDM_READMAIL, MIS_TEXT, nullptr, 0},
    {nullptr, 0, MIS_SEPARATOR, nullptr, 0},
    {"~Close", IDM_CLOSE, MIS_TEXT, nullptr, 0},
};

}  // namespace

void registerResources() {
    registerMenuTemplate(IDM_POPUP, popupItems, sizeof popupItems / sizeof popupItems[0]);
    registerNotebookDialogs();
    registerPageDialogs();
}
