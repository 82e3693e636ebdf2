#include "logic/window_v2/services/pointerscout_service.hpp"

#include "engine/foundation/print.hpp"

#include <algorithm>

namespace inkvane {

PointerscoutService& PointerscoutService::instance()
{
    static PointerscoutService service;
    return service;
}

void PointerscoutService::registerWindow(std::int64_t windowNumber, MouseCallback callback)
{
    auto listeners = std::make_shared<Listeners>(*m_listeners);
    auto it = std::find_if(
        listeners->begin(), listeners->end(), [&](auto const& entry) { return entry.first == windowNumber; });
    if (it != listeners->end())
        it->second = std::move(callback);
    else
        listeners->emplace_back(windowNumber, std::move(callback));
    m_listeners = std::move(listeners);
    if (m_isTracking)
        return;
    auto& casement = Casement::instance();
    printLine("[Pointerscout] Starting global mouse tracking");
    casement.setMouseCallback([this](std::int64_t n, std::int32_t type, double x, double y, double delta) {
        handleMouseEvent(n, type, x, y, delta);
    });
    casement.setMouseThrottle(kMouseThrottleMilliseconds);
    int const result = casement.startMouseTracking(windowNumber);
    if (result == 0) {
        printLine("[Pointerscout] Mouse tracking started successfully");
        m_isTracking = true;
        m_trackedWindow = windowNumber;
    } else {
        printLine("[Pointerscout] Failed to start mouse tracking: " + std::to_string(result));
    }
}

void PointerscoutService::unregisterWindow(std::int64_t windowNumber)
{
    auto listeners = std::make_shared<Listeners>(*m_listeners);
    std::erase_if(*listeners, [&](auto const& entry) { return entry.first == windowNumber; });
    m_listeners = std::move(listeners);
    if (!m_isTracking)
        return;
    if (!m_listeners->empty()) {
        // Casement numbers the events over no window of ours with the tracked window; once that is gone (its
        // display went), a window still registered takes its place, so that those events keep reaching one.
        std::int64_t const first = m_listeners->front().first;
        if (windowNumber == m_trackedWindow && Casement::instance().startMouseTracking(first) == 0)
            m_trackedWindow = first;
        return;
    }
    auto& casement = Casement::instance();
    printLine("[Pointerscout] Stopping global mouse tracking");
    casement.stopMouseTracking();
    casement.setMouseCallback({});
    m_isTracking = false;
}

void PointerscoutService::handleMouseEvent(
    std::int64_t windowNumber, std::int32_t type, double x, double y, double delta)
{
    // The list as it was: a callback may register or unregister windows while the event is handed round.
    auto const listeners = m_listeners;
    for (auto const& [number, callback] : *listeners)
        callback(windowNumber, type, x, y, delta);
}

} // namespace inkvane
