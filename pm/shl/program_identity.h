// Who the program is to the desktop: the class name its windows carry, by which the desktop
// matches them to the program's menu entry, and the icon every one of its windows shows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pm {

// A square image: size × size pixels of 4 bytes (red, green, blue, alpha, not premultiplied),
// rows from the top.
struct IconImage {
    int size = 0;
    const unsigned char* rgba = nullptr;
};

struct ProgramIdentity {
    std::string windowClass;        // lower case, as the desktop entry's file is named
    std::vector<IconImage> icons;   // smallest first
};

// Set once, before the first window is created; the images stay the caller's and must live
// as long as the program.
void setProgramIdentity(const char* windowClass, const IconImage* icons, size_t count);
const ProgramIdentity& programIdentity();

}  // namespace pm
