#pragma once

#include <string>

namespace inkvane::appkit {

// A colour as the window model records it: components and the name of the system colour it came from.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    std::string name;
    bool operator==(Color const&) const = default;

    static Color clear() { return {0, 0, 0, 0, "clearColor"}; }
    // The standard window background (a dark grey, as in a dark appearance).
    static Color windowBackground() { return {0.196, 0.196, 0.196, 1, "windowBackgroundColor"}; }
};

} // namespace inkvane::appkit
