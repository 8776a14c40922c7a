// Popup menus of the X11 driver: the core's menu entries shown as an FLTK popup.
#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>

#include "pm/gpi/font.h"
#include "pm/drivers/x11/x11_identity.h"
#include "pm/drivers/x11/x11_internal.h"
#include "pm/drivers/x11/x11_toolkit_font.h"

namespace pm::x11 {

std::string toolkitLabel(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '~')
            out += '&';
        else if (c == '&')
            out += "&&";
        else
            out += c;
    }
    return out;
}

namespace {

// Labels live in a deque so that their addresses stay put while the menu grows.
void appendMenu(const std::vector<MenuEntry>& items, std::vector<Fl_Menu_Item>& out, std::deque<std::string>& labels) {
    size_t last = SIZE_MAX;  // the previous item of this level, which carries a divider below it
    for (const auto& e : items) {
        if (e.separator) {
            if (last != SIZE_MAX) out[last].flags |= FL_MENU_DIVIDER;
            continue;
        }
        last = out.size();
        labels.push_back(toolkitLabel(e.text));
        Fl_Menu_Item it{};
        it.text = labels.back().c_str();
        it.user_data_ = reinterpret_cast<void*>(static_cast<uintptr_t>(e.id));
        it.flags = (e.disabled ? FL_MENU_INACTIVE : 0) | (e.submenu.empty() ? 0 : FL_SUBMENU);
        it.labelcolor_ = FL_FOREGROUND_COLOR;
        // The toolkit sizes menus in pixels; ours follow the display's resolution as the panes do.
        it.labelsize_ = static_cast<Fl_Fontsize>(FL_NORMAL_SIZE * displayDpi() / 96);
        noteToolkitFont(it.labelfont_, it.labelsize_);
        out.push_back(it);
        if (!e.submenu.empty()) {
            appendMenu(e.submenu, out, labels);
            out.push_back(Fl_Menu_Item{});
        }
    }
}

// The toolkit's popup runs a loop of its own until the menu closes. Our windows must not freeze
// meanwhile: before each wait of that loop the window thread's queue is served (timer ticks,
// posted messages, paints), and a toolkit time-out wakes the loop when our next timer is due.
bool menuOpen = false;
bool pumping = false;

void wakeForTimer(void*) {}

void closeOpenMenu() {
    // The toolkit has no call to close a popup from outside: give it the Esc it closes on.
    if (Fl_Window* grab = Fl::grab()) {
        Fl::e_keysym = FL_Escape;
        Fl::e_length = 0;
        Fl::handle(FL_KEYBOARD, grab);
    }
}

void serveQueueWhileMenuOpen(void*) {
    if (!menuOpen || pumping) return;
    pumping = true;
    // The toolkit's loop does not watch the desktop's connection: it is read on every pass.
    noteDesktopEvents();
    bool quit = false;
    double next = dispatchDuringHostModal(&quit);
    pumping = false;
    Fl::remove_timeout(wakeForTimer);
    if (quit) {
        closeOpenMenu();
        return;
    }
    if (next >= 0) Fl::add_timeout(next, wakeForTimer);
}

USHORT popupMenu(HostWindow, const std::vector<MenuEntry>& items, LONG x, LONG y) {
    std::vector<Fl_Menu_Item> menu;
    std::deque<std::string> labels;
    appendMenu(items, menu, labels);
    menu.push_back(Fl_Menu_Item{});
    // The toolkit places a popup relative to the window of the latest event.
    int rx = static_cast<int>(x), ry = static_cast<int>(screenHeight() - 1 - y);
    // A popup that would run off the bottom of its screen is lined up by the toolkit so that its
    // last item lies at the point, which leaves that item hanging below it: near the bottom edge
    // (a frame docked on a bottom panel) the point is raised by what would hang over.
    int sx = 0, sy = 0, sw = 0, sh = 0;
    Fl::screen_xywh(sx, sy, sw, sh, rx, ry);
    int itemHeight = 0;
    for (const Fl_Menu_Item* m = menu.data(); m && m->text; m = m->next()) {
        int hh = 0;
        m->measure(&hh, nullptr);
        itemHeight = std::max(itemHeight, hh + 4);  // the toolkit's leading between items
    }
    int hang = itemHeight + Fl::box_dy(FL_UP_BOX);
    if (ry + hang > sy + sh) ry = sy + sh - hang;
    int px = rx - (Fl::event_x_root() - Fl::event_x());
    int py = ry - (Fl::event_y_root() - Fl::event_y());
    X11PopupMenuScope scope;
    menuOpen = true;
    Fl::add_check(serveQueueWhileMenuOpen);
    const Fl_Menu_Item* picked = menu[0].popup(px, py);
    Fl::remove_check(serveQueueWhileMenuOpen);
    Fl::remove_timeout(wakeForTimer);
    menuOpen = false;
    if (!picked) return 0;
    return static_cast<USHORT>(reinterpret_cast<uintptr_t>(picked->user_data_));
}

}  // namespace

void fillMenuSlots(Driver& drv) { drv.popupMenu = popupMenu; }

}  // namespace pm::x11
