#include "logic/window_v2/screenshot_mode_handler.hpp"

#include "engine/foundation/print.hpp"
#include "logic/window_v2/drawing_window_content.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/window_manager.hpp"
#include "logic/window_v2/services/window_v2_screenshot_service.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"

namespace inkvane {

ScreenshotModeHandler::ScreenshotModeHandler(
    std::shared_ptr<WindowManager> registry, WindowV2ScreenshotService& screenshotService, WindowV2State& state)
    : m_registry(std::move(registry))
    , m_screenshotService(screenshotService)
    , m_state(state)
{
}

void ScreenshotModeHandler::receiveScreenshotMode(ScreenshotMode mode)
{
    printLine("[Main] Screenshot hotkey triggered: " + toString(mode));
    auto& casement = Casement::instance();
    std::vector<KeyedWindow> const windows = m_registry ? m_registry->windows() : std::vector<KeyedWindow> {};
    for (KeyedWindow const& w : windows) {
        if (!w.title.starts_with(CasementService::kDrawingWindowPrefix))
            continue;
        if (!w.windowNumber) {
            printLine("Warning: Drawing window " + w.title + " has null windowNumber");
            continue;
        }
        // Both are inert while the facade is not initialised.
        casement.makeActive(*w.windowNumber);
        casement.setIgnoresMouseEvents(*w.windowNumber, false);
    }
    handleScreenshotMode(mode);
}

Future<void> ScreenshotModeHandler::handleScreenshotMode(ScreenshotMode mode)
{
    printLine("[Main] Handling screenshot mode: " + toString(mode));
    switch (mode) {
    case ScreenshotMode::fullscreen:
        co_await handleMode1Fullscreen();
        break;
    case ScreenshotMode::cropped:
        co_await handleMode2CroppedTool();
        break;
    case ScreenshotMode::videoRecording:
        printLine("[Main] Mode 3 (Video Recording) not yet implemented");
        DrawingWindowContent::updateAllMouseEvents();
        break;
    case ScreenshotMode::repeatLastRegion:
        co_await handleMode4RepeatLastRegion();
        break;
    case ScreenshotMode::immediateCapture:
        co_await handleMode5ImmediateCapture();
        break;
    }
}

Future<void> ScreenshotModeHandler::handleMode1Fullscreen()
{
    printLine("[Main] Mode 1: Fullscreen screenshot");
    // Awaited into a variable: g++ 12 resumes a destroyed frame after a co_await written in an if condition.
    bool const captured = co_await m_screenshotService.captureFullDesktop();
    if (captured) {
        printLine("[Main] Mode 1: Saving fullscreen screenshot...");
        co_await m_screenshotService.saveFullDesktopScreenshot();
    } else {
        printLine("[Main] Mode 1: Failed to capture desktop");
    }
    // The hotkey made every overlay window clickable; the tool and the screenshot state did not change.
    DrawingWindowContent::updateAllMouseEvents();
}

Future<void> ScreenshotModeHandler::handleMode2CroppedTool()
{
    printLine("[Main] Mode 2: Cropped tool");
    closeAllDialogs(2);
    m_state.startScreenshotToolMode();
    m_state.setTool(Tools::screenshot);
    co_await m_screenshotService.enumerateWindows();
    printLine("[Main] Mode 2: Tool mode active - hover over windows or drag to select");
}

Future<void> ScreenshotModeHandler::handleMode4RepeatLastRegion()
{
    printLine("[Main] Mode 4: Repeat last region");
    printLine("[Main] Mode 4: No last region, falling back to fullscreen");
    co_await handleMode1Fullscreen();
}

Future<void> ScreenshotModeHandler::handleMode5ImmediateCapture()
{
    printLine("[Main] Mode 5: Immediate capture");
    closeAllDialogs(5);
    m_state.setScreenshotMode(WindowV2ScreenshotMode::immediateCapture);
    m_state.setTool(Tools::screenshot);
    printLine("[Main] Mode 5: Capturing clean desktop...");
    bool const captured = co_await m_screenshotService.captureFullDesktop();
    if (!captured) {
        printLine("[Main] Mode 5: Failed to capture desktop");
        m_state.cancelScreenshotMode();
        m_state.setTool(Tools::cursor);
        co_return;
    }
    printLine("[Main] Mode 5: Desktop captured, showing selection UI...");
    m_state.isScreenshotActive.setValue(true);
    m_state.notifyScreenshotChanged();
    co_await m_screenshotService.enumerateWindows();
    printLine("[Main] Mode 5: Ready for selection");
}

void ScreenshotModeHandler::closeAllDialogs(int modeNumber)
{
    if (!m_registry)
        return;
    std::string const line = "[Main] Mode " + std::to_string(modeNumber) + ": Closing dialog before screenshot mode";
    DrawingWindowContent::closeDialogWindows(*m_registry, [&line](KeyedWindow const&) { printLine(line); });
}

} // namespace inkvane
