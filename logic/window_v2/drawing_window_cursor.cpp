#include "logic/window_v2/drawing_window_cursor.hpp"

#include "engine/foundation/errors.hpp"
#include "logic/window_v2/drawing_window_log.hpp"
#include "logic/window_v2/services/pointerscout_service.hpp"
#include "packages/casement/lib/casement.hpp"

#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace inkvane {

using drawing_window::log;

namespace {

constexpr auto kCursorDelay = std::chrono::milliseconds(8);

// Asked before a late step touches the cursor: the window's state owns it.
bool isMounted(std::weak_ptr<StateBase> const& window)
{
    auto const state = window.lock();
    return state && state->mounted();
}

} // namespace

DrawingWindowCursor::DrawingWindowCursor(std::weak_ptr<StateBase> window, MoveCallback onMove)
    : m_window(std::move(window))
    , m_onMove(std::move(onMove))
{
}

void DrawingWindowCursor::moveTo(Offset local)
{
    if (m_timer)
        m_timer->cancel();
    m_onMove([&] { m_position = local; });
}

void DrawingWindowCursor::hideLater()
{
    if (m_timer)
        m_timer->cancel();
    m_timer = Timer::run(kCursorDelay, [this, weak = m_window] {
        if (isMounted(weak) && m_position != kHidden)
            moveTo(kHidden);
    });
}

void DrawingWindowCursor::startTracking(std::int64_t n)
{
    if (m_trackedWindow)
        return;
    try {
        PointerscoutService::instance().registerWindow(
            n, [this, weak = m_window](std::int64_t window, std::int32_t type, double x, double y, double) {
                if (isMounted(weak))
                    handleNativeMouse(window, type, x, y);
            });
        m_trackedWindow = n;
        log("Registered for native mouse tracking on window #" + std::to_string(n));
    } catch (...) {
        log("Failed to register for mouse tracking: " + errorText(std::current_exception()));
    }
}

void DrawingWindowCursor::stopTracking()
{
    if (!m_trackedWindow)
        return;
    try {
        PointerscoutService::instance().unregisterWindow(*m_trackedWindow);
        m_trackedWindow.reset();
        log("Unregistered from native mouse tracking");
    } catch (...) {
        log("Failed to unregister mouse tracking: " + errorText(std::current_exception()));
    }
}

void DrawingWindowCursor::dispose()
{
    stopTracking();
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
}

void DrawingWindowCursor::handleNativeMouse(std::int64_t windowNumber, std::int32_t type, double x, double y)
{
    if (type != 0 || !m_trackedWindow)
        return;
    // A move over another window (an overlay window on another display, the toolbar) takes the drawn cursor off
    // this one: it is shown only where the pointer is.
    if (windowNumber != *m_trackedWindow) {
        hideLater();
        return;
    }
    auto const frame = Casement::instance().getFrame(windowNumber);
    if (!frame)
        return;
    Offset const local {x - (*frame)[0], (*frame)[1] + (*frame)[3] - y};
    if (m_timer)
        m_timer->cancel();
    m_timer = Timer::run(kCursorDelay, [this, weak = m_window, local] {
        if (isMounted(weak))
            moveTo(local);
    });
}

} // namespace inkvane
