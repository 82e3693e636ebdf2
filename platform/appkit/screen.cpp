#include "platform/appkit/screen.hpp"

#include "platform/display/display_server.hpp"

#include <cmath>
#include <mutex>

namespace inkvane::appkit {

namespace {

struct Config {
    std::mutex mutex;
    std::vector<Screen::HeadlessScreen> headless {{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt}};
    double headlessScale = 1.0;
    std::vector<std::shared_ptr<Screen>> cache; // the last list handed out, for identity
};

Config& config()
{
    static Config& instance = *new Config;
    return instance;
}

struct Monitors {
    std::vector<display::MonitorInfo> monitors;
    std::vector<std::optional<PixelRect>> workAreas;
    double scale = 1.0;
};

// A work area that misses the monitor leaves it whole.
PixelRect intersect(PixelRect a, PixelRect b)
{
    PixelRect const both = a.intersection(b);
    return both.empty() ? a : both;
}

// The work areas cost two more round trips; only the screens' visible frames need them.
Monitors currentMonitors(bool withWorkAreas)
{
    Monitors m;
    if (auto* server = display::DisplayServer::current()) {
        m.monitors = server->monitors();
        m.scale = server->scale();
        if (!withWorkAreas)
            return m;
        auto area = server->workArea();
        for (auto const& mon : m.monitors)
            m.workAreas.push_back(area ? std::optional(intersect(mon.rect, *area)) : std::nullopt);
        return m;
    }
    Config& c = config();
    std::lock_guard lock(c.mutex);
    int index = 0;
    for (auto const& s : c.headless) {
        m.monitors.push_back({"headless-" + std::to_string(index), s.rect, index == 0});
        m.workAreas.push_back(s.workArea);
        ++index;
    }
    m.scale = c.headlessScale;
    return m;
}

DisplaySpace spaceOf(Monitors const& m)
{
    DisplaySpace space;
    space.scale = m.scale;
    if (!m.monitors.empty())
        space.primary = m.monitors.front().rect;
    return space;
}

} // namespace

DisplaySpace DisplaySpace::current() { return spaceOf(currentMonitors(false)); }

DisplaySpace DisplaySpace::cached()
{
    auto* server = display::DisplayServer::current();
    if (!server)
        return current();
    DisplaySpace space;
    if (auto const first = server->cachedFirstMonitor())
        space.primary = *first;
    space.scale = server->cachedScale();
    return space;
}

Rect DisplaySpace::toBottomLeft(PixelRect const& px) const
{
    double w = px.width() / scale, h = px.height() / scale;
    double top = (px.y() - primary.y()) / scale;
    return {(px.x() - primary.x()) / scale, primary.height() / scale - (top + h), w, h};
}

Rect DisplaySpace::toTopLeft(PixelRect const& px) const
{
    return {(px.x() - primary.x()) / scale, (px.y() - primary.y()) / scale, px.width() / scale, px.height() / scale};
}

DisplaySpace::PixelRectD DisplaySpace::toPixels(Rect const& r) const
{
    double x = primary.x() + r.x * scale;
    double y = primary.bottom() - (r.y + r.height) * scale;
    return {std::round(x), std::round(y), std::round(r.width * scale), std::round(r.height * scale)};
}

PixelRect DisplaySpace::topLeftToPixels(Rect const& r) const
{
    auto px = [this](double points) { return static_cast<int>(std::lround(points * scale)); };
    return PixelRect::fromXYWH(primary.x() + px(r.x), primary.y() + px(r.y), px(r.width), px(r.height));
}

Point DisplaySpace::pointToBottomLeft(double rootX, double rootY) const
{
    return {(rootX - primary.x()) / scale, (primary.bottom() - rootY) / scale};
}

Point DisplaySpace::pointToTopLeft(double rootX, double rootY) const
{
    return {(rootX - primary.x()) / scale, (rootY - primary.y()) / scale};
}

Screen::Screen(std::string name, PixelRect pixels, Rect frame, Rect visibleFrame, double scale, bool primary)
    : m_name(std::move(name))
    , m_pixels(pixels)
    , m_frame(frame)
    , m_visibleFrame(visibleFrame)
    , m_scale(scale)
    , m_primary(primary)
{
}

std::vector<std::shared_ptr<Screen>> Screen::screens()
{
    auto const m = currentMonitors(true);
    auto const space = spaceOf(m);

    Config& c = config();
    std::lock_guard lock(c.mutex);
    std::vector<std::shared_ptr<Screen>> result;
    for (std::size_t i = 0; i < m.monitors.size(); ++i) {
        auto const& mon = m.monitors[i];
        Rect frame = space.toBottomLeft(mon.rect);
        Rect visible = m.workAreas[i] ? space.toBottomLeft(*m.workAreas[i]) : frame;
        std::shared_ptr<Screen> screen;
        for (auto const& old : c.cache) {
            if (old->m_name == mon.name && old->m_pixels == mon.rect && old->m_frame == frame
                && old->m_visibleFrame == visible && old->m_scale == m.scale && old->m_primary == (i == 0))
                screen = old;
        }
        if (!screen)
            screen = std::make_shared<Screen>(mon.name, mon.rect, frame, visible, m.scale, i == 0);
        result.push_back(std::move(screen));
    }
    c.cache = result;
    return result;
}

double Screen::scale()
{
    if (auto* server = display::DisplayServer::current())
        return server->scale();
    Config& c = config();
    std::lock_guard lock(c.mutex);
    return c.headlessScale;
}

std::vector<Rect> Screen::cachedFrames()
{
    std::vector<Rect> frames;
    if (auto* server = display::DisplayServer::current()) {
        DisplaySpace const space = DisplaySpace::cached();
        for (auto const& monitor : server->cachedMonitors())
            frames.push_back(space.toBottomLeft(monitor.rect));
        return frames;
    }
    auto const m = currentMonitors(false);
    DisplaySpace const space = spaceOf(m);
    for (auto const& monitor : m.monitors)
        frames.push_back(space.toBottomLeft(monitor.rect));
    return frames;
}

double Screen::cachedScale()
{
    auto* server = display::DisplayServer::current();
    return server ? server->cachedScale() : scale();
}

void Screen::setHeadlessScreens(std::vector<HeadlessScreen> screens, double scale)
{
    Config& c = config();
    std::lock_guard lock(c.mutex);
    c.headless = std::move(screens);
    c.headlessScale = scale > 0 ? scale : 1.0;
}

} // namespace inkvane::appkit
