#pragma once

#include <cstdint>

namespace inkvane::x11 {

// A window's place on the root in pixels, clamped to what X can hold.
struct PixelGeometry {
    std::int16_t x = 0, y = 0;
    std::uint16_t width = 1, height = 1;
    bool operator==(PixelGeometry const&) const = default;
};

} // namespace inkvane::x11
