#pragma once

#include "packages/casement/lib/casement.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace inkvane {

// Hands Casement's global mouse events to the overlay windows that registered for them. The first registration
// starts Casement's tracking (moves throttled to one every 16 ms), the last removal stops it. UI loop only.
class PointerscoutService {
public:
    // windowNumber, eventType (0 move, 1 left down, 2 left drag, 3 left up, 4 right down, 5 right up, 6 scroll),
    // screen x and y (origin at the bottom-left of the main display), scroll delta.
    using MouseCallback = Casement::MouseCallback;

    static constexpr int kMouseThrottleMilliseconds = 16;

    static PointerscoutService& instance();

    // Adds or replaces the window's callback; starts tracking, with this window's number, when not tracking yet.
    void registerWindow(std::int64_t windowNumber, MouseCallback callback);
    // Removes the window's callback; stops tracking when none is left.
    void unregisterWindow(std::int64_t windowNumber);

    bool isTracking() const { return m_isTracking; }

private:
    PointerscoutService() = default;

    void handleMouseEvent(std::int64_t windowNumber, std::int32_t type, double x, double y, double delta);

    using Listeners = std::vector<std::pair<std::int64_t, MouseCallback>>;
    // In registration order; made again on a change, so that an event takes the list without copying the callbacks.
    std::shared_ptr<Listeners const> m_listeners = std::make_shared<Listeners>();
    bool m_isTracking = false;
    std::int64_t m_trackedWindow = 0; // the window tracking was started with
};

} // namespace inkvane
