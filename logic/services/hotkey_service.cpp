#include "logic/services/hotkey_service.hpp"

#include "engine/foundation/print.hpp"
#include "engine/foundation/text_form.hpp"
#include "packages/keychord/lib/keychord.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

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

namespace {

std::string refusalReason(std::int32_t status)
{
    switch (status) {
    case -1: return "the hotkey handler could not be installed";
    case -2: return "another program holds this combination";
    default: return "the system gave no hotkey reference";
    }
}

} // namespace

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
    for (auto const& [id, keyCode] : Keychord::screenshotHotkeyKeycodes()) {
        // A refused hotkey never fires; the user learns which one and why rather than pressing it in vain.
        // Hotkey id n is the digit key n.
        if (std::int32_t const status = keychord.registerHotkey(id, keyCode, kModifiers); status != 0) {
            printLine("[HotkeyService] Could not register hotkey Control+Shift+Alt+" + std::to_string(id) + " ("
                + std::to_string(status) + "): " + refusalReason(status));
            // The log is for whoever reads it later; a user who started the program sees standard error.
            std::string const warning = "Inkvane: the screenshot hotkey Control+Shift+Alt+" + std::to_string(id)
                + " will not work: " + refusalReason(status)
                + " (a window manager may keep it for itself: the README says how to free it)\n";
            std::fwrite(warning.data(), 1, warning.size(), stderr);
        }
    }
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
