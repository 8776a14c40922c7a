// The pointer: where the last mouse event was, the pointer shape the windows ask for, shown on
// the top-level window the pointer is over.
#include "pm/win/win_internal.h"

namespace pm {

namespace {
POINTL gLastMouse;
LONG currentPointer = SPTR_ARROW;
HWND pointerTop = 0;
}  // namespace

POINTL lastMousePos() { return gLastMouse; }

void setLastMousePos(POINTL p) { gLastMouse = p; }

void pointerOver(HWND top) {
    if (top == pointerTop) return;
    pointerTop = top;
    Window* t = window(top);
    if (t && t->host) driver().setPointer(t->host, currentPointer);
}

}  // namespace pm

using namespace pm;

BOOL WinQueryPointerPos(HWND, POINTL* pt) {
    if (!pt) return FALSE;
    if (!driver().queryPointerPos(pt)) *pt = gLastMouse;
    return TRUE;
}

HPOINTER WinQuerySysPointer(HWND, LONG id, BOOL) {
    return (id >= SPTR_ARROW && id <= SPTR_SIZENS) ? static_cast<HPOINTER>(id) : 0;
}

BOOL WinSetPointer(HWND, HPOINTER ptr) {
    if (ptr < static_cast<HPOINTER>(SPTR_ARROW) || ptr > static_cast<HPOINTER>(SPTR_SIZENS)) return FALSE;
    LONG shape = static_cast<LONG>(ptr);
    Window* t = window(pointerTop);
    if (shape != currentPointer || !t) {
        currentPointer = shape;
        if (t && t->host) driver().setPointer(t->host, shape);
    }
    return TRUE;
}

HPOINTER WinQueryPointer(HWND) { return static_cast<HPOINTER>(currentPointer); }

