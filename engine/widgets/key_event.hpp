#pragma once

#include <chrono>
#include <cstdint>
#include <set>
#include <string>

namespace inkvane {

// A key by what it means, whatever the layout put where: letters are case-independent (Shift+Z is still keyZ).
struct LogicalKeyboardKey {
    std::uint64_t keyId = 0;

    friend constexpr bool operator==(LogicalKeyboardKey, LogicalKeyboardKey) = default;
    friend constexpr auto operator<=>(LogicalKeyboardKey, LogicalKeyboardKey) = default;

    // Printable keys carry their lower-case code point as id.
    static constexpr LogicalKeyboardKey character(char32_t c)
    {
        return { static_cast<std::uint64_t>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c) };
    }
    static constexpr LogicalKeyboardKey keyC() { return character(U'c'); }
    static constexpr LogicalKeyboardKey keyZ() { return character(U'z'); }
    static constexpr LogicalKeyboardKey space() { return character(U' '); }

    // Keys without a character, in a range no code point reaches.
    static constexpr std::uint64_t kSpecial = 0x100000000ULL;
    static constexpr LogicalKeyboardKey enter() { return { kSpecial + 1 }; }
    static constexpr LogicalKeyboardKey escape() { return { kSpecial + 2 }; }
    static constexpr LogicalKeyboardKey backspace() { return { kSpecial + 3 }; }
    static constexpr LogicalKeyboardKey deleteKey() { return { kSpecial + 4 }; }
    static constexpr LogicalKeyboardKey arrowLeft() { return { kSpecial + 5 }; }
    static constexpr LogicalKeyboardKey arrowRight() { return { kSpecial + 6 }; }
    static constexpr LogicalKeyboardKey home() { return { kSpecial + 7 }; }
    static constexpr LogicalKeyboardKey end() { return { kSpecial + 8 }; }
    static constexpr LogicalKeyboardKey tab() { return { kSpecial + 9 }; }
    static constexpr LogicalKeyboardKey shiftLeft() { return { kSpecial + 20 }; }
    static constexpr LogicalKeyboardKey shiftRight() { return { kSpecial + 21 }; }
    static constexpr LogicalKeyboardKey controlLeft() { return { kSpecial + 22 }; }
    static constexpr LogicalKeyboardKey controlRight() { return { kSpecial + 23 }; }
    static constexpr LogicalKeyboardKey altLeft() { return { kSpecial + 24 }; }
    static constexpr LogicalKeyboardKey altRight() { return { kSpecial + 25 }; }
    static constexpr LogicalKeyboardKey metaLeft() { return { kSpecial + 26 }; }
    static constexpr LogicalKeyboardKey metaRight() { return { kSpecial + 27 }; }
};

enum class KeyEventType { down, repeat, up };

// One key event. `character` is the UTF-8 text the key types (empty for keys that type nothing or with Control).
struct KeyEvent {
    KeyEventType type = KeyEventType::down;
    LogicalKeyboardKey logicalKey;
    std::string character;
    std::chrono::microseconds timeStamp { 0 };
};

using KeyDownEvent = KeyEvent;

enum class KeyEventResult { handled, ignored, skipRemainingHandlers };

// The keys held down right now, as the key events told them; updated before an event reaches any handler.
class HardwareKeyboard {
public:
    static HardwareKeyboard& instance();
    void handleKeyEvent(const KeyEvent& event);
    bool isPressed(LogicalKeyboardKey key) const { return m_pressed.contains(key); }
    bool isShiftPressed() const { return either(LogicalKeyboardKey::shiftLeft(), LogicalKeyboardKey::shiftRight()); }
    bool isControlPressed() const
    {
        return either(LogicalKeyboardKey::controlLeft(), LogicalKeyboardKey::controlRight());
    }
    bool isAltPressed() const { return either(LogicalKeyboardKey::altLeft(), LogicalKeyboardKey::altRight()); }
    bool isMetaPressed() const { return either(LogicalKeyboardKey::metaLeft(), LogicalKeyboardKey::metaRight()); }
    // Forgets every held key (focus left the application).
    void clear() { m_pressed.clear(); }

private:
    bool either(LogicalKeyboardKey a, LogicalKeyboardKey b) const { return isPressed(a) || isPressed(b); }
    std::set<LogicalKeyboardKey> m_pressed;
};

} // namespace inkvane
