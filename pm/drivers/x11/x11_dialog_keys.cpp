// The toolkit's key events as the dialog manager's keys, and which of them it has first.
#include <FL/Fl.H>

#include <cctype>

#include "pm/win/win.h"
#include "pm/drivers/x11/x11_internal.h"

namespace pm::x11 {

// Turns the toolkit's current key event into a virtual key, a character and modifier flags, and
// sorts out which keys the dialog manager gets before the widgets. The key is read from Fl's
// global event state, so it must be built while that event is still being dispatched.
DialogKey dialogKeyOfEvent() {
    DialogKey k;
    int state = Fl::event_state();
    if (state & FL_SHIFT) k.mods |= KC_SHIFT;
    if (state & FL_CTRL) k.mods |= KC_CTRL;
    if (state & FL_ALT) k.mods |= KC_ALT;
    int key = Fl::event_key();
    switch (key) {
    case FL_Escape: k.vk = VK_ESC; break;
    case FL_Enter: k.vk = VK_NEWLINE; break;
    case FL_KP_Enter: k.vk = VK_ENTER; break;
    case FL_Left: k.vk = VK_LEFT; break;
    case FL_Right: k.vk = VK_RIGHT; break;
    case FL_Up: k.vk = VK_UP; break;
    case FL_Down: k.vk = VK_DOWN; break;
    case FL_Tab: k.vk = VK_TAB; break;
    case FL_Page_Up: k.vk = VK_PAGEUP; break;
    case FL_Page_Down: k.vk = VK_PAGEDOWN; break;
    case FL_BackSpace: k.vk = VK_BACKSPACE; break;
    case FL_F + 4: k.vk = VK_F4; break;
    case ' ': k.vk = VK_SPACE; break;
    default: break;
    }
    // With Alt the toolkit may give no text: the key names the letter.
    if (Fl::event_length() == 1 && static_cast<unsigned char>(Fl::event_text()[0]) >= 0x20)
        k.ch = static_cast<unsigned char>(Fl::event_text()[0]);
    else if ((k.mods & KC_ALT) && key < 0x80 && std::isalnum(key))
        k.ch = static_cast<ULONG>(key);
    // A carriage return, 0x0D, is below the 0x20 limit above, so both Enter keys get their
    // character here.
    if (k.vk == VK_NEWLINE || k.vk == VK_ENTER) k.ch = '\r';
    return k;
}

bool dialogManagerFirst(const DialogKey& k) {
    switch (k.vk) {
    case VK_TAB:
    case VK_ESC:
    case VK_NEWLINE:
    case VK_ENTER: return true;
    // Without Ctrl, paging is offered to the widgets first.
    case VK_PAGEUP:
    case VK_PAGEDOWN: return (k.mods & KC_CTRL) != 0;
    default: break;
    }
    // Alt+O gives true, Ctrl+Alt+O false. The 0x80 bound must precede isalnum, whose argument has
    // to fit an unsigned char.
    return (k.mods & KC_ALT) && !(k.mods & KC_CTRL) && k.ch < 0x80 && std::isalnum(static_cast<int>(k.ch));
}

}  // namespace pm::x11
