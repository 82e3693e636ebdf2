#pragma once

#include "engine/painting/geometry.hpp"

#include <chrono>
#include <cstdint>
#include <string>

// Pointer events as the engine delivers them to a view, on the UI loop.
namespace inkvane {

enum class PointerDeviceKind { touch, mouse, stylus, invertedStylus, trackpad, unknown };

// "PointerDeviceKind.mouse", the form log lines print.
std::string pointerDeviceKindText(PointerDeviceKind kind);

// Bits of PointerEvent::buttons.
inline constexpr int kPrimaryButton = 1;
inline constexpr int kSecondaryButton = 2;
inline constexpr int kTertiaryButton = 4;

enum class PointerEventType {
    down, // the first button went down
    move, // the pointer moved, or the set of held buttons changed, while a button is held
    up, // the last button was released
    cancel, // the pointer's sequence ended without an up (its view went away)
    hover, // the pointer moved with no button held
    scroll, // a wheel turned; scrollDelta says how far
};

struct PointerEvent {
    PointerEventType type = PointerEventType::hover;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
    std::int64_t viewId = 0;
    // In the view, in points, origin at its top-left corner. After a down, the moves and the up of the same press go
    // to the same view even outside it (the position may then lie outside the view).
    Offset position;
    // The buttons held after the event: a down carries the pressed button, an up the buttons still held (usually 0).
    int buttons = 0;
    // Pressure of a stylus, 0 to 1 (pressureMin 0, pressureMax 1). A device that reports none gives 1.0 with
    // pressureMin = pressureMax = 1.0.
    double pressure = 1.0;
    double pressureMin = 1.0;
    double pressureMax = 1.0;
    // Scroll events: points to scroll by, y growing downwards (a wheel turned away from the user scrolls up).
    Offset scrollDelta;
    // Time since the engine started.
    std::chrono::microseconds timeStamp {0};
};

} // namespace inkvane
