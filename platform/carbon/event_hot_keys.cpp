#include "platform/carbon/event_hot_keys.hpp"

#include "platform/carbon/key_codes.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/hotkeys.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace inkvane::carbon {

struct EventTarget {};

struct EventHandler {
    EventHandlerProc proc = nullptr;
    std::vector<EventTypeSpec> types;
    void* userData = nullptr;

    bool handles(Event const& event) const
    {
        return std::any_of(types.begin(), types.end(), [&](EventTypeSpec const& t) {
            return t.eventClass == event.eventClass() && t.eventKind == event.eventKind();
        });
    }
};

struct EventHotKey {
    std::uint32_t grabId = 0;
    EventHotKeyId hotKeyId;
};

namespace {

// Exports may come from any thread while presses arrive on the main thread; the lock is never held while a handler
// runs.
struct Manager {
    std::mutex mutex;
    EventTarget dispatcher;
    std::vector<std::unique_ptr<EventHandler>> handlers;
    std::map<std::uint32_t, std::unique_ptr<EventHotKey>> hotKeys; // by grab id
    std::unique_ptr<x11::HotkeyGrabber> grabber;
    std::uint32_t nextGrabId = 1;
};

Manager& manager()
{
    // Leaked: handlers and grabs live as long as the process.
    static auto& instance = *new Manager;
    return instance;
}

void handleXEvent(xcb_generic_event_t const& xEvent)
{
    Manager& m = manager();
    std::vector<EventHotKeyId> pressed;
    std::vector<EventHandler> handlers;
    {
        std::lock_guard lock(m.mutex);
        for (std::uint32_t grabId : m.grabber->handleEvent(&xEvent)) {
            if (auto it = m.hotKeys.find(grabId); it != m.hotKeys.end())
                pressed.push_back(it->second->hotKeyId);
        }
        if (pressed.empty())
            return;
        for (auto const& h : m.handlers)
            handlers.push_back(*h);
    }
    for (EventHotKeyId const& id : pressed) {
        Event const event(kEventClassKeyboard, kEventHotKeyPressed, id);
        for (auto const& h : handlers) {
            if (h.handles(event))
                h.proc(event, h.userData);
        }
    }
}

// Connects the hotkeys to the shared X connection once; false without a display. Called with the lock held.
bool connectLocked(Manager& m)
{
    if (m.grabber)
        return true;
    x11::Connection* connection = x11::Connection::shared();
    if (!connection)
        return false;
    m.grabber = std::make_unique<x11::HotkeyGrabber>(connection->xcb(), connection->root());
    connection->addEventHandler(handleXEvent);
    return true;
}

} // namespace

Event::Event(std::uint32_t eventClass, std::uint32_t eventKind, EventHotKeyId hotKeyId)
    : m_class(eventClass)
    , m_kind(eventKind)
    , m_hotKeyId(hotKeyId)
{
}

EventTargetRef getEventDispatcherTarget() { return &manager().dispatcher; }

OSStatus installEventHandler(EventTargetRef target, EventHandlerProc handler, std::span<EventTypeSpec const> types,
    void* userData, EventHandlerRef* outRef)
{
    Manager& m = manager();
    if (target != &m.dispatcher || !handler || types.empty())
        return kParamErr;
    std::lock_guard lock(m.mutex);
    if (!connectLocked(m))
        return kEventInternalErr;
    auto entry = std::make_unique<EventHandler>();
    entry->proc = handler;
    entry->types.assign(types.begin(), types.end());
    entry->userData = userData;
    if (outRef)
        *outRef = entry.get();
    m.handlers.push_back(std::move(entry));
    return kNoErr;
}

OSStatus getEventParameter(Event const& event, std::uint32_t name, std::uint32_t type, std::size_t size, void* out)
{
    bool const isHotKey = event.eventClass() == kEventClassKeyboard && event.eventKind() == kEventHotKeyPressed;
    if (!isHotKey || name != kEventParamDirectObject || type != kTypeEventHotKeyId)
        return kEventParameterNotFoundErr;
    EventHotKeyId const id = event.hotKeyId();
    if (!out || size < sizeof id)
        return kParamErr;
    std::memcpy(out, &id, sizeof id);
    return kNoErr;
}

OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyId hotKeyId,
    EventTargetRef target, std::uint32_t /*options*/, EventHotKeyRef* outRef)
{
    Manager& m = manager();
    if (target != &m.dispatcher || !outRef)
        return kParamErr;
    *outRef = nullptr;
    std::optional<std::uint32_t> const keysym = keysymForKeyCode(keyCode);
    if (!keysym)
        return kEventHotKeyInvalidErr;
    std::lock_guard lock(m.mutex);
    if (!connectLocked(m))
        return kEventInternalErr;
    std::uint32_t const grabId = m.nextGrabId++;
    switch (m.grabber->grab(grabId, *keysym, xModifiersFor(modifiers))) {
    case x11::HotkeyGrabber::GrabStatus::UnknownKey: return kEventHotKeyInvalidErr;
    case x11::HotkeyGrabber::GrabStatus::Taken: return kEventHotKeyExistsErr;
    case x11::HotkeyGrabber::GrabStatus::Grabbed: break;
    }
    auto hotKey = std::make_unique<EventHotKey>(EventHotKey {grabId, hotKeyId});
    *outRef = hotKey.get();
    m.hotKeys.emplace(grabId, std::move(hotKey));
    return kNoErr;
}

OSStatus unregisterEventHotKey(EventHotKeyRef hotKey)
{
    Manager& m = manager();
    std::lock_guard lock(m.mutex);
    auto it = std::find_if(
        m.hotKeys.begin(), m.hotKeys.end(), [&](auto const& entry) { return entry.second.get() == hotKey; });
    if (!hotKey || it == m.hotKeys.end())
        return kParamErr;
    m.grabber->ungrab(it->first);
    m.hotKeys.erase(it);
    return kNoErr;
}

} // namespace inkvane::carbon
