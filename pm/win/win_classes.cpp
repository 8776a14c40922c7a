// Window classes: the procedure, style and window data size registered under a class name.
#include <string>
#include <unordered_map>

#include "pm/win/win_internal.h"

namespace pm {

namespace {
std::unordered_map<std::string, WindowClass>& classes() {
    static std::unordered_map<std::string, WindowClass> c;
    return c;
}
}  // namespace

bool findWindowClass(const char* name, WindowClass* out) {
    std::lock_guard<std::mutex> g(windowTableLock());
    auto it = classes().find(name ? name : "");
    if (it == classes().end()) return false;
    *out = it->second;
    return true;
}

}  // namespace pm

using namespace pm;

BOOL WinRegisterClass(HAB, PCSZ className, PFNWP proc, ULONG classStyle, ULONG cbWindowData) {
    if (!className || !*className) return FALSE;
    std::lock_guard<std::mutex> g(windowTableLock());
    classes()[className] = WindowClass{className, proc, classStyle, cbWindowData};
    return TRUE;
}
