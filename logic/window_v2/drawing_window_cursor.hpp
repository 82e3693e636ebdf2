#pragma once

#include "engine/foundation/event_loop.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/widgets/framework.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace inkvane {

// Where one overlay window's drawn cursor stands, in window points. The window's own pointer events move it at once;
// the native pointer tracking, which also sees the pointer over the other windows, moves or hides it a moment later,
// and whichever comes last of a pending step and a new one wins. UI loop only; the window's state owns it.
class DrawingWindowCursor {
public:
    // The drawn cursor is not drawn at a negative position.
    static constexpr Offset kHidden {-1, -1};
    // Runs the move and repaints the cursor (nothing once the window is gone).
    using MoveCallback = std::function<void(std::function<void()> const&)>;

    // `window` is the state that owns the cursor: pending steps and native moves do nothing once it is unmounted.
    DrawingWindowCursor(std::weak_ptr<StateBase> window, MoveCallback onMove);

    Offset position() const { return m_position; }
    // The window's own pointer event: a native move or hide still pending is older than this.
    void moveTo(Offset local);
    // Through the same timer as the native moves, so that a move still pending does not bring the cursor back.
    void hideLater();
    // Registers window `windowNumber` with the native pointer tracking; once only, a failure is logged.
    void startTracking(std::int64_t windowNumber);
    // Unregisters and drops any pending step.
    void dispose();

private:
    void stopTracking();
    void handleNativeMouse(std::int64_t windowNumber, std::int32_t type, double x, double y);

    std::weak_ptr<StateBase> m_window;
    MoveCallback m_onMove;
    std::optional<std::int64_t> m_trackedWindow;
    std::shared_ptr<Timer> m_timer;
    Offset m_position;
};

} // namespace inkvane
