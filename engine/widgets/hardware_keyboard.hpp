#pragma once

#include "engine/runtime/key_event.hpp"

namespace inkvane {

using LogicalKeyboardKey = LogicalKey;
using KeyDownEvent = KeyEvent;

// What a key handler did with an event: handled stops it; ignored passes it to the next handler up the focus chain;
// skipRemainingHandlers stops it unhandled.
enum class KeyEventResult { handled, ignored, skipRemainingHandlers };

// The modifier keys held as of the key event being delivered; set before the event reaches any handler.
class HardwareKeyboard {
public:
    static HardwareKeyboard& instance();
    void handleKeyEvent(KeyEvent const& event) { m_modifiers = event.modifiers; }
    bool isShiftPressed() const { return m_modifiers & key_modifiers::shift; }
    bool isControlPressed() const { return m_modifiers & key_modifiers::control; }
    bool isAltPressed() const { return m_modifiers & key_modifiers::alt; }
    // The Super key.
    bool isMetaPressed() const { return m_modifiers & key_modifiers::meta; }

private:
    unsigned m_modifiers = 0;
};

} // namespace inkvane
