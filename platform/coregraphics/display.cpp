#include "platform/coregraphics/display.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/display.hpp"
#include "platform/x11/display_watch.hpp"
#include "platform/x11/session.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace inkvane::coregraphics {

namespace {

// The server reports most display changes, and the watcher waits for those reports. Monitors that a client sets
// or deletes by themselves send none: the watcher reads the monitor list alone (one request) at this slow pace to
// catch them. A headless configuration sends nothing at all and is read whole at a faster pace.
constexpr auto kMonitorPoll = std::chrono::seconds(5);
constexpr auto kHeadlessPoll = std::chrono::milliseconds(250);

// Display ids by monitor name: a display keeps its id while the process runs, also across removal and return.
DirectDisplayId idForName(std::string const& name)
{
    static std::mutex mutex;
    static auto& ids = *new std::map<std::string, DirectDisplayId>;
    std::lock_guard lock(mutex);
    auto [it, added] = ids.emplace(name, static_cast<DirectDisplayId>(ids.size() + 1));
    return it->second;
}

Error copyIds(std::vector<DisplayRecord> const& displays, bool activeOnly, std::uint32_t maxDisplays,
    DirectDisplayId* out, std::uint32_t* count)
{
    if (!count)
        return kErrorIllegalArgument;
    std::uint32_t n = 0;
    for (auto const& d : displays) {
        if (activeOnly && !d.active)
            continue;
        if (out && n < maxDisplays)
            out[n] = d.id;
        ++n;
    }
    *count = out ? std::min(n, maxDisplays) : n;
    return kErrorSuccess;
}

} // namespace

DisplayConfiguration DisplayConfiguration::current()
{
    auto const screens = appkit::Screen::screens();
    appkit::DisplaySpace space;
    if (!screens.empty()) {
        space.primary = screens.front()->pixelFrame();
        space.scale = screens.front()->backingScaleFactor();
    }
    std::vector<DisplayRecord> displays;
    for (auto const& screen : screens) {
        DisplayRecord d;
        d.id = idForName(screen->name());
        d.pixels = screen->pixelFrame();
        d.bounds = space.toTopLeft(d.pixels);
        d.main = displays.empty();
        d.active = std::none_of(displays.begin(), displays.end(),
            [&](DisplayRecord const& earlier) { return earlier.active && earlier.pixels == d.pixels; });
        displays.push_back(d);
    }
    return DisplayConfiguration(std::move(displays));
}

DisplayConfiguration::DisplayConfiguration(std::vector<DisplayRecord> displays)
    : m_displays(std::move(displays))
{
}

Error DisplayConfiguration::onlineDisplayList(
    std::uint32_t maxDisplays, DirectDisplayId* displays, std::uint32_t* count) const
{
    return copyIds(m_displays, false, maxDisplays, displays, count);
}

Error DisplayConfiguration::activeDisplayList(
    std::uint32_t maxDisplays, DirectDisplayId* displays, std::uint32_t* count) const
{
    return copyIds(m_displays, true, maxDisplays, displays, count);
}

DirectDisplayId DisplayConfiguration::mainDisplay() const
{
    for (auto const& d : m_displays) {
        if (d.main)
            return d.id;
    }
    return 0;
}

DisplayRecord const* DisplayConfiguration::find(DirectDisplayId display) const
{
    auto it = std::find_if(
        m_displays.begin(), m_displays.end(), [display](DisplayRecord const& d) { return d.id == display; });
    return it == m_displays.end() ? nullptr : &*it;
}

appkit::Rect DisplayConfiguration::bounds(DirectDisplayId display) const
{
    auto const* d = find(display);
    return d ? d->bounds : appkit::Rect {};
}

bool DisplayConfiguration::isMain(DirectDisplayId display) const
{
    auto const* d = find(display);
    return d && d->main;
}

std::size_t DisplayConfiguration::pixelsWide(DirectDisplayId display) const
{
    auto const* d = find(display);
    return d ? static_cast<std::size_t>(std::max(d->pixels.width(), 0)) : 0;
}

std::size_t DisplayConfiguration::pixelsHigh(DirectDisplayId display) const
{
    auto const* d = find(display);
    return d ? static_cast<std::size_t>(std::max(d->pixels.height(), 0)) : 0;
}

DirectDisplayId mainDisplayId() { return DisplayConfiguration::current().mainDisplay(); }

appkit::Rect displayBounds(DirectDisplayId display) { return DisplayConfiguration::current().bounds(display); }

std::vector<ReconfigurationReport> reconfigurationReports(
    DisplayConfiguration const& before, DisplayConfiguration const& after)
{
    std::vector<ReconfigurationReport> changes;
    for (auto const& old : before.displays()) {
        auto const& now = after.displays();
        auto it = std::find_if(now.begin(), now.end(), [&](DisplayRecord const& d) { return d.id == old.id; });
        if (it == now.end()) {
            changes.push_back({old.id, kRemoveFlag});
            continue;
        }
        std::uint32_t flags = 0;
        if (it->bounds.x != old.bounds.x || it->bounds.y != old.bounds.y)
            flags |= kMovedFlag;
        if (it->pixels.width() != old.pixels.width() || it->pixels.height() != old.pixels.height())
            flags |= kSetModeFlag;
        if (it->main && !old.main)
            flags |= kSetMainFlag;
        if (it->active != old.active)
            flags |= it->active ? kEnabledFlag : kDisabledFlag;
        if (flags != 0)
            changes.push_back({old.id, flags});
    }
    for (auto const& now : after.displays()) {
        auto const& old = before.displays();
        if (std::none_of(old.begin(), old.end(), [&](DisplayRecord const& d) { return d.id == now.id; }))
            changes.push_back({now.id, kAddFlag});
    }
    std::vector<ReconfigurationReport> reports;
    for (auto const& change : changes)
        reports.push_back({change.display, kBeginConfigurationFlag});
    for (auto const& change : changes)
        reports.push_back({change.display, change.flags | kDesktopShapeChangedFlag});
    return reports;
}

namespace {

// One running watcher thread. It holds its own reference, so a watcher stopped from one of its callbacks ends safely.
struct WatchRun {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool woken = false;
    std::uint64_t randrWatch = 0;
    std::thread thread;
};

struct Reconfiguration {
    std::mutex mutex;
    std::vector<std::pair<DisplayReconfigurationCallback, void*>> callbacks;
    std::shared_ptr<WatchRun> run;
};

Reconfiguration& reconfiguration()
{
    // Leaked: the watcher thread may still read it while the process exits.
    static auto& instance = *new Reconfiguration;
    return instance;
}

void deliver(std::vector<ReconfigurationReport> const& reports, WatchRun& run)
{
    for (auto const& report : reports) {
        decltype(Reconfiguration::callbacks) callbacks;
        {
            std::lock_guard lock(reconfiguration().mutex);
            callbacks = reconfiguration().callbacks;
        }
        for (auto const& [callback, userInfo] : callbacks) {
            {
                std::lock_guard lock(run.mutex);
                if (run.stopping)
                    return;
            }
            callback(report.display, report.flags, userInfo);
        }
    }
}

void watch(std::shared_ptr<WatchRun> run, DisplayConfiguration before)
{
    bool const headless = !x11::hasDisplay();
    auto monitors = x11::queryMonitors();
    // Asked at one wake and read at the next, so that no wake waits for the server's answer.
    x11::MonitorsAsked asked;
    for (;;) {
        // What the last wake read of the X connection is the main loop's to handle.
        dispatch::wakeMainIfSharedInputRead();
        bool reported;
        {
            std::unique_lock lock(run->mutex);
            run->wake.wait_for(
                lock, headless ? kHeadlessPoll : kMonitorPoll, [&] { return run->stopping || run->woken; });
            if (run->stopping)
                return;
            reported = std::exchange(run->woken, false);
        }
        if (!headless) {
            auto answer = asked.collect();
            asked.ask();
            bool const moved = answer && *answer != monitors;
            if (!reported && !moved)
                continue;
            if (moved)
                x11::forgetDisplayReadings();
            monitors = x11::queryMonitors();
        }
        DisplayConfiguration now = DisplayConfiguration::current();
        if (now == before)
            continue;
        auto const reports = reconfigurationReports(before, now);
        before = std::move(now);
        deliver(reports, *run);
    }
}

std::shared_ptr<WatchRun> startWatch()
{
    auto run = std::make_shared<WatchRun>();
    std::weak_ptr<WatchRun> weak = run;
    run->randrWatch = x11::watchDisplayChanges([weak] {
        if (auto run = weak.lock()) {
            std::lock_guard lock(run->mutex);
            run->woken = true;
            run->wake.notify_one();
        }
    });
    run->thread = std::thread(watch, run, DisplayConfiguration::current());
    return run;
}

void stopWatch(std::shared_ptr<WatchRun> run)
{
    x11::unwatchDisplayChanges(run->randrWatch);
    {
        std::lock_guard lock(run->mutex);
        run->stopping = true;
        run->wake.notify_one();
    }
    if (run->thread.get_id() == std::this_thread::get_id())
        run->thread.detach();
    else
        run->thread.join();
}

} // namespace

Error displayRegisterReconfigurationCallback(DisplayReconfigurationCallback callback, void* userInfo)
{
    if (!callback)
        return kErrorIllegalArgument;
    auto& r = reconfiguration();
    std::lock_guard lock(r.mutex);
    auto const entry = std::make_pair(callback, userInfo);
    if (std::find(r.callbacks.begin(), r.callbacks.end(), entry) == r.callbacks.end())
        r.callbacks.push_back(entry);
    if (!r.run)
        r.run = startWatch();
    return kErrorSuccess;
}

Error displayRemoveReconfigurationCallback(DisplayReconfigurationCallback callback, void* userInfo)
{
    if (!callback)
        return kErrorIllegalArgument;
    auto& r = reconfiguration();
    std::shared_ptr<WatchRun> finished;
    {
        std::lock_guard lock(r.mutex);
        std::erase(r.callbacks, std::make_pair(callback, userInfo));
        if (r.callbacks.empty())
            finished = std::move(r.run);
    }
    // Joined outside the lock: the watcher takes it to deliver.
    if (finished)
        stopWatch(std::move(finished));
    return kErrorSuccess;
}

} // namespace inkvane::coregraphics
