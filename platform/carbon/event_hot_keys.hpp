#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// System-wide hotkeys through an event manager: handlers installed on the event dispatcher target receive a
// hot-key-pressed event, whose direct object is the (signature, id) pair the hotkey was registered with. Handlers
// run on the main thread. Backed by key grabs on the X root window; key codes and modifier flags are mapped by
// key_codes.hpp.
namespace inkvane::carbon {

using OSStatus = std::int32_t;

inline constexpr OSStatus kNoErr = 0;
inline constexpr OSStatus kParamErr = -50;
inline constexpr OSStatus kEventInternalErr = -9868;
inline constexpr OSStatus kEventParameterNotFoundErr = -9870;
inline constexpr OSStatus kEventHotKeyExistsErr = -9878;
inline constexpr OSStatus kEventHotKeyInvalidErr = -9879;

constexpr std::uint32_t fourCharCode(char const (&code)[5])
{
    return std::uint32_t(std::uint8_t(code[0])) << 24 | std::uint32_t(std::uint8_t(code[1])) << 16
        | std::uint32_t(std::uint8_t(code[2])) << 8 | std::uint32_t(std::uint8_t(code[3]));
}

inline constexpr std::uint32_t kEventClassKeyboard = fourCharCode("keyb");
inline constexpr std::uint32_t kEventHotKeyPressed = 5;
inline constexpr std::uint32_t kEventParamDirectObject = fourCharCode("----");
inline constexpr std::uint32_t kTypeEventHotKeyId = fourCharCode("hkid");

struct EventHotKeyId {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;
};

struct EventTypeSpec {
    std::uint32_t eventClass = 0;
    std::uint32_t eventKind = 0;
};

// One event as a handler sees it.
class Event {
public:
    Event(std::uint32_t eventClass, std::uint32_t eventKind, EventHotKeyId hotKeyId);
    std::uint32_t eventClass() const { return m_class; }
    std::uint32_t eventKind() const { return m_kind; }
    EventHotKeyId hotKeyId() const { return m_hotKeyId; }

private:
    std::uint32_t m_class;
    std::uint32_t m_kind;
    EventHotKeyId m_hotKeyId;
};

struct EventTarget;
struct EventHandler;
struct EventHotKey;
using EventTargetRef = EventTarget*;
using EventHandlerRef = EventHandler*;
using EventHotKeyRef = EventHotKey*;
using EventHandlerProc = OSStatus (*)(Event const& event, void* userData);

EventTargetRef getEventDispatcherTarget();

// Installs handler for the given event types; the handler stays installed for the life of the process.
// kEventInternalErr without an X display.
OSStatus installEventHandler(EventTargetRef target, EventHandlerProc handler, std::span<EventTypeSpec const> types,
    void* userData, EventHandlerRef* outRef);

// Reads a parameter of event into out: a hot-key-pressed event has one, the direct object of type kTypeEventHotKeyId.
OSStatus getEventParameter(Event const& event, std::uint32_t name, std::uint32_t type, std::size_t size, void* out);

// Registers keyCode with the modifier flags. kEventHotKeyExistsErr when the combination is taken (by another program
// or by an earlier registration), kEventHotKeyInvalidErr for a key code without a key.
OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyId hotKeyId,
    EventTargetRef target, std::uint32_t options, EventHotKeyRef* outRef);
OSStatus unregisterEventHotKey(EventHotKeyRef hotKey);

} // namespace inkvane::carbon
