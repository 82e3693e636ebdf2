#include "engine/painting/color.hpp"

#include <cstdio>

namespace engine {

std::string Color::toString() const
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Color(0x%08x)", static_cast<unsigned>(value));
    return buffer;
}

}
