#include "registry.hpp"

#include "casement.h"

#include "platform/appkit/application.hpp"
#include "platform/system/system_info.hpp"

#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace casement {

using inkvane::appkit::Application;

namespace {

// Two locks, never held together: one for the counter and both maps, one for the replaced windows.
struct WindowMap {
    std::mutex windowMapLock;
    std::int64_t nextSequentialNumber = 1;
    std::map<std::int64_t, std::int64_t> sequentialToNative;
    std::map<std::int64_t, std::int64_t> nativeToSequential;
    std::mutex replacedNumbersLock;
    std::set<std::int64_t> replacedNativeNumbers;
};

WindowMap& windowMap()
{
    static WindowMap& instance = *new WindowMap;
    return instance;
}

bool startsWithFlutter(std::string const& name) { return name.rfind("Flutter", 0) == 0; }

std::vector<WindowPointer> engineWindows()
{
    std::vector<WindowPointer> result;
    for (auto const& w : Application::shared().windows()) {
        if (isEngineWindow(*w))
            result.push_back(w);
    }
    return result;
}

} // namespace

std::int64_t getOrCreateSequentialNumber(Window const& window)
{
    std::int64_t native = window.windowNumber();
    auto& m = windowMap();
    {
        std::lock_guard lock(m.replacedNumbersLock);
        if (m.replacedNativeNumbers.count(native))
            return -1;
    }
    std::lock_guard lock(m.windowMapLock);
    if (auto it = m.nativeToSequential.find(native); it != m.nativeToSequential.end())
        return it->second;
    std::int64_t n = m.nextSequentialNumber++;
    m.sequentialToNative[n] = native;
    m.nativeToSequential[native] = n;
    return n;
}

std::optional<std::int64_t> existingSequentialNumber(std::int64_t nativeNumber)
{
    auto& m = windowMap();
    std::lock_guard lock(m.windowMapLock);
    if (auto it = m.nativeToSequential.find(nativeNumber); it != m.nativeToSequential.end())
        return it->second;
    return std::nullopt;
}

WindowPointer findWindow(std::int64_t sequentialNumber)
{
    std::int64_t native;
    {
        auto& m = windowMap();
        std::lock_guard lock(m.windowMapLock);
        auto it = m.sequentialToNative.find(sequentialNumber);
        if (it == m.sequentialToNative.end())
            return nullptr;
        native = it->second;
    }
    return findWindowByNativeNumber(native);
}

WindowPointer findWindowByNativeNumber(std::int64_t nativeNumber)
{
    for (auto const& w : Application::shared().windows()) {
        if (w->windowNumber() == nativeNumber)
            return w;
    }
    return nullptr;
}

void replaceWindowNumber(std::int64_t n, std::int64_t oldNative, std::int64_t panelNative)
{
    auto& m = windowMap();
    {
        std::lock_guard lock(m.windowMapLock);
        m.sequentialToNative[n] = panelNative;
        m.nativeToSequential.erase(oldNative);
        m.nativeToSequential[panelNative] = n;
    }
    std::lock_guard lock(m.replacedNumbersLock);
    m.replacedNativeNumbers.insert(oldNative);
}

std::uint64_t fullScreenAuxiliaryBehavior() { return inkvane::system::osAtLeast(13) ? 262417 : 273; }

bool isEngineControllerClass(std::string const& className)
{
    return className == "FlutterViewController" || startsWithFlutter(className);
}

bool isEngineWindow(Window const& window)
{
    if (auto controller = window.contentViewController();
        controller && isEngineControllerClass(controller->className()))
        return true;
    return window.className() == "FlutterWindow" || startsWithFlutter(window.className());
}

void hideWindowButtons(Window& window)
{
    using inkvane::appkit::WindowButton;
    for (auto button : {WindowButton::close, WindowButton::miniaturize, WindowButton::zoom}) {
        if (window.hasButton(button))
            window.setButtonHidden(button, true);
    }
}

} // namespace casement

using namespace casement;

extern "C" {

CASEMENT_API int64_t casement_get_main_window(void)
{
    auto windows = engineWindows();
    return windows.empty() ? -1 : getOrCreateSequentialNumber(*windows.front());
}

CASEMENT_API int64_t casement_get_flutter_view_id(int64_t windowNumber)
{
    auto window = findWindow(windowNumber);
    if (!window)
        return -1;
    auto controller = window->contentViewController();
    if (!controller || !isEngineControllerClass(controller->className()))
        return -1;
    auto attached = controller->valueForKey("attached");
    if (!attached || !std::holds_alternative<bool>(*attached) || !std::get<bool>(*attached))
        return -1;
    auto id = controller->valueForKey("viewIdentifier");
    if (!id)
        return -1;
    if (auto const* i = std::get_if<std::int64_t>(&*id))
        return *i;
    if (auto const* d = std::get_if<double>(&*id); d && *d >= -9.2e18 && *d <= 9.2e18)
        return static_cast<int64_t>(*d);
    return -1;
}

CASEMENT_API int32_t casement_get_tracked_windows(int64_t* buffer, int32_t capacity)
{
    auto windows = engineWindows();
    auto count = static_cast<int32_t>(windows.size());
    if (!buffer || capacity <= 0)
        return count;
    int32_t m = std::min(count, capacity);
    for (int32_t i = 0; i < m; ++i) {
        std::int64_t native = windows[i]->windowNumber();
        buffer[i] = existingSequentialNumber(native).value_or(native);
    }
    return m;
}

} // extern "C"
