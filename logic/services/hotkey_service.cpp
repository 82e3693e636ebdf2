#include "logic/services/hotkey_service.hpp"

#include "engine/foundation/print.hpp"
#include "engine/foundation/text_form.hpp"
#include "packages/keychord/lib/keychord.hpp"

#include <array>

namespace inkvane {

std::string toString(ScreenshotMode mode)
{
    static constexpr std::array<char const*, 5> kNames {
        "fullscreen", "cropped", "videoRecording", "repeatLastRegion", "immediateCapture"};
    return enumText("ScreenshotMode", kNames[static_cast<std::size_t>(mode)]);
}

std::optional<ScreenshotMode> screenshotModeForHotkey(int hotkeyId)
{
    if (hotkeyId < 1 || hotkeyId > 5)
        return std::nullopt;
    return static_cast<ScreenshotMode>(hotkeyId - 1);
}

HotkeyService& HotkeyService::instance()
{
    static HotkeyService service;
    return service;
}

void HotkeyService::init(ScreenshotModeCallback callback)
{
    onScreenshotMode = std::move(callback);
    if (m_initialized)
        return;
    auto& keychord = Keychord::instance();
    keychord.init();
    for (auto const& [id, keyCode] : Keychord::screenshotHotkeyKeycodes())
        keychord.registerHotkey(id, keyCode, kModifiers); // a hotkey the system refuses never fires
    keychord.events().listen([this](KeychordEvent const& event) {
        auto const mode = screenshotModeForHotkey(event.hotkeyId);
        if (mode && onScreenshotMode)
            onScreenshotMode(*mode);
    });
    m_initialized = true;
}

void HotkeyService::triggerScreenshotMode(ScreenshotMode mode)
{
    printLine("[HotkeyService] Triggering screenshot mode: " + toString(mode));
    if (onScreenshotMode)
        onScreenshotMode(mode);
}

} // namespace inkvane
