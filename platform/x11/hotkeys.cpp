#include "platform/x11/hotkeys.hpp"

#include "platform/x11/connection.hpp"
#include "platform/x11/keyboard.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>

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
        ungrabKeys(keyGrabsOf(grab, lockVariants()));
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
        bool const sharesKey = std::find_first_of(other.keycodes.begin(), other.keycodes.end(), grab.keycodes.begin(),
                                   grab.keycodes.end())
            != other.keycodes.end();
        if (other.modifiers == grab.modifiers && sharesKey)
            return GrabStatus::Taken;
    }
    if (!grabKeys(keyGrabsOf(grab, lockVariants())))
        return GrabStatus::Taken;
    m_grabs.emplace(id, std::move(grab));
    return GrabStatus::Grabbed;
}

void HotkeyGrabber::ungrab(uint32_t id)
{
    auto it = m_grabs.find(id);
    if (it == m_grabs.end())
        return;
    ungrabKeys(keyGrabsOf(it->second, lockVariants()));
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
            bool const keyMatches
                = std::find(grab.keycodes.begin(), grab.keycodes.end(), key->detail) != grab.keycodes.end();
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

std::set<HotkeyGrabber::KeyGrab> HotkeyGrabber::keyGrabsOf(Grab const& grab, std::vector<uint16_t> const& locks)
{
    std::set<KeyGrab> keys;
    for (xcb_keycode_t code : grab.keycodes) {
        for (uint16_t lock : locks)
            keys.emplace(code, static_cast<uint16_t>(grab.modifiers | lock));
    }
    return keys;
}

bool HotkeyGrabber::grabKeys(std::set<KeyGrab> const& keys)
{
    std::vector<xcb_void_cookie_t> cookies;
    for (auto const& [code, modifiers] : keys) {
        cookies.push_back(
            xcb_grab_key_checked(m_connection, 0, m_root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool refused = false;
    for (auto cookie : cookies) {
        if (Reply<xcb_generic_error_t> error {xcb_request_check(m_connection, cookie)})
            refused = true;
    }
    // A partial grab would fire under some lock states only.
    if (refused) {
        ungrabKeys(keys);
        xcb_flush(m_connection);
    }
    return !refused;
}

void HotkeyGrabber::ungrabKeys(std::set<KeyGrab> const& keys)
{
    for (auto const& [code, modifiers] : keys)
        xcb_ungrab_key(m_connection, code, m_root, modifiers);
}

void HotkeyGrabber::refreshMapping()
{
    // The server announces every keymap load, also one that moves none of the hotkeys' keys: the first key sent
    // through XTest, a switch to another keyboard, a desktop reloading the map. Only grabs that change are touched,
    // the new ones taken before the old ones go, so that a hotkey pressed meanwhile always finds its grab.
    std::vector<uint16_t> const oldLocks = lockVariants();
    m_symbols.reset(xcb_key_symbols_alloc(m_connection));
    m_numLockMask = findNumLockMask();
    std::vector<uint16_t> const newLocks = lockVariants();
    for (auto& [id, grab] : m_grabs) {
        std::set<KeyGrab> const before = keyGrabsOf(grab, oldLocks);
        Grab moved = grab;
        moved.keycodes = keycodesOf(grab.keysym);
        std::set<KeyGrab> const after = keyGrabsOf(moved, newLocks);
        std::set<KeyGrab> added, removed;
        std::set_difference(
            after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
        std::set_difference(
            before.begin(), before.end(), after.begin(), after.end(), std::inserter(removed, removed.end()));
        // A combination another client took meanwhile leaves the hotkey registered but silent until the next remap.
        if (!grabKeys(added)) {
            ungrabKeys(before);
            grab.keycodes.clear();
            continue;
        }
        ungrabKeys(removed);
        grab.keycodes = std::move(moved.keycodes);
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
