#pragma once

#include <cstdint>
#include <optional>

namespace inkvane::carbon {

// Modifier-key flags of hotkey registrations.
inline constexpr uint32_t kCmdKey = 0x0100;
inline constexpr uint32_t kShiftKey = 0x0200;
inline constexpr uint32_t kAlphaLock = 0x0400;
inline constexpr uint32_t kOptionKey = 0x0800;
inline constexpr uint32_t kControlKey = 0x1000;
inline constexpr uint32_t kRightShiftKey = 0x2000;
inline constexpr uint32_t kRightOptionKey = 0x4000;
inline constexpr uint32_t kRightControlKey = 0x8000;

// The X key symbol of a virtual key code of the US keyboard layout; nothing for a code without a key.
std::optional<uint32_t> keysymForKeyCode(uint32_t keyCode);

// The core X modifier mask for modifier-key flags: Command and Control are Control, Option is Alt (Mod1), Shift is
// Shift and Caps Lock is Lock. Other bits carry no key and are ignored.
uint16_t xModifiersFor(uint32_t modifiers);

} // namespace inkvane::carbon
