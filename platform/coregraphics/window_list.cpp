#include "platform/coregraphics/window_list.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/coregraphics/window_level.hpp"
#include "platform/x11/session.hpp"
#include "platform/x11/window_list.hpp"

namespace inkvane::coregraphics {

namespace {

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
    e.bounds = space.toTopLeft({w.x, w.y, w.width, w.height});
    e.name = w.title;
    e.ownerName = w.owner;
    e.ownerPid = w.pid;
    return e;
}

} // namespace

std::optional<std::vector<WindowEntry>> copyWindowInfo(std::uint32_t option, WindowId relativeToWindow)
{
    if (!x11::hasDisplay())
        return std::vector<WindowEntry> {};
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
