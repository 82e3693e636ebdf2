#include "logic/window_v2/services/window_v2_keyboard_handler.hpp"

#include "logic/window_v2/services/test/test_support.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

#include <algorithm>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

using namespace key_modifiers;

KeyEvent press(LogicalKey key, unsigned modifiers = 0, KeyEventType type = KeyEventType::down)
{
    KeyEvent event;
    event.type = type;
    event.logicalKey = key;
    event.modifiers = modifiers;
    return event;
}

using testing_support::linesOf;

class KeyboardHandlerTest : public testing::Test {
protected:
    void drawStroke()
    {
        state.activeStroke = std::make_shared<Stroke>(Stroke {.tool = Tools::draw,
            .color = Color(0xFF000000),
            .width = 4,
            .points = {{0, 0}, {5, 5}},
            .pressures = std::vector<double> {0.5, 0.5}});
        state.strokeStartTool = Tools::draw;
        state.finalizeActiveStroke();
    }

    WindowV2State state;
    std::vector<Tools> toolChanges;
};

TEST_F(KeyboardHandlerTest, ControlShortcutsUndoRedoAndClearAndEverythingElseIsIgnored)
{
    WindowV2KeyboardHandler handler(state, [&](Tools t) { toolChanges.push_back(t); });
    testing::internal::CaptureStdout();
    drawStroke();
    testing::internal::GetCapturedStdout();
    struct Case {
        char const* name;
        KeyEvent event;
        bool handled;
        std::size_t strokesAfter;
        char const* line; // after "[KeyboardHandler] Keyboard shortcut: ", or none
    };
    Case const cases[] {
        {"Control+Z undoes", press(logical_keys::keyZ, control), true, 0, "Undo"},
        {"Control+Shift+Z redoes", press(logical_keys::keyZ, control | shift), true, 1, "Redo (Ctrl+Shift+Z)"},
        {"Control+Alt+Z also undoes", press(logical_keys::keyZ, control | alt), true, 0, "Undo"},
        {"Control+Shift+Z again", press(logical_keys::keyZ, control | shift), true, 1, "Redo (Ctrl+Shift+Z)"},
        {"a release is ignored", press(logical_keys::keyZ, control, KeyEventType::up), false, 1, nullptr},
        {"a repeat is ignored", press(logical_keys::keyZ, control, KeyEventType::repeat), false, 1, nullptr},
        {"Super+Z is no command", press(logical_keys::keyZ, meta), false, 1, nullptr},
        {"plain C", press(logical_keys::keyC), false, 1, nullptr},
        {"Shift+C", press(logical_keys::keyC, shift), false, 1, nullptr},
        {"Control+C", press(logical_keys::keyC, control), false, 1, nullptr},
        {"Control+Shift+C clears", press(logical_keys::keyC, control | shift), true, 0, "Clear All"},
        {"Control+Z undoes the clear", press(logical_keys::keyZ, control), true, 1, "Undo"},
    };
    for (auto const& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(handler.handleKeyEvent(c.event), c.handled) << c.name;
        auto const lines = linesOf(testing::internal::GetCapturedStdout());
        EXPECT_EQ(state.strokeStore.size(), c.strokesAfter) << c.name;
        if (c.line)
            EXPECT_EQ(lines, std::vector<std::string> {std::string("[KeyboardHandler] Keyboard shortcut: ") + c.line})
                << c.name;
        else
            EXPECT_TRUE(lines.empty()) << c.name;
    }
}

// Escape ends an open text edit, else the screenshot, else the tool; in an overlay window as in the toolbar.
TEST_F(KeyboardHandlerTest, EscapeCancelsTextThenAScreenshotThenTheTool)
{
    bool editing = false;
    int textCancels = 0;
    WindowV2KeyboardHandler overlay(
        state, [&](Tools t) { toolChanges.push_back(t); },
        [&] {
            if (!std::exchange(editing, false))
                return false;
            ++textCancels;
            return true;
        });
    WindowV2KeyboardHandler toolbar(state, [&](Tools t) { toolChanges.push_back(t); });
    struct Case {
        char const* name;
        WindowV2KeyboardHandler* handler;
        bool textOpen;
        bool screenshot;
        char const* line; // after "[KeyboardHandler] Keyboard shortcut: "
        bool screenshotAfter;
        int textCancelsAfter;
        std::size_t toolChangesAfter;
    };
    Case const cases[] {
        {"overlay, text open in a screenshot", &overlay, true, true, "Cancel text input", true, 1, 0},
        {"overlay, screenshot", &overlay, false, true, "Cancel screenshot mode", false, 1, 0},
        {"overlay, nothing", &overlay, false, false, "Switch to cursor", false, 1, 1},
        {"toolbar, screenshot", &toolbar, false, true, "Cancel screenshot mode", false, 1, 1},
        {"toolbar, nothing", &toolbar, false, false, "Switch to cursor", false, 1, 2},
    };
    for (auto const& c : cases) {
        editing = c.textOpen;
        state.setTool(c.screenshot ? Tools::screenshot : Tools::draw);
        if (c.screenshot)
            state.startScreenshotToolMode();
        testing::internal::CaptureStdout();
        EXPECT_TRUE(c.handler->handleKeyEvent(press(logical_keys::escape))) << c.name;
        auto const lines = linesOf(testing::internal::GetCapturedStdout());
        EXPECT_TRUE(std::find(lines.begin(), lines.end(), std::string("[KeyboardHandler] Keyboard shortcut: ") + c.line)
            != lines.end())
            << c.name;
        EXPECT_EQ(state.isScreenshotActive.value(), c.screenshotAfter) << c.name;
        EXPECT_EQ(textCancels, c.textCancelsAfter) << c.name;
        EXPECT_EQ(toolChanges.size(), c.toolChangesAfter) << c.name;
        if (!c.textOpen) {
            EXPECT_EQ(state.selectedTool.value(), Tools::cursor) << c.name;
        }
        state.cancelScreenshotMode();
    }
}

} // namespace
} // namespace inkvane
