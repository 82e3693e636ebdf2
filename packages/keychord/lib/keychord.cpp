#include "packages/keychord/lib/keychord.hpp"

namespace inkvane {

Keychord& Keychord::instance()
{
    static Keychord& keychord = *new Keychord; // the library may call back while the process exits
    return keychord;
}

std::map<int, int> Keychord::screenshotHotkeyKeycodes() { return {{1, 18}, {2, 19}, {3, 20}, {4, 21}, {5, 23}}; }

void Keychord::init()
{
    if (m_initialized)
        return;
    auto bindings = initBindings(m_library, kKeychordLibraryPaths,
        "Could not load libKeychord.so. If running from a Flutter macOS bundle, it must exist at: "
        "@executable_path/../Frameworks/libKeychord.so. Reinstall the application's native packages and rebuild, "
        "or build the library by hand: cmake --build build --target Keychord",
        &KeychordBindings::keychord_init);
    m_hotkeyListener = NativeCallable<void(std::int32_t)>::listener(
        [](std::int32_t hotkeyId) { instance().m_events.add(KeychordEvent {hotkeyId}); });
    bindings->keychord_set_callback(m_hotkeyListener->nativeFunction());
    m_bindings = std::move(bindings);
    m_initialized = true;
}

std::int32_t Keychord::registerHotkey(std::int32_t hotkeyId, std::int32_t keyCode, std::int32_t modifiers)
{
    if (!m_initialized)
        init();
    return m_bindings->keychord_register_hotkey(hotkeyId, keyCode, modifiers);
}

} // namespace inkvane
