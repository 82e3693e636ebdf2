#include "engine/runtime/pointer_event.hpp"

#include "engine/foundation/text_form.hpp"

namespace inkvane {

std::string pointerDeviceKindText(PointerDeviceKind kind)
{
    switch (kind) {
    case PointerDeviceKind::touch: return enumText("PointerDeviceKind", "touch");
    case PointerDeviceKind::mouse: return enumText("PointerDeviceKind", "mouse");
    case PointerDeviceKind::stylus: return enumText("PointerDeviceKind", "stylus");
    case PointerDeviceKind::invertedStylus: return enumText("PointerDeviceKind", "invertedStylus");
    case PointerDeviceKind::trackpad: return enumText("PointerDeviceKind", "trackpad");
    case PointerDeviceKind::unknown: break;
    }
    return enumText("PointerDeviceKind", "unknown");
}

} // namespace inkvane
