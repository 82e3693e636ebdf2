#include "platform/appkit/event.hpp"

#include "platform/appkit/window_system.hpp"

#include <mutex>
#include <vector>

namespace inkvane::appkit {

class EventMonitor {
public:
    bool global;
    EventMask mask;
    std::function<std::optional<Event>(Event const&)> local;
    std::function<void(Event const&)> globalHandler;
};

namespace {

using MonitorList = std::vector<MonitorHandle>;

struct Monitors {
    std::mutex mutex;
    // Made again when a monitor comes or goes, so that an event takes the list without copying it (every pointer
    // move runs the monitors); one taken earlier stays as it was.
    std::shared_ptr<MonitorList const> installed = std::make_shared<MonitorList>();
    int hiddenCount = 0;
};

Monitors& monitors()
{
    static Monitors& instance = *new Monitors;
    return instance;
}

std::shared_ptr<MonitorList const> installed()
{
    auto& m = monitors();
    std::lock_guard lock(m.mutex);
    return m.installed;
}

bool matches(EventMonitor const& monitor, Event const& event, bool global)
{
    return monitor.global == global && (monitor.mask & maskOf(event.type));
}

int globalCount(Monitors& m)
{
    int n = 0;
    for (auto const& monitor : *m.installed)
        n += monitor->global ? 1 : 0;
    return n;
}

// Under the monitors' lock.
void change(Monitors& m, std::function<void(MonitorList&)> const& edit)
{
    auto list = std::make_shared<MonitorList>(*m.installed);
    edit(*list);
    m.installed = std::move(list);
}

} // namespace

namespace detail {

// The monitors that match are those of the list when the event came: one removed meanwhile still sees it.
std::optional<Event> runLocalMonitors(Event const& event)
{
    auto const list = installed();
    std::optional<Event> current = event;
    for (auto const& monitor : *list) {
        if (!matches(*monitor, event, false))
            continue;
        current = monitor->local(*current);
        if (!current)
            break;
    }
    return current;
}

void runGlobalMonitors(Event const& event)
{
    auto const list = installed();
    for (auto const& monitor : *list) {
        if (matches(*monitor, event, true))
            monitor->globalHandler(event);
    }
}

} // namespace detail

std::optional<Event> Event::mouseEvent(EventType type, Point location, std::uint64_t modifierFlags, double timestamp,
    std::int64_t windowNumber, std::int64_t eventNumber, int clickCount, double pressure)
{
    switch (type) {
    case EventType::leftMouseDown:
    case EventType::leftMouseUp:
    case EventType::rightMouseDown:
    case EventType::rightMouseUp:
    case EventType::mouseMoved:
    case EventType::leftMouseDragged:
    case EventType::rightMouseDragged: break;
    default: return std::nullopt;
    }
    Event e;
    e.type = type;
    e.locationInWindow = location;
    e.modifierFlags = modifierFlags;
    e.timestamp = timestamp;
    e.windowNumber = windowNumber;
    e.eventNumber = eventNumber;
    e.clickCount = clickCount;
    e.pressure = pressure;
    return e;
}

Point Event::mouseLocation() { return WindowSystem::current().mouseLocation(); }

MonitorHandle addLocalMonitor(EventMask mask, std::function<std::optional<Event>(Event const&)> handler)
{
    auto monitor = std::make_shared<EventMonitor>(EventMonitor {false, mask, std::move(handler), {}});
    auto& m = monitors();
    std::lock_guard lock(m.mutex);
    change(m, [&](MonitorList& list) { list.push_back(monitor); });
    return monitor;
}

MonitorHandle addGlobalMonitor(EventMask mask, std::function<void(Event const&)> handler)
{
    auto monitor = std::make_shared<EventMonitor>(EventMonitor {true, mask, {}, std::move(handler)});
    auto& m = monitors();
    // One lock for the start and the insertion: a removal in between would stop the events this monitor needs.
    std::lock_guard lock(m.mutex);
    if (globalCount(m) == 0 && !WindowSystem::current().startGlobalEvents())
        return nullptr;
    change(m, [&](MonitorList& list) { list.push_back(monitor); });
    return monitor;
}

void removeMonitor(MonitorHandle const& monitor)
{
    if (!monitor)
        return;
    auto& m = monitors();
    std::lock_guard lock(m.mutex);
    bool wasGlobal = globalCount(m) > 0;
    change(m, [&](MonitorList& list) { std::erase(list, monitor); });
    if (wasGlobal && globalCount(m) == 0)
        WindowSystem::current().stopGlobalEvents();
}

int installedMonitorCount()
{
    auto& m = monitors();
    std::lock_guard lock(m.mutex);
    return static_cast<int>(m.installed->size());
}

namespace cursor {

void hide()
{
    auto& m = monitors();
    std::lock_guard lock(m.mutex);
    if (m.hiddenCount++ == 0)
        WindowSystem::current().setCursorHidden(true);
}

void unhide()
{
    auto& m = monitors();
    std::lock_guard lock(m.mutex);
    if (m.hiddenCount > 0 && --m.hiddenCount == 0)
        WindowSystem::current().setCursorHidden(false);
}

bool isHidden()
{
    auto& m = monitors();
    std::lock_guard lock(m.mutex);
    return m.hiddenCount > 0;
}

} // namespace cursor

} // namespace inkvane::appkit
