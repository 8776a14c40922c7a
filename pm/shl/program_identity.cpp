/*
 * Keeps one record for the whole process, which the setter refills in place and readers see by
 * reference.
 */
#include "pm/shl/program_identity.h"

#include <algorithm>

namespace pm {
namespace {
ProgramIdentity& identity() {
    // Built on first use, so reading before any set gives an empty class and no icons.
    static ProgramIdentity id;
    return id;
}
}  // namespace

void setProgramIdentity(const char* windowClass, const IconImage* icons, size_t count) {
    ProgramIdentity& id = identity();
    // A std::string must not be assigned a null pointer.
    id.windowClass = windowClass ? windowClass : "";
    id.icons.clear();
    for (size_t i = 0; i < count; ++i)
        if (icons[i].size > 0 && icons[i].rgba) id.icons.push_back(icons[i]);
    // Sizes given as 48, 0, 16 end up as 16, 48.
    std::sort(id.icons.begin(), id.icons.end(), [](const IconImage& a, const IconImage& b) { return a.size < b.size; });
}

const ProgramIdentity& programIdentity() { return identity(); }

}  // namespace pm
