#include "platform/x11/display.hpp"

#include "platform/x11/connection.hpp"
#include "platform/x11/display_watch.hpp"
#include "platform/x11/session.hpp"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <xcb/randr.h>
#include <xcb/xcbext.h>

namespace inkvane::x11 {

namespace {

template <typename T> Reply<T> reply(T* raw) { return Reply<T>(raw); }

// Atom names never change on a server, so each is asked once.
std::string atomName(xcb_connection_t* c, xcb_atom_t atom)
{
    static std::mutex mutex;
    static auto& names = *new std::map<xcb_atom_t, std::string>;
    {
        std::lock_guard lock(mutex);
        if (auto it = names.find(atom); it != names.end())
            return it->second;
    }
    auto r = reply(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!r)
        return {};
    std::string name(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get()));
    std::lock_guard lock(mutex);
    names[atom] = name;
    return name;
}

std::vector<MonitorInfo> monitorsOf(xcb_connection_t* c, xcb_randr_get_monitors_reply_t* r)
{
    std::vector<MonitorInfo> result;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(r); it.rem; xcb_randr_monitor_info_next(&it)) {
        auto const* m = it.data;
        MonitorInfo info {atomName(c, m->name), PixelRect::fromXYWH(m->x, m->y, m->width, m->height), m->primary != 0};
        if (info.primary)
            result.insert(result.begin(), std::move(info));
        else
            result.push_back(std::move(info));
    }
    return result;
}

std::vector<MonitorInfo> randrMonitors(Connection& conn)
{
    if (!conn.randr().present)
        return {};
    auto* c = conn.xcbFromAnyThread();
    auto r = reply(xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, conn.root(), 1), nullptr));
    return r ? monitorsOf(c, r.get()) : std::vector<MonitorInfo> {};
}

// The last reading, forgotten at every reported change. A reading that a change overtook is not kept.
struct Readings {
    std::mutex mutex;
    std::uint64_t changes = 0;
    std::optional<std::vector<MonitorInfo>> monitors;
    std::optional<double> scale;
};

void forget(Readings& r)
{
    std::lock_guard lock(r.mutex);
    ++r.changes;
    r.monitors.reset();
    r.scale.reset();
}

Readings& readings()
{
    // Leaked: the event handler may run while the process exits.
    static Readings& r = *new Readings;
    static std::once_flag watching;
    std::call_once(watching, [] { watchDisplayChanges([] { forget(r); }); });
    return r;
}

template <typename T, typename Read> T cached(std::optional<T> Readings::*slot, Read read)
{
    Readings& r = readings();
    std::uint64_t changes;
    {
        std::lock_guard lock(r.mutex);
        if (auto const& kept = r.*slot)
            return *kept;
        changes = r.changes;
    }
    T value = read();
    std::lock_guard lock(r.mutex);
    if (r.changes == changes)
        r.*slot = value;
    return value;
}

} // namespace

bool hasDisplay() { return Connection::shared() != nullptr; }

void forceHeadless() { Connection::forceHeadless(); }

std::vector<MonitorInfo> queryMonitors()
{
    Connection* conn = Connection::shared();
    if (!conn)
        return {};
    auto result = randrMonitors(*conn);
    if (result.empty()) {
        auto const* s = conn->screen();
        result.push_back({"screen", PixelRect::fromXYWH(0, 0, s->width_in_pixels, s->height_in_pixels), true});
    }
    return result;
}

double queryScale()
{
    Connection* conn = Connection::shared();
    if (!conn)
        return 1.0;
    auto* c = conn->xcbFromAnyThread();
    auto r = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, conn->root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16), nullptr));
    if (!r || r->format != 8)
        return 1.0;
    std::string resources(
        static_cast<char const*>(xcb_get_property_value(r.get())), xcb_get_property_value_length(r.get()));
    auto const pos = resources.find("Xft.dpi:");
    if (pos == std::string::npos || (pos > 0 && resources[pos - 1] != '\n'))
        return 1.0;
    double dpi = std::strtod(resources.c_str() + pos + std::strlen("Xft.dpi:"), nullptr);
    return dpi > 0 ? dpi / 96.0 : 1.0;
}

std::vector<MonitorInfo> cachedMonitors()
{
    if (!Connection::shared())
        return {};
    return cached(&Readings::monitors, queryMonitors);
}

std::optional<PixelRect> cachedFirstMonitor()
{
    if (!Connection::shared())
        return std::nullopt;
    auto first = [](std::vector<MonitorInfo> const& monitors) {
        return monitors.empty() ? std::nullopt : std::optional(monitors.front().rect);
    };
    {
        Readings& r = readings();
        std::lock_guard lock(r.mutex);
        if (r.monitors)
            return first(*r.monitors);
    }
    return first(cachedMonitors());
}

double cachedScale()
{
    if (!Connection::shared())
        return 1.0;
    return cached(&Readings::scale, queryScale);
}

std::optional<std::vector<MonitorInfo>> MonitorsAsked::collect()
{
    Connection* conn = Connection::shared();
    if (!conn || !m_sequence)
        return std::nullopt;
    void* raw = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(conn->xcbFromAnyThread(), *m_sequence, &raw, &error))
        return std::nullopt; // not here yet
    m_sequence.reset();
    std::free(error);
    auto r = reply(static_cast<xcb_randr_get_monitors_reply_t*>(raw));
    if (!r)
        return std::nullopt;
    auto result = monitorsOf(conn->xcbFromAnyThread(), r.get());
    if (result.empty()) {
        auto const* s = conn->screen();
        result.push_back({"screen", PixelRect::fromXYWH(0, 0, s->width_in_pixels, s->height_in_pixels), true});
    }
    return result;
}

void MonitorsAsked::ask()
{
    Connection* conn = Connection::shared();
    if (!conn || !conn->randr().present || m_sequence)
        return;
    m_sequence = xcb_randr_get_monitors(conn->xcbFromAnyThread(), conn->root(), 1).sequence;
    conn->flush();
}

MonitorsAsked::~MonitorsAsked()
{
    if (Connection* conn = Connection::shared(); conn && m_sequence)
        xcb_discard_reply(conn->xcbFromAnyThread(), *m_sequence);
}

void forgetDisplayReadings() { forget(readings()); }

std::optional<PixelRect> queryWorkArea()
{
    Connection* conn = Connection::shared();
    if (!conn)
        return std::nullopt;
    auto* c = conn->xcbFromAnyThread();
    auto desktop = reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, conn->root(), conn->atom("_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    std::uint32_t index = 0;
    if (desktop && desktop->format == 32 && xcb_get_property_value_length(desktop.get()) >= 4)
        index = *static_cast<std::uint32_t const*>(xcb_get_property_value(desktop.get()));
    auto area = reply(xcb_get_property_reply(c,
        xcb_get_property(c, 0, conn->root(), conn->atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL, index * 4, 4), nullptr));
    if (!area || area->format != 32 || xcb_get_property_value_length(area.get()) < 16)
        return std::nullopt;
    auto const* v = static_cast<std::uint32_t const*>(xcb_get_property_value(area.get()));
    return PixelRect::fromXYWH(
        static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
}

namespace {

class X11DisplayServer final : public display::DisplayServer {
public:
    std::vector<MonitorInfo> monitors() override { return queryMonitors(); }
    double scale() override { return queryScale(); }
    std::optional<PixelRect> workArea() override { return queryWorkArea(); }
    std::vector<MonitorInfo> cachedMonitors() override { return x11::cachedMonitors(); }
    std::optional<PixelRect> cachedFirstMonitor() override { return x11::cachedFirstMonitor(); }
    double cachedScale() override { return x11::cachedScale(); }
};

} // namespace

display::DisplayServer& displayServer()
{
    // Leaked: screens may be read on other threads while the process exits.
    static X11DisplayServer& instance = *new X11DisplayServer;
    return instance;
}

} // namespace inkvane::x11
