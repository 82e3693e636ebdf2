#include "platform/x11/keyboard.hpp"

#include "platform/x11/keymap_watch.hpp"

#include <cstdlib>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>
// The XKB header names a field after a C++ keyword.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

namespace inkvane::x11 {

namespace {

std::string utf8Of(xkb_state* state, xkb_keycode_t key)
{
    char buffer[64];
    int n = xkb_state_key_get_utf8(state, key, buffer, sizeof buffer);
    if (n <= 0 || n >= static_cast<int>(sizeof buffer))
        return {};
    std::string text(buffer, static_cast<std::size_t>(n));
    // Control characters (Return, Escape, Control+letter) type no text.
    if (text.size() == 1 && (static_cast<unsigned char>(text[0]) < 0x20 || text[0] == 0x7f))
        return {};
    return text;
}

} // namespace

XkbSetup setUpXkb(xcb_connection_t* connection)
{
    XkbSetup setup;
    std::uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr))
        return setup;
    setup.firstEvent = firstEvent;
    std::uint16_t const events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    xcb_xkb_select_events(connection, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xFF, 0xFF, nullptr);
    std::uint32_t const flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    auto* flags = xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
    setup.detectableAutoRepeat = flags && (flags->value & flag) != 0;
    std::free(flags);
    return setup;
}

Keyboard::Keyboard(xcb_connection_t* connection, std::string const& display)
    : m_connection(connection)
{
    // Watching first: a change after the keymap is read below must have a reading.
    m_watch = std::make_unique<KeymapWatch>(display);
    auto const xkb = setUpXkb(connection);
    if (xkb.firstEvent == 0)
        return;
    m_xkbFirstEvent = xkb.firstEvent;
    m_detectable = xkb.detectableAutoRepeat;
    m_device = xkb_x11_get_core_keyboard_device_id(connection);
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    loadKeymap();
}

Keyboard::~Keyboard()
{
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

void Keyboard::loadKeymap()
{
    if (!m_context || m_device < 0)
        return;
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(m_context, m_connection, m_device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return;
    useKeymap(keymap);
}

bool Keyboard::handleEvent(xcb_generic_event_t const& event)
{
    std::uint8_t const type = event.response_type & 0x7F;
    if (m_xkbFirstEvent == 0)
        return type == XCB_MAPPING_NOTIFY;
    // XKB announces every change that a core notice announces, with its time.
    if (type == XCB_MAPPING_NOTIFY)
        return true;
    if (type != m_xkbFirstEvent)
        return false;
    auto const& e = reinterpret_cast<xcb_xkb_map_notify_event_t const&>(event);
    if (e.xkbType != XCB_XKB_NEW_KEYBOARD_NOTIFY && e.xkbType != XCB_XKB_MAP_NOTIFY)
        return false;
    // XKB tells of a change once for each keyboard device it touches; the core keyboard's notice stands for it.
    if (e.deviceID == m_device)
        changeKeymap(e.time);
    return true;
}

void Keyboard::changeKeymap(xcb_timestamp_t time)
{
    m_sameTime = time == m_lastChange ? m_sameTime + 1 : 0;
    m_lastChange = time;
    auto reading = m_watch->readingFor(time, m_sameTime);
    if (reading && reading->superseded)
        return;
    if (reading && reading->keymap)
        useKeymap(reading->keymap.release());
    else
        loadKeymap();
}

void Keyboard::useKeymap(xkb_keymap* keymap)
{
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        xkb_keymap_unref(keymap);
        return;
    }
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_state = state;
}

TranslatedKey Keyboard::translate(xcb_keycode_t key, std::uint16_t state)
{
    TranslatedKey result;
    if (!m_state)
        return result;
    // A core event's state holds the eight real modifiers in its low byte and the group in bits 13 and 14.
    xkb_state_update_mask(m_state, 0, 0, 0, 0, 0, 0);
    result.unmodifiedText = utf8Of(m_state, key);
    xkb_layout_index_t const group = (state >> 13) & 0x3;
    xkb_state_update_mask(m_state, state & 0xFF, 0, 0, 0, 0, group);
    result.text = utf8Of(m_state, key);
    xkb_keysym_t const* syms = nullptr;
    xkb_layout_index_t const layout = xkb_state_key_get_layout(m_state, key);
    int n = xkb_keymap_key_get_syms_by_level(m_keymap, key, layout == XKB_LAYOUT_INVALID ? 0 : layout, 0, &syms);
    if (n > 0)
        result.symbol = xkb_keysym_to_lower(syms[0]);
    return result;
}

bool KeyRepeatFilter::press(xcb_keycode_t key, xcb_timestamp_t time)
{
    KeyState& state = m_keys[key];
    bool const repeat = state.down || (!m_detectable && state.released && state.releaseTime == time);
    state.down = true;
    state.released = false;
    return !repeat;
}

void KeyRepeatFilter::release(xcb_keycode_t key, xcb_timestamp_t time)
{
    KeyState& state = m_keys[key];
    state.down = false;
    state.released = true;
    state.releaseTime = time;
}

} // namespace inkvane::x11
