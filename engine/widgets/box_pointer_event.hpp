#pragma once

#include "engine/runtime/pointer_event.hpp"

namespace inkvane {

// A pointer event as a handler in the widget tree sees it: the engine's event, with the position also given relative
// to the handler's own box.
struct BoxPointerEvent : PointerEvent {
    Offset localPosition;
};

// The names the handlers are written with.
using PointerDownEvent = BoxPointerEvent;
using PointerMoveEvent = BoxPointerEvent;
using PointerUpEvent = BoxPointerEvent;
using PointerCancelEvent = BoxPointerEvent;
using PointerHoverEvent = BoxPointerEvent;
using PointerEnterEvent = BoxPointerEvent;
using PointerExitEvent = BoxPointerEvent;

} // namespace inkvane
