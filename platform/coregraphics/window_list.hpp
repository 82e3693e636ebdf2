#pragma once

#include "platform/appkit/geometry.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The system's window list: one entry per window of every application, front to back, each field present only when
// the window server knows it. Bounds are in top-left points (origin at the main display's top-left, y down).
namespace inkvane::coregraphics {

using WindowId = std::uint32_t;
inline constexpr WindowId kNullWindowId = 0;

// Options of copyWindowInfo and windowListCreateImage; they combine by bitwise or.
inline constexpr std::uint32_t kWindowListOptionAll = 0;
inline constexpr std::uint32_t kWindowListOptionOnScreenOnly = 1;
inline constexpr std::uint32_t kWindowListOptionIncludingWindow = 8;
inline constexpr std::uint32_t kWindowListExcludeDesktopElements = 16;

struct WindowEntry {
    std::optional<WindowId> number;
    std::optional<std::int32_t> layer;
    std::optional<float> alpha;
    std::optional<appkit::Rect> bounds;
    std::optional<std::string> name;
    std::optional<std::string> ownerName;
    std::optional<std::int32_t> ownerPid;
};

// The windows that option selects: with kWindowListOptionIncludingWindow only relativeToWindow (mapped or not);
// with kWindowListOptionOnScreenOnly the mapped ones; kWindowListExcludeDesktopElements leaves out desktop windows.
// Nothing when the window server cannot be asked. Headless, the program's own windows are all there is. Thread-safe.
std::optional<std::vector<WindowEntry>> copyWindowInfo(std::uint32_t option, WindowId relativeToWindow);

} // namespace inkvane::coregraphics
