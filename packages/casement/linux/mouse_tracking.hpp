#pragma once

#include <optional>

// The mouse-tracking state other exports read: the last recorded button or scroll event.
namespace casement {

struct LastMouseEvent {
    int type = 0;
    double x = 0;
    double y = 0;
};

std::optional<LastMouseEvent> lastMouseEvent();

} // namespace casement
