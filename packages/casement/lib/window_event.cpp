#include "packages/casement/lib/window_event.hpp"

#include "engine/foundation/text_form.hpp"

#include <array>

namespace inkvane {

std::string_view windowEventTypeName(WindowEventType type)
{
    static constexpr std::array<std::string_view, kWindowEventTypeCount> kNames {"created", "destroyed", "moved",
        "resized", "focused", "blurred", "shown", "hidden", "activated", "deactivated"};
    return kNames[static_cast<std::size_t>(type)];
}

std::string toString(WindowEventType type) { return enumText("WindowEventType", windowEventTypeName(type)); }

std::string WindowEvent::toString() const
{
    return "WindowEvent(type: " + inkvane::toString(type) + ", windowNumber: " + std::to_string(windowNumber)
        + ", title: \"" + title + "\", pos: (" + doubleText(x) + ", " + doubleText(y) + "), size: " + doubleText(width)
        + "x" + doubleText(height) + ")";
}

} // namespace inkvane
