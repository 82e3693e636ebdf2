#include "logic/window_v2/screenshot_mode_handler.hpp"

#include "engine/foundation/print.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/window_manager.hpp"
#include "logic/window_v2/services/window_v2_screenshot_service.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"

#include <optional>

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
    // One screenshot at a time: a selection left running would keep the screenshot tool, and with it overlay windows
    // that swallow every click, once the new mode ends.
    if (m_state.screenshotMode() || m_state.isScreenshotActive.value()) {
        printLine("[Main] Cancelling the screenshot in progress");
        m_state.cancelScreenshotMode();
        m_state.setTool(Tools::cursor);
    }
    ++m_state.screenshotRun;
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
    // Named futures only: g++ 12 destroys a temporary awaited in a co_await expression twice.
    std::optional<Future<void>> running;
    switch (mode) {
    case ScreenshotMode::fullscreen: running = handleMode1Fullscreen(); break;
    case ScreenshotMode::cropped: running = handleMode2CroppedTool(); break;
    case ScreenshotMode::videoRecording:
        printLine("[Main] Mode 3 (Video Recording) not yet implemented");
        m_state.updateAllMouseEvents();
        break;
    case ScreenshotMode::repeatLastRegion: running = handleMode4RepeatLastRegion(); break;
    case ScreenshotMode::immediateCapture: running = handleMode5ImmediateCapture(); break;
    }
    if (running)
        co_await *running;
}

Future<void> ScreenshotModeHandler::handleMode1Fullscreen()
{
    printLine("[Main] Mode 1: Fullscreen screenshot");
    std::uint64_t const run = m_state.screenshotRun;
    auto capturing = m_screenshotService.captureFullDesktop();
    // A newer mode may have started meanwhile; this one still saves what it captured, and the save leaves the
    // newer one's state alone.
    if (co_await capturing) {
        printLine("[Main] Mode 1: Saving fullscreen screenshot...");
        auto saving = m_screenshotService.saveFullDesktopScreenshot(run);
        co_await saving;
    } else {
        printLine("[Main] Mode 1: Failed to capture desktop");
    }
    // The hotkey made every overlay window clickable; the tool and the screenshot state did not change.
    m_state.updateAllMouseEvents();
}

Future<void> ScreenshotModeHandler::handleMode2CroppedTool()
{
    printLine("[Main] Mode 2: Cropped tool");
    closeAllDialogs(2);
    // The desktop is taken when the drag ends, as it is then; the overlay windows' capture pose keeps the selection's
    // chrome out of it.
    m_state.startScreenshotToolMode();
    m_state.setTool(Tools::screenshot);
    auto enumerating = m_screenshotService.enumerateWindows();
    co_await enumerating;
    printLine("[Main] Mode 2: Tool mode active - hover over windows or drag to select");
}

Future<void> ScreenshotModeHandler::handleMode4RepeatLastRegion()
{
    printLine("[Main] Mode 4: Repeat last region");
    printLine("[Main] Mode 4: No last region, falling back to fullscreen");
    auto fullscreen = handleMode1Fullscreen();
    co_await fullscreen;
}

Future<void> ScreenshotModeHandler::handleMode5ImmediateCapture()
{
    printLine("[Main] Mode 5: Immediate capture");
    closeAllDialogs(5);
    m_state.setScreenshotMode(WindowV2ScreenshotMode::immediateCapture);
    m_state.setTool(Tools::screenshot);
    printLine("[Main] Mode 5: Capturing clean desktop...");
    std::uint64_t const run = m_state.screenshotRun;
    // Every display: each overlay window shows its display's part, and the selection may lie on any.
    auto capturing = m_screenshotService.captureFullDesktop(Glimpser::DesktopArea::allDisplays);
    bool const captured = co_await capturing;
    if (m_state.screenshotRun != run) {
        // Cancelled, or replaced by a newer mode, while the desktop was captured: its image is nobody's.
        printLine("[Main] Mode 5: Cancelled while capturing");
        if (captured && !m_state.screenshotMode())
            m_state.capturedImage.reset();
        co_return;
    }
    if (!captured) {
        printLine("[Main] Mode 5: Failed to capture desktop");
        m_state.cancelScreenshotMode();
        m_state.setTool(Tools::cursor);
        co_return;
    }
    printLine("[Main] Mode 5: Desktop captured, showing selection UI...");
    m_state.isScreenshotActive.setValue(true);
    m_state.notifyScreenshotChanged();
    auto enumerating = m_screenshotService.enumerateWindows();
    co_await enumerating;
    printLine("[Main] Mode 5: Ready for selection");
}

void ScreenshotModeHandler::closeAllDialogs(int modeNumber)
{
    if (!m_registry)
        return;
    std::string const line = "[Main] Mode " + std::to_string(modeNumber) + ": Closing dialog before screenshot mode";
    m_registry->closeDialogWindows([&line](KeyedWindow const&) { printLine(line); });
}

} // namespace inkvane
