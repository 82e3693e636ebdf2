#pragma once

namespace inkvane {

// The system cursors the widgets ask for. `defer` leaves the choice to the region below.
enum class MouseCursor { defer, none, basic, move, click, text };

} // namespace inkvane
