#pragma once

#include <cstdint>
#include <string>

namespace engine {

// A 32-bit ARGB colour, not premultiplied.
struct Color {
    uint32_t value = 0xFF000000;

    constexpr Color() = default;
    constexpr Color(uint32_t argb)
        : value(argb)
    {
    }

    constexpr uint8_t alpha() const { return value >> 24; }
    constexpr uint8_t red() const { return (value >> 16) & 0xFF; }
    constexpr uint8_t green() const { return (value >> 8) & 0xFF; }
    constexpr uint8_t blue() const { return value & 0xFF; }
    constexpr double opacity() const { return alpha() / 255.0; }
    constexpr bool operator==(const Color&) const = default;

    // "Color(0xffrrggbb)".
    std::string toString() const;
};

}
