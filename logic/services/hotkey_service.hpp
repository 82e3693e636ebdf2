#pragma once

#include <functional>
#include <optional>
#include <string>

namespace inkvane {

// The five screenshot modes, in the order of their hotkeys 1 to 5.
enum class ScreenshotMode {
    fullscreen = 0,
    cropped = 1,
    videoRecording = 2,
    repeatLastRegion = 3,
    immediateCapture = 4
};

// "ScreenshotMode.cropped"
std::string toString(ScreenshotMode mode);

// The mode of screenshot hotkey id 1 to 5; none for any other id.
std::optional<ScreenshotMode> screenshotModeForHotkey(int hotkeyId);

// Registers the five system-wide screenshot hotkeys (Control+Shift+Alt with the digits 1 to 5) and hands each press
// to the screenshot-mode callback as a mode. UI loop only.
class HotkeyService {
public:
    using ScreenshotModeCallback = std::function<void(ScreenshotMode)>;

    // Control (the command key) + Shift + Alt (the option key) in the hotkey library's encoding.
    static constexpr int kModifiers = 0xB00;

    static HotkeyService& instance();

    // The first call registers the hotkeys and listens to their presses; later calls only replace the callback.
    // A failure of the hotkey library reaches the caller and leaves the service uninitialised.
    void init(ScreenshotModeCallback callback);
    // What the toolbar's screenshot button calls.
    void triggerScreenshotMode(ScreenshotMode mode);

    bool isInitialized() const { return m_initialized; }
    ScreenshotModeCallback onScreenshotMode;

private:
    HotkeyService() = default;

    bool m_initialized = false;
};

} // namespace inkvane
