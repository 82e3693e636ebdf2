#include "platform/appkit/application.hpp"

#include "platform/appkit/notification_center.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"

#include <algorithm>

namespace inkvane::appkit {

namespace detail {
std::optional<Event> runLocalMonitors(Event const& event);
void runGlobalMonitors(Event const& event);
} // namespace detail

int applicationMain(int, char**, ApplicationDelegate& delegate)
{
    auto& app = Application::shared();
    {
        std::lock_guard lock(app.m_mutex);
        app.m_delegate = &delegate;
    }
    dispatch::mainAsync([&delegate] { delegate.applicationDidFinishLaunching(); });
    dispatch::run();
    return 0;
}

ApplicationDelegate* Application::delegate() const
{
    std::lock_guard lock(m_mutex);
    return m_delegate;
}

Application& Application::shared()
{
    static Application& instance = *new Application;
    return instance;
}

std::vector<std::shared_ptr<Window>> Application::windows() const
{
    std::lock_guard lock(m_mutex);
    return m_windows;
}

std::vector<std::shared_ptr<Window>> Application::orderedWindows() const
{
    std::vector<std::shared_ptr<Window>> result;
    orderedWindows(result);
    return result;
}

void Application::orderedWindows(std::vector<std::shared_ptr<Window>>& into) const
{
    into.clear();
    std::lock_guard lock(m_mutex);
    for (auto const& w : m_stack) {
        if (auto strong = w.lock())
            into.push_back(std::move(strong));
    }
}

std::shared_ptr<Window> Application::keyWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_key.lock();
}

std::shared_ptr<Window> Application::mainWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_main.lock();
}

bool Application::isActive() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

std::optional<Event> Application::currentEvent() const
{
    std::lock_guard lock(m_mutex);
    return m_currentEvent;
}

std::optional<Point> Application::leftPressLocation() const
{
    std::lock_guard lock(m_mutex);
    return m_leftPressLocation;
}

void Application::addWindow(std::shared_ptr<Window> const& window)
{
    std::lock_guard lock(m_mutex);
    m_windows.push_back(window);
}

void Application::removeWindow(Window const& window)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_windows, [&](auto const& w) { return w.get() == &window; });
}

void Application::unstack(Window& window)
{
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_stack, [&](auto const& w) { return w.expired() || w.lock().get() == &window; });
    }
    restack();
}

// Inserts window so that the stack stays sorted by level: at the front of its level band, or at its back.
void Application::stackAtFront(Window& window)
{
    std::int64_t level = window.level();
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_stack, [&](auto const& w) { return w.expired() || w.lock().get() == &window; });
        auto it
            = std::find_if(m_stack.begin(), m_stack.end(), [&](auto const& w) { return w.lock()->level() > level; });
        m_stack.insert(it, window.weak_from_this());
    }
    restack();
}

void Application::stackAtBack(Window& window)
{
    std::int64_t level = window.level();
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_stack, [&](auto const& w) { return w.expired() || w.lock().get() == &window; });
        auto it
            = std::find_if(m_stack.begin(), m_stack.end(), [&](auto const& w) { return w.lock()->level() >= level; });
        m_stack.insert(it, window.weak_from_this());
    }
    restack();
}

// Places window directly above (or below) the window with native number relativeTo, then keeps the level bands:
// a stable sort by level leaves the placement alone within one level.
void Application::stackAbove(Window& window, std::int64_t relativeTo, bool below)
{
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_stack, [&](auto const& w) { return w.expired() || w.lock().get() == &window; });
        auto it = std::find_if(
            m_stack.begin(), m_stack.end(), [&](auto const& w) { return w.lock()->windowNumber() == relativeTo; });
        if (it == m_stack.end()) {
            it = std::find_if(
                m_stack.begin(), m_stack.end(), [&](auto const& w) { return w.lock()->level() > window.level(); });
        } else if (!below) {
            ++it;
        }
        m_stack.insert(it, window.weak_from_this());
        std::stable_sort(m_stack.begin(), m_stack.end(),
            [](auto const& a, auto const& b) { return a.lock()->level() < b.lock()->level(); });
    }
    restack();
}

void Application::restack()
{
    std::vector<WindowBackend*> backends;
    for (auto const& w : orderedWindows()) {
        if (w->backend())
            backends.push_back(w->backend());
    }
    WindowSystem::current().restack(backends);
}

void Application::setKeyWindow(Window* window, bool focus)
{
    std::shared_ptr<Window> old, now;
    bool becameActive = false;
    {
        std::lock_guard lock(m_mutex);
        old = m_key.lock();
        if (window) {
            now = window->shared_from_this();
            m_key = now;
            if (window->canBecomeMainWindow())
                m_main = now;
            becameActive = !m_active;
            m_active = true;
        } else {
            m_key.reset();
        }
    }
    auto& center = NotificationCenter::defaultCenter();
    if (becameActive)
        center.post({notification::applicationDidBecomeActive, nullptr});
    if (old && old != now)
        center.post({notification::windowDidResignKey, old});
    if (now && old != now)
        center.post({notification::windowDidBecomeKey, now});
    if (focus && now && now->backend())
        now->backend()->focus();
}

void Application::resignActive()
{
    std::shared_ptr<Window> old;
    {
        std::lock_guard lock(m_mutex);
        if (!m_active)
            return;
        m_active = false;
        old = m_key.lock();
        m_key.reset();
    }
    auto& center = NotificationCenter::defaultCenter();
    if (old)
        center.post({notification::windowDidResignKey, old});
    center.post({notification::applicationDidResignActive, nullptr});
}

void Application::sendEvent(Event const& event)
{
    std::optional<Point> press;
    if (event.type == EventType::leftMouseDown) {
        press = event.locationInWindow;
        if (auto window = event.window.lock()) {
            Point const origin = window->frame().origin();
            press = Point {origin.x + press->x, origin.y + press->y};
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_currentEvent = event;
        // A move with no button held: the release went elsewhere.
        if (press || event.type == EventType::leftMouseUp || event.type == EventType::mouseMoved)
            m_leftPressLocation = press;
    }
    if (continueDrag(event))
        return;
    auto delivered = detail::runLocalMonitors(event);
    if (!delivered)
        return;
    if (auto window = delivered->window.lock())
        window->sendEvent(*delivered);
}

void Application::dispatchGlobalEvent(Event const& event) { detail::runGlobalMonitors(event); }

namespace {

// How far inside the edges of its display a dragged window stays.
constexpr double kDragInset = 16;

// The display under the pointer, or the nearest one while the pointer is on none (in a gap between displays, or
// beside a shorter one); none without displays.
std::optional<Rect> displayUnder(Point pointer)
{
    std::optional<Rect> nearest;
    double nearestDistance = 0;
    // Read at every move of a drag: the frames as the events left them, not asked of the server.
    for (Rect const& f : Screen::cachedFrames()) {
        if (f.contains(pointer))
            return f;
        double const dx = std::max({f.x - pointer.x, 0.0, pointer.x - f.maxX()});
        double const dy = std::max({f.y - pointer.y, 0.0, pointer.y - f.maxY()});
        double const distance = dx * dx + dy * dy;
        if (!nearest || distance < nearestDistance) {
            nearest = f;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// origin, moved so that extent from it lies kDragInset inside start..start + length; the start wins when it cannot.
double keptInside(double origin, double extent, double start, double length)
{
    origin = std::min(origin, start + length - extent - kDragInset);
    return std::max(origin, start + kDragInset);
}

} // namespace

// The drag holds the pointer, so every event of it comes to the program's own windows.
void Application::beginDrag(Window& window, Point pointer)
{
    if (!window.backend() || !window.backend()->grabPointer(true))
        return;
    std::lock_guard lock(m_mutex);
    m_drag = Drag {window.weak_from_this(), pointer, window.frame().origin()};
}

// Moves the dragged window with the pointer, kept whole on the display under it. The drag ends when the left button
// goes up, when the pointer moves with no button held (the release went elsewhere), or on Escape, which puts the
// window back where it was.
bool Application::continueDrag(Event const& event)
{
    constexpr std::uint32_t kEscape = 0xff1b;
    std::optional<Drag> drag;
    {
        std::lock_guard lock(m_mutex);
        drag = m_drag;
    }
    if (!drag)
        return false;
    auto window = drag->window.lock();
    bool const escape = event.type == EventType::keyDown && event.keySymbol == kEscape;
    if (!window || escape || event.type == EventType::leftMouseUp || event.type == EventType::mouseMoved) {
        {
            std::lock_guard lock(m_mutex);
            m_drag.reset();
        }
        if (!window)
            return false;
        if (window->backend())
            window->backend()->grabPointer(false);
        if (escape) {
            Rect f = window->frame();
            window->setFrame({drag->startOrigin.x, drag->startOrigin.y, f.width, f.height});
        }
        return true;
    }
    if (event.type != EventType::leftMouseDragged)
        return true;
    Point p = Event::mouseLocation();
    Rect f = window->frame();
    f.x = drag->startOrigin.x + (p.x - drag->startPointer.x);
    f.y = drag->startOrigin.y + (p.y - drag->startPointer.y);
    // The window stays where it can be taken hold of again.
    if (auto const display = displayUnder(p)) {
        f.x = keptInside(f.x, f.width, display->x, display->width);
        f.y = keptInside(f.y, f.height, display->y, display->height);
    }
    window->setFrame(f);
    return true;
}

std::shared_ptr<Screen> Screen::mainScreen()
{
    if (auto key = Application::shared().keyWindow()) {
        if (auto s = key->screen())
            return s;
    }
    auto all = screens();
    return all.empty() ? nullptr : all.front();
}

} // namespace inkvane::appkit
