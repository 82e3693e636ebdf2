#include "platform/x11/our_windows.hpp"

namespace inkvane::x11 {

OurWindows& ourWindows()
{
    static OurWindows& instance = *new OurWindows;
    return instance;
}

bool isOurs(xcb_window_t window)
{
    auto& w = ourWindows();
    std::lock_guard lock(w.mutex);
    return w.entries.count(window) != 0;
}

std::optional<OurWindow> entryFor(xcb_window_t window)
{
    auto& w = ourWindows();
    std::lock_guard lock(w.mutex);
    auto it = w.entries.find(window);
    if (it == w.entries.end())
        return std::nullopt;
    return it->second;
}

void setPixelHeight(xcb_window_t window, int height)
{
    auto& w = ourWindows();
    std::lock_guard lock(w.mutex);
    if (auto it = w.entries.find(window); it != w.entries.end())
        it->second.pixelHeight = height;
}

} // namespace inkvane::x11
