#pragma once

#include <cmath>
#include <cstdint>

namespace inkvane {

// A colour as 32-bit ARGB, not premultiplied: 0xAARRGGBB.
struct Color {
    std::uint32_t value = 0;

    constexpr Color() = default;
    constexpr explicit Color(std::uint32_t argb)
        : value(argb)
    {
    }

    constexpr int alpha() const { return static_cast<int>((value >> 24) & 0xFF); }
    constexpr int red() const { return static_cast<int>((value >> 16) & 0xFF); }
    constexpr int green() const { return static_cast<int>((value >> 8) & 0xFF); }
    constexpr int blue() const { return static_cast<int>(value & 0xFF); }
    constexpr double opacity() const { return alpha() / 255.0; }

    constexpr Color withAlpha(int a) const
    {
        return Color((static_cast<std::uint32_t>(a & 0xFF) << 24) | (value & 0x00FFFFFF));
    }

    // The relative luminance of the colour's red, green and blue (sRGB), from 0 for black to 1 for white.
    double computeLuminance() const
    {
        auto linear = [](int channel) {
            double const c = channel / 255.0;
            return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(red()) + 0.7152 * linear(green()) + 0.0722 * linear(blue());
    }

    friend constexpr bool operator==(Color, Color) = default;
};

} // namespace inkvane
