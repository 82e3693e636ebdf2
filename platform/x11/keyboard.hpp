#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <xcb/xcb.h>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// Key translation for the program's own windows: the keymap of the core keyboard, read through xkbcommon-x11 on the
// shared connection (which the hotkeys also use with XKB), turns a key event into its symbol and the text it types.
// The modifier and group state is taken from each event, so no state tracking can drift. A key is read with the
// keymap of the last change announced before it, as a watch read that keymap when the change came (keymap_watch.hpp).
// Main thread only.
namespace inkvane::x11 {

class KeymapWatch;
struct KeymapDeleter;

struct TranslatedKey {
    std::uint32_t symbol = 0; // the key's symbol at level 1 (no modifiers), letters in lower case
    std::string text; // what the key types with the event's modifiers; empty for control characters
    std::string unmodifiedText; // what it types with no modifiers
};

// XKB as this client uses it, set up the same way by the keyboard and the hotkeys: the keymap change events selected
// (only their bits are touched, so a second caller changes nothing) and detectable auto-repeat asked for.
struct XkbSetup {
    std::uint8_t firstEvent = 0; // 0 without XKB
    bool detectableAutoRepeat = false;
};
XkbSetup setUpXkb(xcb_connection_t* connection);

// Tells a fresh key press from an auto-repeat of a held key. With detectable auto-repeat a held key sends presses
// only; without it, each repeat is a release and a press with the same time stamp.
class KeyRepeatFilter {
public:
    // With detectable auto-repeat on, a release is always real and the time stamps are not compared.
    void setDetectable(bool detectable) { m_detectable = detectable; }
    // True when this press starts a new keystroke.
    bool press(xcb_keycode_t key, xcb_timestamp_t time);
    void release(xcb_keycode_t key, xcb_timestamp_t time);

private:
    struct KeyState {
        bool down = false;
        bool released = false;
        xcb_timestamp_t releaseTime = 0;
    };
    std::map<xcb_keycode_t, KeyState> m_keys;
    bool m_detectable = false;
};

class Keyboard {
public:
    // Reads the keymap from the server and watches display (empty: $DISPLAY) for changes; inert (every key translates
    // to nothing) without XKB.
    Keyboard(xcb_connection_t* connection, std::string const& display);
    ~Keyboard();
    Keyboard(Keyboard const&) = delete;
    Keyboard& operator=(Keyboard const&) = delete;

    TranslatedKey translate(xcb_keycode_t key, std::uint16_t state);
    // Watches for keymap changes; true when the event was one (the keymap is then read again).
    bool handleEvent(xcb_generic_event_t const& event);
    // Whether the server sends repeats of a held key as presses only (no release in between).
    bool detectableAutoRepeat() const { return m_detectable; }

private:
    void loadKeymap();
    // Takes the keymap read when the change came, if the watch has it; else reads the server's keymap now.
    void changeKeymap(xcb_timestamp_t time);
    // Starts using the keymap that came with a change.
    void useKeymap(xkb_keymap* keymap);

    xcb_connection_t* m_connection;
    std::unique_ptr<KeymapWatch> m_watch;
    // Changes announced at the same server time, counted as the watch counts them.
    xcb_timestamp_t m_lastChange = 0;
    std::uint32_t m_sameTime = 0;
    std::int32_t m_device = -1;
    std::uint8_t m_xkbFirstEvent = 0;
    bool m_detectable = false;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
};

} // namespace inkvane::x11
