#include "platform/coregraphics/window_list.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/coregraphics/window_level.hpp"
#include "platform/x11/session.hpp"
#include "platform/x11/window_list.hpp"

#include <algorithm>
#include <climits>
#include <unistd.h>

namespace inkvane::coregraphics {

namespace {

// The application name our windows carry (their WM_CLASS class on X).
constexpr char kOwnName[] = "Inkvane";

std::int32_t layerOf(x11::TopLevelWindow const& w)
{
    if (w.publishedLevel)
        return *w.publishedLevel;
    if (w.desktop)
        return windowLevelForKey(WindowLevelKey::desktop);
    if (w.dock)
        return windowLevelForKey(WindowLevelKey::dock);
    if (w.overrideRedirect)
        return windowLevelForKey(WindowLevelKey::popUpMenu);
    if (w.above)
        return windowLevelForKey(WindowLevelKey::floating);
    return windowLevelForKey(WindowLevelKey::normal);
}

WindowEntry entryOf(x11::TopLevelWindow const& w, appkit::DisplaySpace const& space)
{
    WindowEntry e;
    e.number = w.id;
    e.layer = layerOf(w);
    e.alpha = static_cast<float>(w.opacity);
    e.bounds = space.toTopLeft(w.rect);
    e.name = w.title;
    e.ownerName = w.owner;
    e.ownerPid = w.pid;
    return e;
}

// The program's own window as the list describes it (headless, the only windows there are).
WindowEntry entryOf(appkit::Window const& w, appkit::DisplaySpace const& space)
{
    WindowEntry e;
    e.number = static_cast<WindowId>(w.windowNumber());
    e.layer = static_cast<std::int32_t>(std::clamp<std::int64_t>(w.level(), INT32_MIN, INT32_MAX));
    e.alpha = static_cast<float>(w.alphaValue());
    auto const f = w.frame();
    double const primaryHeight = space.primary.height() / space.scale;
    e.bounds = appkit::Rect {f.x, primaryHeight - f.maxY(), f.width, f.height};
    e.name = w.title();
    e.ownerName = kOwnName;
    e.ownerPid = static_cast<std::int32_t>(getpid());
    return e;
}

std::vector<WindowEntry> headlessWindowInfo(std::uint32_t option, WindowId relativeToWindow)
{
    auto const space = appkit::DisplaySpace::current();
    auto& app = appkit::Application::shared();
    std::vector<WindowEntry> entries;
    if (option & kWindowListOptionIncludingWindow) {
        for (auto const& w : app.windows()) {
            if (w->windowNumber() == relativeToWindow)
                entries.push_back(entryOf(*w, space));
        }
        return entries;
    }
    // Only visible windows are stacked, so the list is on-screen windows whatever the option.
    auto const ordered = app.orderedWindows();
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it)
        entries.push_back(entryOf(**it, space));
    return entries;
}

} // namespace

std::optional<std::vector<WindowEntry>> copyWindowInfo(std::uint32_t option, WindowId relativeToWindow)
{
    if (!x11::hasDisplay())
        return headlessWindowInfo(option, relativeToWindow);
    auto const space = appkit::DisplaySpace::current();
    std::vector<WindowEntry> entries;
    if (option & kWindowListOptionIncludingWindow) {
        if (auto w = x11::queryTopLevel(relativeToWindow))
            entries.push_back(entryOf(*w, space));
        return entries;
    }
    auto windows = x11::queryTopLevels((option & kWindowListOptionOnScreenOnly) != 0);
    if (!windows)
        return std::nullopt;
    for (auto const& w : *windows) {
        if ((option & kWindowListExcludeDesktopElements) && w.desktop)
            continue;
        entries.push_back(entryOf(w, space));
    }
    return entries;
}

} // namespace inkvane::coregraphics
