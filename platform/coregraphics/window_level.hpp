#pragma once

#include <cstdint>

// The window system's level table: windows of a higher level always stand in front of those of a lower one.
namespace inkvane::coregraphics {

using WindowLevel = std::int32_t;

enum class WindowLevelKey : std::int32_t {
    desktop = 2,
    normal = 4,
    floating = 5,
    dock = 7,
    popUpMenu = 11,
    maximum = 14,
};

// The level of a key; keys not in the table give the normal level.
WindowLevel windowLevelForKey(std::int32_t key);
inline WindowLevel windowLevelForKey(WindowLevelKey key) { return windowLevelForKey(static_cast<std::int32_t>(key)); }

} // namespace inkvane::coregraphics
