#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace inkvane {

// A native window event; the value's index is Casement's event code.
enum class WindowEventType {
    created,
    destroyed,
    moved,
    resized,
    focused,
    blurred,
    shown,
    hidden,
    activated,
    deactivated
};

inline constexpr int kWindowEventTypeCount = 10;

std::string_view windowEventTypeName(WindowEventType type);
// "WindowEventType.moved".
std::string toString(WindowEventType type);

// One window event as the application sees it. The frame is in Casement's screen coordinates (origin at the
// bottom-left of the main display) and all zero in a created event.
struct WindowEvent {
    WindowEventType type = WindowEventType::created;
    // For created, the number of the show request; otherwise the window's sequential number.
    std::int64_t windowNumber = 0;
    std::string title {};
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // WindowEvent(type: WindowEventType.moved, windowNumber: 3, title: "t", pos: (1.0, 2.0), size: 3.0x4.0)
    std::string toString() const;
};

} // namespace inkvane
