#pragma once

#include "platform/x11/keyboard.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace inkvane::x11 {

// Core modifier bits as X reports them in a key event's state.
inline constexpr uint16_t kShiftMask = 1 << 0;
inline constexpr uint16_t kLockMask = 1 << 1;
inline constexpr uint16_t kControlMask = 1 << 2;
inline constexpr uint16_t kMod1Mask = 1 << 3;

// System-wide hotkeys as passive key grabs on the root window. Each hotkey is grabbed once per combination of the
// lock modifiers (Caps Lock, Num Lock) so that it fires whatever their state. Main thread only.
class HotkeyGrabber {
public:
    enum class GrabStatus { Grabbed, UnknownKey, Taken };

    HotkeyGrabber(xcb_connection_t* connection, xcb_window_t root);
    ~HotkeyGrabber();
    HotkeyGrabber(HotkeyGrabber const&) = delete;
    HotkeyGrabber& operator=(HotkeyGrabber const&) = delete;

    // Grabs keysym with exactly these core modifiers under id. Taken: another client (or another id of ours) holds
    // the combination; nothing stays grabbed then.
    GrabStatus grab(uint32_t id, xcb_keysym_t keysym, uint16_t modifiers);
    void ungrab(uint32_t id);
    // Feeds one event from the connection; returns the ids of the hotkeys it presses (auto-repeats left out).
    // A keymap change (core or XKB event) re-grabs every hotkey on its new key codes.
    std::vector<uint32_t> handleEvent(xcb_generic_event_t const* event);

private:
    struct Grab {
        xcb_keysym_t keysym = 0;
        uint16_t modifiers = 0;
        std::vector<xcb_keycode_t> keycodes;
    };
    struct SymbolsDeleter {
        void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
    };

    // One passive grab as the server holds it: a key code under a full modifier state (the hotkey's modifiers with
    // one combination of the lock modifiers).
    using KeyGrab = std::pair<xcb_keycode_t, uint16_t>;

    std::vector<xcb_keycode_t> keycodesOf(xcb_keysym_t keysym) const;
    std::vector<uint16_t> lockVariants() const;
    static std::set<KeyGrab> keyGrabsOf(Grab const& grab, std::vector<uint16_t> const& locks);
    // All or nothing: when the server refuses one, those it granted are given back.
    bool grabKeys(std::set<KeyGrab> const& keys);
    void ungrabKeys(std::set<KeyGrab> const& keys);
    void refreshMapping();
    uint16_t findNumLockMask() const;

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    std::unique_ptr<xcb_key_symbols_t, SymbolsDeleter> m_symbols;
    uint16_t m_numLockMask = 0;
    uint8_t m_xkbFirstEvent = 0;
    std::map<uint32_t, Grab> m_grabs;
    KeyRepeatFilter m_repeats;
};

} // namespace inkvane::x11
