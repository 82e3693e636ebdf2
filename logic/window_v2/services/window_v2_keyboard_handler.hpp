#pragma once

#include "engine/runtime/key_event.hpp"
#include "logic/models/tools.hpp"

#include <functional>

namespace inkvane {

class WindowV2State;

// The key shortcuts of the system's own windows: Control+Z undoes, Control+Shift+Z redoes, Control+Shift+C clears
// every annotation, and Escape cancels an open text edit, else a screenshot, else returns to the cursor tool, in
// whichever window it is pressed. Control stands for the command key; Alt is not looked at.
class WindowV2KeyboardHandler {
public:
    using ToolChangedCallback = std::function<void(Tools)>;

    // Ends the window's open text edit; false when none was open.
    using CancelTextCallback = std::function<bool()>;

    // onCancelText: set by every overlay window; the toolbar passes none.
    WindowV2KeyboardHandler(
        WindowV2State& state, ToolChangedCallback onToolChanged, CancelTextCallback onCancelText = {});

    // Whether the key was handled. Only key presses are; releases and repeats are ignored.
    bool handleKeyEvent(KeyEvent const& event);

private:
    WindowV2State& m_state;
    ToolChangedCallback m_onToolChanged;
    CancelTextCallback m_onCancelText;
};

} // namespace inkvane
