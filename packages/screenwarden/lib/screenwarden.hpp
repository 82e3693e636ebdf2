#pragma once

#include "engine/foundation/stream.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "engine/runtime/native_callable.hpp"

#include "packages/screenwarden/linux/include/screenwarden.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inkvane {

// One display as Screenwarden reports it: bounds in points from the main display's top-left corner.
struct ScreenwardenDisplayInfo {
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool isPrimary = false;
    double scaleFactor = 1.0;

    static ScreenwardenDisplayInfo fromNative(display_info_t const& record);

    bool operator==(ScreenwardenDisplayInfo const&) const = default;
    std::size_t hash() const;
    // DisplayInfo(id: 0, x: 0, y: 0, width: 1920, height: 1080, isPrimary: true, scaleFactor: 1.0)
    std::string toString() const;
};

// A new display list, in Screenwarden's order.
struct DisplayChangedEvent {
    std::vector<ScreenwardenDisplayInfo> displays;

    // DisplayChangedEvent(displays: [DisplayInfo(...), ...])
    std::string toString() const;
};

struct ScreenwardenBindings : NativeBindings {
    using NativeBindings::NativeBindings;
    INKVANE_NATIVE_BINDING(screenwarden_init);
    INKVANE_NATIVE_BINDING(screenwarden_set_callback);
    INKVANE_NATIVE_BINDING(screenwarden_get_displays);
    INKVANE_NATIVE_BINDING(screenwarden_get_display_count);
};

inline constexpr std::array<std::string_view, 8> kScreenwardenLibraryPaths {
    "@executable_path/../Frameworks/Screenwarden.framework/Versions/Current/Screenwarden",
    "@executable_path/../Frameworks/Screenwarden.framework/Screenwarden",
    "@executable_path/../Frameworks/libScreenwarden.so",
    "libScreenwarden.so",
    "packages/screenwarden/linux/lib/libScreenwarden.so",
    "../packages/screenwarden/linux/lib/libScreenwarden.so",
    "@executable_path/../Frameworks/screenwarden.framework/Frameworks/libScreenwarden.so",
    "@executable_path/../Frameworks/screenwarden.framework/Versions/A/Frameworks/libScreenwarden.so",
};

// The application's access to the display library: the display list on request, and every display change as a
// DisplayChangedEvent on events(). Screenwarden reports changes from a background thread; the listener copies the
// list inside the call and the event reaches listeners on the UI loop. UI loop only.
class Screenwarden {
public:
    static Screenwarden& instance();

    // Loads and initialises the library and installs the change listener. Throws UnsupportedError when the library
    // cannot be found and StateError when screenwarden_init fails (the next call tries again). Does nothing once it
    // has succeeded.
    void init();
    // The current display list; initialises first when needed. Throws StateError when Screenwarden fails.
    std::vector<ScreenwardenDisplayInfo> getDisplays();
    Stream<DisplayChangedEvent>& events() { return m_events.stream(); }

private:
    Screenwarden() = default;

    void handleDisplayChanged(std::vector<display_info_t> const& records);

    StreamController<DisplayChangedEvent> m_events;
    bool m_initialized = false;
    std::optional<DynamicLibrary> m_library;
    std::unique_ptr<ScreenwardenBindings> m_bindings;
    std::unique_ptr<NativeCallable<void(display_info_t const*, std::int32_t)>> m_displayListener;
};

} // namespace inkvane
