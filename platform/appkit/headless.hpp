#pragma once

#include "platform/appkit/event.hpp"
#include "platform/appkit/window_system.hpp"

#include <cstdint>
#include <string>

// The headless window system (no X display): windows live in memory, the pointer is wherever the last injected
// event put it, and tests inject mouse input here.
namespace inkvane::appkit::headless {

WindowSystem& windowSystem();

// Moves the pointer (BL points) without sending an event.
void setMouseLocation(Point location);
// Moves the pointer to location and sends an event of type there (main thread only): to the topmost visible window
// under it that takes mouse events (through the local monitors), else to the global monitors as an event for
// another program. scrollDeltaY is the scroll amount of a scroll-wheel event.
void injectMouseEvent(EventType type, Point location, double scrollDeltaY = 0);
// Sends a key event (keyDown or keyUp) to the key window, through the local monitors; nothing when no window is
// key. keySymbol, characters and modifierFlags as in Event. Main thread only.
void injectKeyEvent(EventType type, std::uint32_t keySymbol, std::string characters = {},
    std::uint64_t modifierFlags = 0, bool isARepeat = false);
// Whether global events are being delivered (a global monitor is installed).
bool globalEventsRunning();

} // namespace inkvane::appkit::headless
