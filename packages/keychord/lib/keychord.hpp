#pragma once

#include "engine/foundation/stream.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "engine/runtime/native_callable.hpp"

#include "packages/keychord/linux/include/keychord.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

namespace inkvane {

// One hotkey press: the id the hotkey was registered under.
struct KeychordEvent {
    std::int32_t hotkeyId = 0;
};

struct KeychordBindings : NativeBindings {
    using NativeBindings::NativeBindings;
    INKVANE_NATIVE_BINDING(keychord_init);
    INKVANE_NATIVE_BINDING(keychord_set_callback);
    INKVANE_NATIVE_BINDING(keychord_register_hotkey);
};

inline constexpr std::array<std::string_view, 8> kKeychordLibraryPaths {
    "@executable_path/../Frameworks/Keychord.framework/Versions/Current/Keychord",
    "@executable_path/../Frameworks/Keychord.framework/Keychord",
    "@executable_path/../Frameworks/libKeychord.so",
    "libKeychord.so",
    "packages/keychord/linux/lib/libKeychord.so",
    "../packages/keychord/linux/lib/libKeychord.so",
    "@executable_path/../Frameworks/keychord.framework/Frameworks/libKeychord.so",
    "@executable_path/../Frameworks/keychord.framework/Versions/A/Frameworks/libKeychord.so",
};

// The application's access to the hotkey library: registers system-wide hotkeys and turns every press into a
// KeychordEvent on events(), delivered on the UI loop in press order. UI loop only.
class Keychord {
public:
    static Keychord& instance();

    // The virtual key codes of the digit keys 1 to 5 by screenshot hotkey id 1 to 5 (5 is 23: 22 is the digit 6).
    static std::map<int, int> screenshotHotkeyKeycodes();

    // Loads the library, installs the hotkey handler and the press listener. Throws UnsupportedError when the library
    // cannot be found and StateError when keychord_init fails (the next call tries again). Does nothing once it has
    // succeeded.
    void init();
    // Registers keyCode with modifiers (command 0x100, shift 0x200, option 0x800) under hotkeyId, initialising first
    // when needed. Returns Keychord's status: 0, or -1, -2, -3 when the hotkey could not be registered.
    std::int32_t registerHotkey(std::int32_t hotkeyId, std::int32_t keyCode, std::int32_t modifiers);
    Stream<KeychordEvent>& events() { return m_events.stream(); }

private:
    Keychord() = default;

    StreamController<KeychordEvent> m_events;
    bool m_initialized = false;
    std::optional<DynamicLibrary> m_library;
    std::unique_ptr<KeychordBindings> m_bindings;
    std::unique_ptr<NativeCallable<void(std::int32_t)>> m_hotkeyListener;
};

} // namespace inkvane
