#include "logic/window_v2/services/window_v2_keyboard_handler.hpp"

#include "engine/foundation/print.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

namespace inkvane {

namespace {

void printShortcut(std::string_view name) { printLine("[KeyboardHandler] Keyboard shortcut: " + std::string(name)); }

} // namespace

WindowV2KeyboardHandler::WindowV2KeyboardHandler(
    WindowV2State& state, ToolChangedCallback onToolChanged, CancelTextCallback onCancelText)
    : m_state(state)
    , m_onToolChanged(std::move(onToolChanged))
    , m_onCancelText(std::move(onCancelText))
{
}

bool WindowV2KeyboardHandler::handleKeyEvent(KeyEvent const& event)
{
    if (event.type != KeyEventType::down)
        return false;
    bool const command = event.modifiers & key_modifiers::control;
    bool const shift = event.modifiers & key_modifiers::shift;
    if (command && event.logicalKey == logical_keys::keyZ) {
        if (shift) {
            printShortcut("Redo (Ctrl+Shift+Z)");
            m_state.redo();
        } else {
            printShortcut("Undo");
            m_state.undo();
        }
        return true;
    }
    if (command && shift && event.logicalKey == logical_keys::keyC) {
        printShortcut("Clear All");
        m_state.clearAllStrokes();
        return true;
    }
    if (event.logicalKey != logical_keys::escape)
        return false;
    // The overlay windows' hint promises that Escape cancels a screenshot: with no text edit open there, Escape does
    // what it does in the toolbar.
    if (m_onCancelText && m_onCancelText()) {
        printShortcut("Cancel text input");
    } else if (m_state.screenshotMode()) {
        printShortcut("Cancel screenshot mode");
        m_state.cancelScreenshotMode();
        m_state.setTool(Tools::cursor);
    } else {
        printShortcut("Switch to cursor");
        m_state.setTool(Tools::cursor);
        if (m_onToolChanged)
            m_onToolChanged(Tools::cursor);
    }
    return true;
}

} // namespace inkvane
