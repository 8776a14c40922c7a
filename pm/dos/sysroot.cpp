/*
 * Keeps one process-wide root prefix, built on first use, and puts it unchanged before system file
 * paths.
 */
#include "pm/dos/sysroot.h"

namespace pm {
namespace {
std::string& rootRef() {
    static std::string root;
    return root;
}
}  // namespace

const std::string& sysRoot() { return rootRef(); }
void setSysRoot(const std::string& root) { rootRef() = root; }
std::string sysPath(const char* path) { return rootRef() + path; }
}  // namespace pm
