#include "screenwarden.h"

#include "platform/appkit/screen.hpp"
#include "platform/coregraphics/display.hpp"
#include "platform/dispatch/queue.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

namespace cg = inkvane::coregraphics;
namespace appkit = inkvane::appkit;
namespace dispatch = inkvane::dispatch;

namespace {

constexpr std::uint32_t kMaxDisplays = 32;

std::atomic<bool> g_initialised {false};
std::atomic<ScreenwardenDisplayCallback> g_callback {nullptr};

// Guards the display list only; never held while the callback runs, so a callback may query the library.
std::mutex& listLock()
{
    static auto& mutex = *new std::mutex;
    return mutex;
}

std::vector<display_info_t>& displayList()
{
    static auto& list = *new std::vector<display_info_t>;
    return list;
}

// Serialises initialisation and shutdown against each other.
std::mutex& lifecycleLock()
{
    static auto& mutex = *new std::mutex;
    return mutex;
}

// Changes are delivered one after another, in the order they were reported, so the last list the caller sees is the
// newest one.
dispatch::SerialQueue& deliveryQueue()
{
    static auto& queue = *new dispatch::SerialQueue("com.inkvane.screenwarden");
    return queue;
}

double fallbackScale(appkit::Rect const& bounds)
{
    for (auto const& screen : appkit::Screen::screens()) {
        appkit::Rect const frame = screen->frame();
        if (std::fabs(frame.x - bounds.x) < 1.0 && std::fabs(frame.y - bounds.y) < 1.0)
            return screen->backingScaleFactor();
    }
    return 2.0;
}

std::vector<display_info_t> enumerateDisplays()
{
    cg::DisplayConfiguration const config = cg::DisplayConfiguration::current();
    cg::DirectDisplayId online[kMaxDisplays];
    std::uint32_t onlineCount = 0;
    if (config.onlineDisplayList(kMaxDisplays, online, &onlineCount) != cg::kErrorSuccess)
        return {};
    cg::DirectDisplayId active[kMaxDisplays];
    std::uint32_t activeCount = 0;
    if (config.activeDisplayList(kMaxDisplays, active, &activeCount) != cg::kErrorSuccess)
        return {};

    std::vector<display_info_t> list;
    for (std::uint32_t i = 0; i < std::min(kMaxDisplays, onlineCount); ++i) {
        cg::DirectDisplayId const d = online[i];
        appkit::Rect const bounds = config.bounds(d);
        std::size_t const pixelsWide = config.pixelsWide(d);
        std::size_t const pixelsHigh = config.pixelsHigh(d);
        double scale;
        if (pixelsWide >= 1 && pixelsHigh >= 1)
            scale = bounds.width > 0 ? static_cast<double>(pixelsWide) / bounds.width : 1.0;
        else
            scale = fallbackScale(bounds);
        if (std::find(active, active + activeCount, d) == active + activeCount)
            continue;
        list.push_back({static_cast<int32_t>(i), static_cast<int32_t>(bounds.x), static_cast<int32_t>(bounds.y),
            static_cast<int32_t>(bounds.width), static_cast<int32_t>(bounds.height), config.isMain(d) ? 1 : 0, scale});
    }
    return list;
}

// Replaces the list and returns a copy for the callback, which runs after the lock is released.
std::vector<display_info_t> replaceList()
{
    std::lock_guard lock(listLock());
    displayList() = enumerateDisplays();
    return displayList();
}

void callBack(std::vector<display_info_t> const& list)
{
    if (ScreenwardenDisplayCallback callback = g_callback.load())
        callback(list.data(), static_cast<int32_t>(list.size()));
}

void handleReconfiguration(cg::DirectDisplayId, std::uint32_t flags, void*)
{
    if (flags == 0)
        return;
    deliveryQueue().async([] { callBack(replaceList()); });
}

int32_t initialise()
{
    if (g_initialised.load())
        return 0;
    std::lock_guard lock(lifecycleLock());
    if (g_initialised.load())
        return 0;
    if (cg::displayRegisterReconfigurationCallback(handleReconfiguration, nullptr) != cg::kErrorSuccess)
        return -1;
    replaceList();
    g_initialised.store(true);
    return 0;
}

} // namespace

extern "C" {

SCREENWARDEN_API int32_t screenwarden_init(void) noexcept { return initialise(); }

SCREENWARDEN_API void screenwarden_set_callback(ScreenwardenDisplayCallback callback) noexcept
{
    g_callback.store(callback);
}

SCREENWARDEN_API int32_t screenwarden_get_displays(display_info_t* out, int32_t* inout_count) noexcept
{
    if (!inout_count || initialise() != 0)
        return -1;
    std::lock_guard lock(listLock());
    auto const& list = displayList();
    // Room for nothing when the caller passes no buffer or a negative count.
    std::size_t const room = out ? static_cast<std::size_t>(std::max(*inout_count, 0)) : 0;
    std::copy_n(list.begin(), std::min(room, list.size()), out);
    *inout_count = static_cast<int32_t>(list.size());
    return 0;
}

SCREENWARDEN_API int32_t screenwarden_get_display_count(void) noexcept
{
    if (initialise() != 0)
        return -1;
    std::lock_guard lock(listLock());
    return static_cast<int32_t>(displayList().size());
}

SCREENWARDEN_API void screenwarden_shutdown(void) noexcept
{
    std::lock_guard lock(lifecycleLock());
    if (!g_initialised.load())
        return;
    cg::displayRemoveReconfigurationCallback(handleReconfiguration, nullptr);
    g_initialised.store(false);
    g_callback.store(nullptr);
    std::lock_guard listGuard(listLock());
    displayList().clear();
}

SCREENWARDEN_API void screenwarden_refresh(void) noexcept
{
    if (!g_initialised.load())
        return;
    callBack(replaceList());
}

} // extern "C"
