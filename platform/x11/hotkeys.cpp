#include "platform/x11/hotkeys.hpp"

#include "platform/x11/connection.hpp"
#include "platform/x11/keyboard.hpp"

#include <algorithm>
#include <cstdlib>

#include <X11/keysym.h>
// The XKB header names a field after a C++ keyword.
#define explicit xkbExplicit
#include <xcb/xkb.h>
#undef explicit

namespace inkvane::x11 {

namespace {

// Modifier bits that decide whether a press matches a hotkey: Shift, Control and Mod1..Mod5. Lock and Num Lock are
// masked out separately because the hotkey is grabbed under every lock state.
constexpr uint16_t kMatchedModifiers = 0xFF;

uint8_t eventType(xcb_generic_event_t const* event) { return event->response_type & 0x7F; }

} // namespace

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

HotkeyGrabber::HotkeyGrabber(xcb_connection_t* connection, xcb_window_t root)
    : m_connection(connection)
    , m_root(root)
    , m_symbols(xcb_key_symbols_alloc(connection))
{
    m_numLockMask = findNumLockMask();
    auto const xkb = setUpXkb(connection);
    m_xkbFirstEvent = xkb.firstEvent;
    // Without detectable auto-repeat the filter recognises repeats by their paired time stamps instead.
    m_repeats.setDetectable(xkb.detectableAutoRepeat);
}

HotkeyGrabber::~HotkeyGrabber()
{
    for (auto const& [id, grab] : m_grabs)
        ungrabKeys(grab);
    xcb_flush(m_connection);
}

HotkeyGrabber::GrabStatus HotkeyGrabber::grab(uint32_t id, xcb_keysym_t keysym, uint16_t modifiers)
{
    ungrab(id);
    Grab grab {keysym, static_cast<uint16_t>(modifiers & kMatchedModifiers), keycodesOf(keysym)};
    if (grab.keycodes.empty())
        return GrabStatus::UnknownKey;
    // X merges a second grab of ours on the same combination into the first, so two ids cannot share one.
    for (auto const& [otherId, other] : m_grabs) {
        bool const sharesKey = std::find_first_of(other.keycodes.begin(), other.keycodes.end(),
                                   grab.keycodes.begin(), grab.keycodes.end())
            != other.keycodes.end();
        if (other.modifiers == grab.modifiers && sharesKey)
            return GrabStatus::Taken;
    }
    if (!grabKeys(grab))
        return GrabStatus::Taken;
    m_grabs.emplace(id, std::move(grab));
    return GrabStatus::Grabbed;
}

void HotkeyGrabber::ungrab(uint32_t id)
{
    auto it = m_grabs.find(id);
    if (it == m_grabs.end())
        return;
    ungrabKeys(it->second);
    m_grabs.erase(it);
    xcb_flush(m_connection);
}

std::vector<uint32_t> HotkeyGrabber::handleEvent(xcb_generic_event_t const* event)
{
    std::vector<uint32_t> pressed;
    switch (eventType(event)) {
    case XCB_KEY_PRESS: {
        auto const* key = reinterpret_cast<xcb_key_press_event_t const*>(event);
        // Only the root window's key events come from our grabs; the others belong to the program's own windows.
        if (key->event != m_root || !m_repeats.press(key->detail, key->time))
            break;
        uint16_t const ignored = kLockMask | m_numLockMask;
        uint16_t const state = key->state & kMatchedModifiers & ~ignored;
        for (auto const& [id, grab] : m_grabs) {
            bool const keyMatches = std::find(grab.keycodes.begin(), grab.keycodes.end(), key->detail)
                != grab.keycodes.end();
            if (keyMatches && state == (grab.modifiers & ~ignored))
                pressed.push_back(id);
        }
        break;
    }
    case XCB_KEY_RELEASE: {
        auto const* key = reinterpret_cast<xcb_key_release_event_t const*>(event);
        if (key->event == m_root)
            m_repeats.release(key->detail, key->time);
        break;
    }
    case XCB_MAPPING_NOTIFY:
        if (reinterpret_cast<xcb_mapping_notify_event_t const*>(event)->request != XCB_MAPPING_POINTER)
            refreshMapping();
        break;
    default:
        // A client that uses XKB hears of keymap changes from XKB instead of the core event.
        if (m_xkbFirstEvent != 0 && eventType(event) == m_xkbFirstEvent) {
            uint8_t const xkbType = reinterpret_cast<uint8_t const*>(event)[1];
            if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY)
                refreshMapping();
        }
        break;
    }
    return pressed;
}

std::vector<xcb_keycode_t> HotkeyGrabber::keycodesOf(xcb_keysym_t keysym) const
{
    std::vector<xcb_keycode_t> result;
    if (!m_symbols)
        return result;
    Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(m_symbols.get(), keysym));
    for (xcb_keycode_t const* code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code)
        result.push_back(*code);
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

std::vector<uint16_t> HotkeyGrabber::lockVariants() const
{
    std::vector<uint16_t> variants {0, kLockMask};
    if (m_numLockMask != 0 && m_numLockMask != kLockMask) {
        variants.push_back(m_numLockMask);
        variants.push_back(static_cast<uint16_t>(kLockMask | m_numLockMask));
    }
    return variants;
}

bool HotkeyGrabber::grabKeys(Grab const& grab)
{
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_keycode_t code : grab.keycodes) {
        for (uint16_t lock : lockVariants()) {
            cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root, grab.modifiers | lock, code,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool refused = false;
    for (auto cookie : cookies) {
        if (Reply<xcb_generic_error_t> error {xcb_request_check(m_connection, cookie)})
            refused = true;
    }
    // A partial grab would fire under some lock states only; give back what was granted.
    if (refused) {
        ungrabKeys(grab);
        xcb_flush(m_connection);
    }
    return !refused;
}

void HotkeyGrabber::ungrabKeys(Grab const& grab)
{
    for (xcb_keycode_t code : grab.keycodes) {
        for (uint16_t lock : lockVariants())
            xcb_ungrab_key(m_connection, code, m_root, grab.modifiers | lock);
    }
}

void HotkeyGrabber::refreshMapping()
{
    for (auto const& [id, grab] : m_grabs)
        ungrabKeys(grab);
    m_symbols.reset(xcb_key_symbols_alloc(m_connection));
    m_numLockMask = findNumLockMask();
    // A combination another client took meanwhile stays registered here but silent until the next remap.
    for (auto& [id, grab] : m_grabs) {
        grab.keycodes = keycodesOf(grab.keysym);
        if (!grab.keycodes.empty() && !grabKeys(grab))
            grab.keycodes.clear();
    }
    xcb_flush(m_connection);
}

uint16_t HotkeyGrabber::findNumLockMask() const
{
    std::vector<xcb_keycode_t> const numLock = keycodesOf(XK_Num_Lock);
    if (numLock.empty())
        return 0;
    Reply<xcb_get_modifier_mapping_reply_t> reply {
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr)};
    if (!reply)
        return 0;
    xcb_keycode_t const* codes = xcb_get_modifier_mapping_keycodes(reply.get());
    int const perModifier = reply->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            xcb_keycode_t const code = codes[modifier * perModifier + i];
            if (code != 0 && std::find(numLock.begin(), numLock.end(), code) != numLock.end())
                return static_cast<uint16_t>(1 << modifier);
        }
    }
    return 0;
}

} // namespace inkvane::x11
