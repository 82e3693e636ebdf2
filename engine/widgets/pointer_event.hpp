#pragma once

#include "engine/painting/geometry.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace inkvane {

enum class PointerDeviceKind { touch, mouse, stylus, invertedStylus, trackpad, unknown };

// "PointerDeviceKind.mouse".
std::string toString(PointerDeviceKind kind);

enum class PointerEventType { down, move, up, cancel, hover };

inline constexpr int kPrimaryButton = 0x01;
inline constexpr int kSecondaryButton = 0x02;
inline constexpr int kMiddleButton = 0x04;

// One pointer event in view coordinates. `buttons` is the set held after the event: an up event carries the buttons
// still held once the released one is up (usually none). Pressure is meaningful for styluses only.
struct PointerEvent {
    PointerEventType type = PointerEventType::hover;
    int pointer = 0;
    PointerDeviceKind kind = PointerDeviceKind::mouse;
    Offset position;
    // Relative to the box that handles the event; filled in on delivery.
    Offset localPosition;
    int buttons = 0;
    double pressure = 1.0;
    std::chrono::microseconds timeStamp { 0 };
};

// The names the handlers are written with.
using PointerDownEvent = PointerEvent;
using PointerMoveEvent = PointerEvent;
using PointerUpEvent = PointerEvent;
using PointerCancelEvent = PointerEvent;
using PointerHoverEvent = PointerEvent;
using PointerEnterEvent = PointerEvent;
using PointerExitEvent = PointerEvent;

} // namespace inkvane
