#pragma once

#include "platform/display/pixel_rect.hpp"

#include <string>

namespace inkvane::display {

// One display as the display server reports it, in root pixels.
struct MonitorInfo {
    std::string name;
    PixelRect rect;
    bool primary = false;
    bool operator==(MonitorInfo const&) const = default;
};

} // namespace inkvane::display
