#include "platform/x11/input_translator.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/system/system_info.hpp"
#include "platform/x11/our_windows.hpp"
#include "platform/x11/window_backend.hpp"

#include <span>
#include <utility>

namespace inkvane::x11 {

using appkit::EventType;

namespace {

// The model's modifier flags of a core event state.
std::uint64_t modifierFlagsOf(std::uint16_t state)
{
    std::uint64_t flags = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        flags |= appkit::modifier::shift;
    if (state & XCB_MOD_MASK_LOCK)
        flags |= appkit::modifier::capsLock;
    if (state & XCB_MOD_MASK_CONTROL)
        flags |= appkit::modifier::control;
    if (state & XCB_MOD_MASK_1)
        flags |= appkit::modifier::option;
    if (state & XCB_MOD_MASK_4)
        flags |= appkit::modifier::command;
    return flags;
}

} // namespace

InputTranslator::InputTranslator(Connection& conn)
{
    m_keyboard = std::make_unique<Keyboard>(conn.xcb(), conn.displayName());
    m_repeats.setDetectable(m_keyboard->detectableAutoRepeat());
    m_tablets = findPressureDevices(conn);
}

void InputTranslator::keyboardLeft()
{
    m_repeats = KeyRepeatFilter();
    m_repeats.setDetectable(m_keyboard->detectableAutoRepeat());
}

void InputTranslator::deliverLocal(
    xcb_window_t window, EventType type, int x, int y, double scroll, std::uint16_t state, xcb_timestamp_t time)
{
    auto entry = entryFor(window);
    if (!entry)
        return;
    auto owner = entry->owner.lock();
    if (!owner)
        return;
    // Only the scale is needed here, on every pointer event, as the events so far left it.
    double const scale = appkit::Screen::cachedScale();
    appkit::Event e;
    e.type = type;
    e.window = owner;
    e.windowNumber = owner->windowNumber();
    e.locationInWindow = {x / scale, (entry->pixelHeight - y) / scale};
    e.timestamp = system::uptime();
    e.clickCount = type == EventType::mouseMoved ? 0 : 1;
    e.scrollingDeltaY = scroll;
    e.modifierFlags = modifierFlagsOf(state);
    if (m_lastTablet && m_lastTablet->time == time) {
        e.subtype = appkit::EventSubtype::tabletPoint;
        e.pressure = m_lastTablet->pressure;
    }
    appkit::Application::shared().sendEvent(e);
}

void InputTranslator::handleTablet(xcb_input_button_press_event_t const& e)
{
    auto it = m_tablets.find(e.sourceid);
    if (it == m_tablets.end())
        return;
    std::span<std::uint32_t const> mask(xcb_input_button_press_valuator_mask(&e),
        static_cast<std::size_t>(xcb_input_button_press_valuator_mask_length(&e)));
    std::span<xcb_input_fp3232_t const> values(
        xcb_input_button_press_axisvalues(&e), static_cast<std::size_t>(xcb_input_button_press_axisvalues_length(&e)));
    if (auto pressure = pressureOf(mask, values, it->second))
        m_lastTablet = TabletSample {e.time, *pressure};
}

// Key events of the program's own windows (the hotkeys' root-window events are not ours).
void InputTranslator::handleKey(xcb_key_press_event_t const& e, bool press)
{
    auto entry = entryFor(e.event);
    if (!entry)
        return;
    auto owner = entry->owner.lock();
    if (!owner)
        return;
    bool repeat = false;
    if (press)
        repeat = !m_repeats.press(e.detail, e.time);
    else
        m_repeats.release(e.detail, e.time);
    TranslatedKey key = m_keyboard->translate(e.detail, e.state);
    appkit::Event event;
    event.type = press ? EventType::keyDown : EventType::keyUp;
    event.window = owner;
    event.windowNumber = owner->windowNumber();
    event.timestamp = system::uptime();
    event.modifierFlags = modifierFlagsOf(e.state);
    event.keyCode = e.detail;
    event.keySymbol = key.symbol;
    event.isARepeat = repeat;
    if (press) {
        event.characters = std::move(key.text);
        event.charactersIgnoringModifiers = std::move(key.unmodifiedText);
    }
    appkit::Application::shared().sendEvent(event);
}

void InputTranslator::handleButton(xcb_button_press_event_t const& e, bool press)
{
    switch (e.detail) {
    case 1:
        deliverLocal(e.event, press ? EventType::leftMouseDown : EventType::leftMouseUp, e.event_x, e.event_y, 0,
            e.state, e.time);
        break;
    case 3:
        deliverLocal(e.event, press ? EventType::rightMouseDown : EventType::rightMouseUp, e.event_x, e.event_y, 0,
            e.state, e.time);
        break;
    case 4:
    case 5:
    case 6:
    case 7:
        if (press)
            deliverLocal(e.event, EventType::scrollWheel, e.event_x, e.event_y,
                e.detail == 4       ? 1.0
                    : e.detail == 5 ? -1.0
                                    : 0.0,
                e.state, e.time);
        break;
    default: break;
    }
}

void InputTranslator::handleMotion(xcb_motion_notify_event_t const& e)
{
    EventType type = (e.state & XCB_BUTTON_MASK_1) ? EventType::leftMouseDragged
        : (e.state & XCB_BUTTON_MASK_3)            ? EventType::rightMouseDragged
                                                   : EventType::mouseMoved;
    deliverLocal(e.event, type, e.event_x, e.event_y, 0, e.state, e.time);
}

void InputTranslator::handleEnter(xcb_enter_notify_event_t const& e)
{
    // The pointer came in without moving, as when a window under it starts to take input: it hovers there now.
    if (e.detail != XCB_NOTIFY_DETAIL_INFERIOR && e.mode == XCB_NOTIFY_MODE_NORMAL)
        deliverLocal(e.event, EventType::mouseEntered, e.event_x, e.event_y, 0, e.state, e.time);
}

void InputTranslator::handleLeave(xcb_leave_notify_event_t const& e)
{
    // The pointer left the window itself (not for a child of it, and not because a grab began).
    auto* backend = backendOf(e.event);
    if (e.detail != XCB_NOTIFY_DETAIL_INFERIOR && e.mode != XCB_NOTIFY_MODE_GRAB && backend
        && backend->pointerLeaves(e.event))
        deliverLocal(e.event, EventType::mouseExited, e.event_x, e.event_y, 0, e.state, e.time);
}

} // namespace inkvane::x11
