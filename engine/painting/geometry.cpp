#include "engine/painting/geometry.hpp"

#include <cstdio>

namespace engine {

std::string fixedOneDecimal(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // A tie such as 2.25 rounds away from zero, where printf would round it to even.
    double magnitude = std::abs(value);
    if (std::fmod(magnitude * 20, 2) == 1)
        value = std::copysign((std::floor(magnitude * 10) + 1) / 10, value);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string Offset::toString() const { return "Offset(" + fixedOneDecimal(dx) + ", " + fixedOneDecimal(dy) + ")"; }

std::string Size::toString() const
{
    return "Size(" + fixedOneDecimal(width) + ", " + fixedOneDecimal(height) + ")";
}

std::string Rect::toString() const
{
    return "Rect.fromLTRB(" + fixedOneDecimal(left) + ", " + fixedOneDecimal(top) + ", " + fixedOneDecimal(right)
        + ", " + fixedOneDecimal(bottom) + ")";
}

std::string RRect::toString() const
{
    return "RRect.fromLTRBR(" + fixedOneDecimal(rect.left) + ", " + fixedOneDecimal(rect.top) + ", "
        + fixedOneDecimal(rect.right) + ", " + fixedOneDecimal(rect.bottom) + ", " + fixedOneDecimal(radius) + ")";
}

}
