// The one place every reader of system files (/proc, /sys) takes its root from.
// Tests point it at a small fixture tree.
#pragma once

#include <string>

namespace pm {
// The root prefix, "" for the real system.
const std::string& sysRoot();
void setSysRoot(const std::string& root);
// sysRoot() + path, where path starts with '/'.
std::string sysPath(const char* path);
}  // namespace pm
