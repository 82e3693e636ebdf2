#pragma once

#include "engine/foundation/future.hpp"
#include "logic/services/hotkey_service.hpp"

#include <memory>

namespace inkvane {

class WindowManager;
class WindowV2ScreenshotService;
class WindowV2State;

// Runs the screenshot modes for the root widget: a received mode makes every overlay window active and clickable,
// then runs without being awaited. Modes 1 and 4 save the whole desktop, modes 2 and 5 hand the overlay windows the
// selection, mode 3 is reserved. UI loop only; the root's state owns it and outlives every mode it starts.
class ScreenshotModeHandler {
public:
    ScreenshotModeHandler(
        std::shared_ptr<WindowManager> registry, WindowV2ScreenshotService& screenshotService, WindowV2State& state);

    // The handler installed through HotkeyService::init.
    void receiveScreenshotMode(ScreenshotMode mode);

    Future<void> handleScreenshotMode(ScreenshotMode mode);
    Future<void> handleMode1Fullscreen();
    Future<void> handleMode2CroppedTool();
    Future<void> handleMode4RepeatLastRegion();
    Future<void> handleMode5ImmediateCapture();

private:
    void closeAllDialogs(int modeNumber);

    std::shared_ptr<WindowManager> m_registry;
    WindowV2ScreenshotService& m_screenshotService;
    WindowV2State& m_state;
};

} // namespace inkvane
