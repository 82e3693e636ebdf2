#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Key events as the engine delivers them to the focused view, on the UI loop.
namespace inkvane {

// A key by what it means in the current layout, whatever the modifiers: Shift+Z is still keyZ. A key that prints a
// character has the lower-case Unicode code point as its id; other keys have ids above the Unicode range.
struct LogicalKey {
    std::uint64_t keyId = 0;

    static constexpr std::uint64_t kNonPrintablePlane = 0x100000000;
    static constexpr LogicalKey printable(char32_t lowerCaseCharacter) { return LogicalKey {lowerCaseCharacter}; }
    static constexpr LogicalKey special(std::uint32_t n) { return LogicalKey {kNonPrintablePlane + n}; }
    constexpr bool isPrintable() const { return keyId < kNonPrintablePlane; }

    // "Key Z", "Escape", ...; "Key 0x..." for keys without a name.
    std::string keyLabel() const;

    friend constexpr bool operator==(LogicalKey, LogicalKey) = default;
};

namespace logical_keys {
inline constexpr LogicalKey unidentified = LogicalKey::special(0);
inline constexpr LogicalKey escape = LogicalKey::special(1);
inline constexpr LogicalKey enter = LogicalKey::special(2);
inline constexpr LogicalKey tab = LogicalKey::special(3);
inline constexpr LogicalKey backspace = LogicalKey::special(4);
inline constexpr LogicalKey deleteKey = LogicalKey::special(5);
inline constexpr LogicalKey arrowLeft = LogicalKey::special(6);
inline constexpr LogicalKey arrowRight = LogicalKey::special(7);
inline constexpr LogicalKey arrowUp = LogicalKey::special(8);
inline constexpr LogicalKey arrowDown = LogicalKey::special(9);
inline constexpr LogicalKey home = LogicalKey::special(10);
inline constexpr LogicalKey end = LogicalKey::special(11);
inline constexpr LogicalKey pageUp = LogicalKey::special(12);
inline constexpr LogicalKey pageDown = LogicalKey::special(13);
inline constexpr LogicalKey shiftLeft = LogicalKey::special(20);
inline constexpr LogicalKey shiftRight = LogicalKey::special(21);
inline constexpr LogicalKey controlLeft = LogicalKey::special(22);
inline constexpr LogicalKey controlRight = LogicalKey::special(23);
inline constexpr LogicalKey altLeft = LogicalKey::special(24);
inline constexpr LogicalKey altRight = LogicalKey::special(25);
inline constexpr LogicalKey metaLeft = LogicalKey::special(26);
inline constexpr LogicalKey metaRight = LogicalKey::special(27);
inline constexpr LogicalKey capsLock = LogicalKey::special(28);
inline constexpr LogicalKey space = LogicalKey::printable(U' ');
inline constexpr LogicalKey keyA = LogicalKey::printable(U'a');
inline constexpr LogicalKey keyC = LogicalKey::printable(U'c');
inline constexpr LogicalKey keyV = LogicalKey::printable(U'v');
inline constexpr LogicalKey keyX = LogicalKey::printable(U'x');
inline constexpr LogicalKey keyY = LogicalKey::printable(U'y');
inline constexpr LogicalKey keyZ = LogicalKey::printable(U'z');
} // namespace logical_keys

// Modifier keys held at the time of the event (bits of KeyEvent::modifiers and of keyboardModifiers()).
// Control and Super are told apart; which of them stands for a command key is the caller's choice.
namespace key_modifiers {
inline constexpr unsigned shift = 1u << 0;
inline constexpr unsigned control = 1u << 1;
inline constexpr unsigned alt = 1u << 2;
inline constexpr unsigned meta = 1u << 3; // Super
inline constexpr unsigned capsLock = 1u << 4;
} // namespace key_modifiers

enum class KeyEventType { down, up, repeat };

struct KeyEvent {
    KeyEventType type = KeyEventType::down;
    LogicalKey logicalKey;
    // The key's hardware code (an X key code); the same on down, repeat and up.
    std::uint32_t physicalKey = 0;
    // The text the key types with the held modifiers (UTF-8), on down and repeat; empty for keys that type nothing
    // and for control characters.
    std::string character;
    unsigned modifiers = 0;
    std::chrono::microseconds timeStamp {0};
};

// The modifiers held as of the last key event delivered. UI loop only.
unsigned keyboardModifiers();

} // namespace inkvane
