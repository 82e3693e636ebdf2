#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace inkvane::testing {

// Another client of the test's X server ($DISPLAY when constructed), as a user's other programs are: it presses keys
// through XTest, grabs keys and changes the keymap. Each call returns once the server has handled it (a round trip).
class PeerClient {
public:
    PeerClient();
    ~PeerClient();
    PeerClient(PeerClient const&) = delete;
    PeerClient& operator=(PeerClient const&) = delete;

    // The first key that carries keysym; 0 when none does.
    xcb_keycode_t code(xcb_keysym_t keysym);
    // Control+Shift+Alt with the digit key, pressed and released.
    void pressHotkey(int digit);
    // Presses the modifiers, presses and releases key, releases the modifiers.
    void tap(std::vector<xcb_keysym_t> const& modifiers, xcb_keysym_t key);
    void tapCode(std::vector<xcb_keysym_t> const& modifiers, xcb_keycode_t key);
    // Whether the server granted this client Control+Shift+Alt with the digit key on the root window.
    bool grabHotkey(int digit);
    // Moves keysym from its key to the first key that carries no symbol; returns that key.
    xcb_keycode_t moveKeysym(xcb_keysym_t keysym);
    // Gives a key that carries no symbol one, or takes it away again: every client hears of a keymap change that
    // moves none of the keys in use, as when a desktop reloads the keymap or another keyboard is used.
    void remapSpareKey();
    // Types a symbol that no key carries, as auto-type tools and on-screen keyboards do: a key without symbols gets
    // it for the press and release, and loses it again right after. afterChange runs after each of the two keymap
    // changes (the first time after the press, while the key still carries the symbol).
    void typeThroughSpareKey(xcb_keysym_t keysym, std::function<void()> const& afterChange = {});
    // How many notices of keymap changes (MappingNotify, one per change of keysyms) this client has heard.
    std::uint64_t keymapChangesHeard();
    // The pointer, in root pixels: moved, pressed and released as a mouse would.
    void movePointer(int x, int y);
    void pressButton(int button = 1);
    void releaseButton(int button = 1);
    // Moves there, presses and releases.
    void click(int x, int y, int button = 1);
    void sync();

private:
    void fake(uint8_t type, xcb_keycode_t code);
    struct EmptyKey {
        xcb_keycode_t code = 0; // 0 when every key has a symbol
        uint8_t keysymsPerKey = 0;
    };
    // The first key without any symbol.
    EmptyKey emptyKey();

    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols;
    xcb_window_t m_root;
    EmptyKey m_spareKey;
    bool m_spareMapped = false;
    std::uint64_t m_keymapChanges = 0;
};

// Presses Control+Shift+Alt with a digit key from a connection of its own, and waits for the server to have taken
// the events.
void pressHotkey(int digit);

} // namespace inkvane::testing
