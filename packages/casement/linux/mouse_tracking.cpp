#include "mouse_tracking.hpp"

#include "casement.h"
#include "registry.hpp"

#include "platform/appkit/event.hpp"
#include "platform/system/system_info.hpp"

#include <atomic>
#include <cmath>
#include <mutex>

using namespace casement;
namespace appkit = inkvane::appkit;
using appkit::EventType;

namespace {

constexpr appkit::EventMask kMouseMask = 0x40007E;

// Everything the handler (main thread) shares with the exports (any thread): one small lock, never held while
// calling out; the callback and its user data are stored and read together.
struct MouseState {
    std::mutex mutex;
    CasementMouseCallback callback = nullptr;
    void* userData = nullptr;
    int32_t throttleMs = 16;
    double lastMoveUptime = 0;
    std::int64_t trackedWindowNumber = 0;
    appkit::MonitorHandle localMonitor;
    appkit::MonitorHandle globalMonitor;
    std::optional<LastMouseEvent> lastEvent;
    // Starts and stops from several threads take turns, so that the last call holds and no monitor is left behind;
    // the handler never takes it.
    std::mutex calls;
};

MouseState& state()
{
    static MouseState& instance = *new MouseState;
    return instance;
}

std::atomic<bool> g_systemCursorVisible {true};

std::optional<int> codeFor(EventType type)
{
    switch (type) {
    case EventType::mouseMoved: return 0;
    case EventType::leftMouseDown: return 1;
    case EventType::leftMouseDragged: return 2;
    case EventType::leftMouseUp: return 3;
    case EventType::rightMouseDown: return 4;
    case EventType::rightMouseUp: return 5;
    case EventType::scrollWheel: return 6;
    default: return std::nullopt;
    }
}

// Where the event happened, in screen points: events of our windows carry their place in the window, the others
// theirs on the screen. Read from the event, not from the pointer now, so that events handled late keep their path.
appkit::Point screenLocationOf(appkit::Event const& event, appkit::Window const* window)
{
    if (!window)
        return event.locationInWindow;
    appkit::Rect const f = window->frame();
    return {f.x + event.locationInWindow.x, f.y + event.locationInWindow.y};
}

void handleEvent(appkit::Event const& event)
{
    auto code = codeFor(event.type);
    if (!code)
        return;
    auto& s = state();
    if (*code == 0) {
        std::lock_guard lock(s.mutex);
        if (s.throttleMs >= 1) {
            double now = inkvane::system::uptime();
            // In whole nanoseconds, the clock's own unit: the difference of two readings in seconds carries rounding
            // noise below that, which must not drop a move that comes exactly one interval after the last.
            if (std::round((now - s.lastMoveUptime) * 1e9) < s.throttleMs * 1e6)
                return;
            s.lastMoveUptime = now;
        }
    }
    auto const window = event.window.lock();
    auto const location = screenLocationOf(event, window.get());
    std::int64_t windowId = window ? getOrCreateSequentialNumber(*window) : 0;
    double delta = event.type == EventType::scrollWheel ? event.scrollingDeltaY : 0;
    CasementMouseCallback callback;
    void* userData;
    {
        std::lock_guard lock(s.mutex);
        if (!window)
            windowId = s.trackedWindowNumber;
        if (*code != 0)
            s.lastEvent = LastMouseEvent {*code, location.x, location.y};
        callback = s.callback;
        userData = s.userData;
    }
    if (callback)
        callback(windowId, *code, location.x, location.y, delta, userData);
}

void removeMonitors(MouseState& s)
{
    appkit::MonitorHandle local, global;
    {
        std::lock_guard lock(s.mutex);
        local = std::move(s.localMonitor);
        global = std::move(s.globalMonitor);
        s.localMonitor.reset();
        s.globalMonitor.reset();
    }
    appkit::removeMonitor(local);
    appkit::removeMonitor(global);
}

} // namespace

std::optional<LastMouseEvent> casement::lastMouseEvent()
{
    std::lock_guard lock(state().mutex);
    return state().lastEvent;
}

extern "C" {

CASEMENT_API void casement_set_mouse_callback(CasementMouseCallback callback, void* userData)
{
    std::lock_guard lock(state().mutex);
    state().callback = callback;
    state().userData = userData;
}

CASEMENT_API void casement_set_mouse_throttle(int32_t milliseconds)
{
    std::lock_guard lock(state().mutex);
    state().throttleMs = milliseconds;
}

CASEMENT_API int32_t casement_start_mouse_tracking(int64_t windowNumber)
{
    if (!findWindow(windowNumber))
        return -1;
    auto& s = state();
    std::lock_guard turn(s.calls);
    {
        std::lock_guard lock(s.mutex);
        s.trackedWindowNumber = windowNumber;
    }
    removeMonitors(s);
    auto local = appkit::addLocalMonitor(kMouseMask, [](appkit::Event const& e) -> std::optional<appkit::Event> {
        handleEvent(e);
        return e;
    });
    auto global = appkit::addGlobalMonitor(kMouseMask, [](appkit::Event const& e) { handleEvent(e); });
    std::lock_guard lock(s.mutex);
    s.localMonitor = std::move(local);
    s.globalMonitor = std::move(global);
    return 0;
}

CASEMENT_API void casement_stop_mouse_tracking(void)
{
    auto& s = state();
    std::lock_guard turn(s.calls);
    removeMonitors(s);
    std::lock_guard lock(s.mutex);
    s.trackedWindowNumber = 0;
    s.lastEvent.reset();
}

CASEMENT_API int32_t casement_get_last_mouse_event(
    int64_t, int32_t* outEventType, double* outScreenX, double* outScreenY)
{
    auto last = casement::lastMouseEvent();
    if (!last)
        return -1;
    if (outEventType)
        *outEventType = last->type;
    if (outScreenX)
        *outScreenX = last->x;
    if (outScreenY)
        *outScreenY = last->y;
    return 0;
}

CASEMENT_API int32_t casement_hide_system_cursor(void)
{
    g_systemCursorVisible.store(false);
    appkit::cursor::hide();
    return 0;
}

CASEMENT_API int32_t casement_show_system_cursor(void)
{
    g_systemCursorVisible.store(true);
    appkit::cursor::unhide();
    return 0;
}

CASEMENT_API int32_t casement_is_system_cursor_visible(void) { return g_systemCursorVisible.load() ? 1 : 0; }

CASEMENT_API void casement_set_stylus_callback(CasementStylusCallback, void*) {}

CASEMENT_API int32_t casement_start_stylus_tracking(int64_t) { return 0; }

CASEMENT_API void casement_stop_stylus_tracking(void) {}

} // extern "C"
