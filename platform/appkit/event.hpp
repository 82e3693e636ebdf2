#pragma once

#include "platform/appkit/geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Input events and event monitors. Local monitors see the events delivered to the program's own windows, before
// the window does; global monitors see the events that go to other programs. Both run on the main thread.
namespace inkvane::appkit {

class Window;

enum class EventType : int {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    mouseEntered = 8,
    mouseExited = 9, // the pointer left the window
    keyDown = 10,
    keyUp = 11,
    scrollWheel = 22,
};

// Bits of Event::modifierFlags. On X: Shift, Lock, Control, Mod1 (Alt) as option, Mod4 (Super) as command.
namespace modifier {
inline constexpr std::uint64_t capsLock = 1u << 16;
inline constexpr std::uint64_t shift = 1u << 17;
inline constexpr std::uint64_t control = 1u << 18;
inline constexpr std::uint64_t option = 1u << 19;
inline constexpr std::uint64_t command = 1u << 20;
} // namespace modifier

// Where a mouse event came from: a mouse, or a tablet pen that reports pressure.
enum class EventSubtype : int { mouseEvent = 0, tabletPoint = 1 };

// A bit per event type: 1 << type.
using EventMask = std::uint64_t;
constexpr EventMask maskOf(EventType type) { return EventMask {1} << static_cast<int>(type); }

struct Event {
    EventType type = EventType::mouseMoved;
    // In the window's coordinates (points, origin bottom-left of its frame); in screen BL points without a window.
    Point locationInWindow;
    std::weak_ptr<Window> window;
    std::int64_t windowNumber = 0; // native number of the window; 0 without one
    double timestamp = 0; // system uptime in seconds
    std::uint64_t modifierFlags = 0;
    int clickCount = 0;
    double pressure = 0;
    std::int64_t eventNumber = 0;
    double scrollingDeltaY = 0;
    std::uint32_t keyCode = 0;
    EventSubtype subtype = EventSubtype::mouseEvent;
    // Key events: the key's symbol without modifiers (an X key symbol, letters in lower case), the text the key
    // types with the held modifiers and without them (UTF-8, control characters left out), and whether the press is
    // an automatic repeat of a held key.
    std::uint32_t keySymbol = 0;
    std::string characters;
    std::string charactersIgnoringModifiers;
    bool isARepeat = false;

    // A mouse event built from its parts (the form that synthesises one). Null for a type that is not a mouse type.
    static std::optional<Event> mouseEvent(EventType type, Point location, std::uint64_t modifierFlags,
        double timestamp, std::int64_t windowNumber, std::int64_t eventNumber, int clickCount, double pressure);

    // The pointer's current position in screen BL points. Any thread.
    static Point mouseLocation();
};

// An installed monitor; keep it to remove the monitor.
class EventMonitor;
using MonitorHandle = std::shared_ptr<EventMonitor>;

// Runs handler for each local event matching mask; the handler returns the event to deliver (or nullopt to drop it).
MonitorHandle addLocalMonitor(EventMask mask, std::function<std::optional<Event>(Event const&)> handler);
// Runs handler for each event matching mask that is sent to another program. Null when there is no source of
// global events (an X server without XInput 2).
MonitorHandle addGlobalMonitor(EventMask mask, std::function<void(Event const&)> handler);
void removeMonitor(MonitorHandle const& monitor);
// How many monitors are installed (for tests).
int installedMonitorCount();

// The system cursor. Hides are counted: the cursor shows again after as many unhides.
namespace cursor {
void hide();
void unhide();
bool isHidden();
} // namespace cursor

} // namespace inkvane::appkit
