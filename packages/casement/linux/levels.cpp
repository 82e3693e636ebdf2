#include "casement.h"
#include "registry.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/coregraphics/window_level.hpp"
#include "platform/system/system_info.hpp"

#include <mutex>
#include <vector>

using namespace casement;
using inkvane::appkit::WindowOrdering;
using inkvane::coregraphics::windowLevelForKey;

namespace {

constexpr int kFloatingLevelKey = 5;
constexpr int kMaximumLevelKey = 14;

std::uint64_t defaultVisibleBehavior() { return inkvane::system::osAtLeast(13) ? 262528 : 384; }

struct ZOrder {
    std::mutex lock;
    std::vector<std::int64_t> nativeNumbers;
};

ZOrder& zOrder()
{
    static ZOrder& instance = *new ZOrder;
    return instance;
}

// Sends the first found window to the back of its level and stacks each following one directly above the one
// before, so the list runs back to front. Fewer than two found windows move nothing.
void applyZOrder()
{
    std::vector<std::int64_t> numbers;
    {
        std::lock_guard lock(zOrder().lock);
        numbers = zOrder().nativeNumbers;
    }
    std::vector<WindowPointer> found;
    for (auto n : numbers) {
        if (auto w = findWindowByNativeNumber(n))
            found.push_back(std::move(w));
    }
    if (found.size() < 2)
        return;
    found.front()->orderBack();
    for (std::size_t i = 1; i < found.size(); ++i)
        found[i]->orderWindow(WindowOrdering::above, found[i - 1]->windowNumber());
}

} // namespace

extern "C" {

CASEMENT_API int32_t casement_set_always_on_top(int64_t windowNumber, int32_t onTop, int32_t fullscreenCompatible)
{
    return postChange(windowNumber, [onTop, fullscreenCompatible](Window& w) {
        if (onTop) {
            w.setLevel(windowLevelForKey(kFloatingLevelKey));
            if (fullscreenCompatible)
                w.setCollectionBehavior(fullScreenAuxiliaryBehavior());
            w.setHidesOnDeactivate(false);
        } else {
            w.setLevel(0);
            w.setCollectionBehavior(0);
        }
    });
}

CASEMENT_API int32_t casement_set_window_level(int64_t windowNumber, int32_t level)
{
    return postChange(windowNumber,
        [level](Window& w) { w.setLevel(windowLevelForKey(kMaximumLevelKey) + static_cast<std::int64_t>(level)); });
}

CASEMENT_API int32_t casement_set_hide_from_taskbar(int64_t windowNumber, int32_t hide)
{
    return postChange(
        windowNumber, [hide](Window& w) { w.setCollectionBehavior(hide ? 258 : defaultVisibleBehavior()); });
}

CASEMENT_API int32_t casement_set_hide_from_switcher(int64_t windowNumber, int32_t hide)
{
    return postChange(windowNumber, [hide](Window& w) {
        w.setCollectionBehavior(hide ? 322 : defaultVisibleBehavior());
        w.setHidesOnDeactivate(hide != 0);
    });
}

CASEMENT_API int32_t casement_set_hide_from_tab_bar(int64_t windowNumber, int32_t hide)
{
    return postChange(windowNumber, [hide](Window& w) { w.setTabbingMode(hide ? 2 : 0); });
}

CASEMENT_API int32_t casement_order_front(int64_t windowNumber)
{
    return postChange(windowNumber, [](Window& w) { w.orderWindow(WindowOrdering::above, 0); });
}

CASEMENT_API int32_t casement_make_active(int64_t windowNumber)
{
    return postChange(windowNumber, [](Window& w) { w.makeKeyAndOrderFront(nullptr); });
}

CASEMENT_API int32_t casement_set_z_order(int64_t const* windowNumbers, int32_t count)
{
    std::vector<std::int64_t> numbers;
    if (windowNumbers && count > 0)
        numbers.assign(windowNumbers, windowNumbers + count);
    {
        std::lock_guard lock(zOrder().lock);
        zOrder().nativeNumbers = std::move(numbers);
    }
    inkvane::dispatch::mainAsync(applyZOrder);
    return 0;
}

CASEMENT_API void casement_stop_z_order_enforcement(void)
{
    std::lock_guard lock(zOrder().lock);
    zOrder().nativeNumbers.clear();
}

CASEMENT_API int32_t casement_configure_secondary_window(int64_t windowNumber, int32_t display, int32_t passthrough)
{
    return postChange(windowNumber, [display, passthrough](Window& w) {
        w.setStyleMask(inkvane::appkit::style::borderless);
        w.setOpaque(false);
        w.setBackgroundColor(inkvane::appkit::Color::clear());
        w.setHasShadow(false);
        w.setLevel(windowLevelForKey(kMaximumLevelKey));
        w.setIgnoresMouseEvents(passthrough != 0);
        auto screens = inkvane::appkit::Screen::screens();
        std::shared_ptr<inkvane::appkit::Screen> screen;
        if (display >= 0 && display < static_cast<int32_t>(screens.size()))
            screen = screens[display];
        else if (!(screen = w.screen()))
            screen = inkvane::appkit::Screen::mainScreen();
        if (screen)
            w.setFrame(screen->frame(), true);
        w.setCollectionBehavior(fullScreenAuxiliaryBehavior());
        w.setHidesOnDeactivate(false);
    });
}

CASEMENT_API void casement_register_secondary_window(char const*, int32_t, int32_t) {}

CASEMENT_API int32_t casement_set_capture_exclusion(int64_t, int32_t) { return 0; }

} // extern "C"
