#include "pointerscout.h"

#include "platform/appkit/event.hpp"
#include "platform/appkit/screen.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace appkit = inkvane::appkit;
using appkit::EventType;

namespace {

constexpr int kSlots = 100;

// Everything under one lock: the monitor handler runs on the main thread while the exports run on any thread.
struct State {
    std::mutex lock;
    bool initialized = false;
    bool tracking = false;
    std::string error;
    double topEdge = 0;
    std::array<EventQueueEntry, kSlots> ring {};
    int read = 0;
    int write = 0;
    // Kept so that a stop or dispose removes it: events stop arriving and a restart never adds a second monitor.
    appkit::MonitorHandle monitor;
};

State& state()
{
    static State& instance = *new State;
    return instance;
}

// The highest top edge of all screens in bottom-up coordinates, never below 0.
double measureTopEdge()
{
    double top = 0;
    for (auto const& screen : appkit::Screen::screens()) {
        auto f = screen->frame();
        top = std::max(top, f.y + f.height);
    }
    return top;
}

std::optional<std::pair<int32_t, int32_t>> typeAndButton(EventType type)
{
    switch (type) {
    case EventType::leftMouseDown: return std::pair {1, 1};
    case EventType::rightMouseDown: return std::pair {1, 2};
    case EventType::leftMouseUp: return std::pair {2, 1};
    case EventType::rightMouseUp: return std::pair {2, 2};
    case EventType::mouseMoved: return std::pair {0, 0};
    case EventType::leftMouseDragged: return std::pair {0, 1};
    case EventType::rightMouseDragged: return std::pair {0, 2};
    default: return std::nullopt;
    }
}

void handleEvent(appkit::Event const& event)
{
    auto mapped = typeAndButton(event.type);
    if (!mapped)
        return;
    auto& s = state();
    std::lock_guard lock(s.lock);
    // A handler already under way when tracking stopped stores nothing.
    if (!s.tracking)
        return;
    int next = (s.write + 1) % kSlots;
    if (next == s.read)
        return;
    s.ring[s.write] = {mapped->first, event.locationInWindow.x, s.topEdge - event.locationInWindow.y, mapped->second};
    s.write = next;
}

constexpr appkit::EventMask kObservedEvents = appkit::maskOf(EventType::leftMouseDown)
    | appkit::maskOf(EventType::leftMouseUp) | appkit::maskOf(EventType::rightMouseDown)
    | appkit::maskOf(EventType::rightMouseUp) | appkit::maskOf(EventType::mouseMoved)
    | appkit::maskOf(EventType::leftMouseDragged) | appkit::maskOf(EventType::rightMouseDragged);

// Clears the tracking state and hands back the monitor, which the caller removes outside the lock.
appkit::MonitorHandle stopUnderLock(State& s)
{
    s.tracking = false;
    return std::exchange(s.monitor, nullptr);
}

} // namespace

extern "C" {

POINTERSCOUT_API int32_t pointerscout_init(void) noexcept
{
    auto& s = state();
    {
        std::lock_guard lock(s.lock);
        if (s.initialized)
            return 0;
    }
    double top = measureTopEdge();
    std::lock_guard lock(s.lock);
    if (!s.initialized) {
        s.topEdge = top;
        s.initialized = true;
        s.error.clear();
    }
    return 0;
}

POINTERSCOUT_API int32_t pointerscout_start_tracking(void) noexcept
{
    static_assert(kObservedEvents == 0xFE);
    auto& s = state();
    double top = measureTopEdge();
    std::lock_guard lock(s.lock);
    if (!s.initialized) {
        s.error = "Not initialized";
        return -2;
    }
    if (s.tracking) {
        s.error = "Already tracking";
        return -3;
    }
    s.read = s.write = 0;
    s.ring.fill({});
    s.topEdge = top;
    s.monitor = appkit::addGlobalMonitor(kObservedEvents, handleEvent);
    s.tracking = true;
    s.error.clear();
    return 0;
}

POINTERSCOUT_API int32_t pointerscout_stop_tracking(void) noexcept
{
    auto& s = state();
    appkit::MonitorHandle monitor;
    {
        std::lock_guard lock(s.lock);
        if (!s.initialized) {
            s.error = "Not initialized";
            return -2;
        }
        if (!s.tracking) {
            s.error = "Not tracking";
            return -4;
        }
        monitor = stopUnderLock(s);
        s.error.clear();
    }
    appkit::removeMonitor(monitor);
    return 0;
}

POINTERSCOUT_API void pointerscout_dispose(void) noexcept
{
    auto& s = state();
    appkit::MonitorHandle monitor;
    {
        std::lock_guard lock(s.lock);
        monitor = stopUnderLock(s);
        s.initialized = false;
        s.error.clear();
    }
    appkit::removeMonitor(monitor);
}

POINTERSCOUT_API char* pointerscout_get_error(void) noexcept
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    return strdup(s.error.c_str());
}

POINTERSCOUT_API int32_t pointerscout_has_event(void) noexcept
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    return s.read != s.write ? 1 : 0;
}

POINTERSCOUT_API int32_t pointerscout_get_event(int32_t* event_type, double* x, double* y, int32_t* button) noexcept
{
    auto& s = state();
    std::lock_guard lock(s.lock);
    if (s.read == s.write)
        return 0;
    EventQueueEntry const& e = s.ring[s.read];
    if (event_type)
        *event_type = e.eventType;
    if (x)
        *x = e.x;
    if (y)
        *y = e.y;
    if (button)
        *button = e.button;
    s.read = (s.read + 1) % kSlots;
    return 1;
}

} // extern "C"
