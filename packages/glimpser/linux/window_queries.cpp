// The visible windows of the normal layer, the window under a point, and one window by number.
#include "glimpser_state.hpp"

#include "platform/coregraphics/window_list.hpp"
#include "platform/system/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace cg = inkvane::coregraphics;
using inkvane::glimpser::State;

namespace {

constexpr std::uint32_t kVisibleWindows = cg::kWindowListOptionOnScreenOnly | cg::kWindowListExcludeDesktopElements;

bool isOwnWindow(cg::WindowEntry const& e)
{
    if (!e.name)
        return false;
    std::string name = *e.name;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (char const* own : {"drawing window", "toolbar window", "tool options", "inkvane"}) {
        if (name.find(own) != std::string::npos)
            return true;
    }
    return false;
}

bool isVisible(cg::WindowEntry const& e) { return e.layer == 0 && e.alpha && *e.alpha > 0 && !isOwnWindow(e); }

// Copies at most 255 bytes of text, cut back to the last whole UTF-8 character, and a NUL.
void copyText(char (&field)[256], std::optional<std::string> const& text)
{
    if (!text)
        return;
    auto const kept = inkvane::system::truncateUtf8(*text, sizeof field - 1);
    std::memcpy(field, kept.data(), kept.size());
    field[kept.size()] = '\0';
}

std::int32_t truncated(double v)
{
    if (!(v > std::numeric_limits<std::int32_t>::min() - 1.0))
        return std::numeric_limits<std::int32_t>::min();
    if (!(v < std::numeric_limits<std::int32_t>::max() + 1.0))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

WindowInfo windowInfoFromEntry(cg::WindowEntry const& e)
{
    WindowInfo info {};
    if (e.number)
        info.hwnd = *e.number;
    if (e.bounds) {
        info.left = truncated(e.bounds->x);
        info.top = truncated(e.bounds->y);
        info.right = truncated(e.bounds->x + e.bounds->width);
        info.bottom = truncated(e.bounds->y + e.bounds->height);
    }
    copyText(info.title, e.name);
    copyText(info.className, e.ownerName);
    return info;
}

} // namespace

extern "C" {

GLIMPSER_API WindowList* capture_enum_windows(void)
{
    return inkvane::glimpser::initialisedCall<WindowList*>(nullptr, [](State& s) -> WindowList* {
        s.releaseList();
        s.window = {};
        auto const entries = cg::copyWindowInfo(kVisibleWindows, cg::kNullWindowId);
        if (!entries) {
            s.fail("Failed to enumerate windows");
            return nullptr;
        }
        std::vector<cg::WindowEntry const*> kept;
        for (auto const& e : *entries) {
            if (isVisible(e))
                kept.push_back(&e);
        }
        if (kept.empty()) {
            s.fail("No visible windows found");
            return nullptr;
        }
        auto* windows = static_cast<WindowInfo*>(std::calloc(kept.size(), sizeof(WindowInfo)));
        if (!windows)
            throw std::bad_alloc();
        for (std::size_t i = 0; i < kept.size(); ++i)
            windows[i] = windowInfoFromEntry(*kept[i]);
        auto const count = static_cast<std::int32_t>(std::min<std::size_t>(kept.size(), INT32_MAX));
        s.list = {windows, count, count};
        return &s.list;
    });
}

GLIMPSER_API WindowInfo* capture_window_from_point(int32_t x, int32_t y)
{
    return inkvane::glimpser::initialisedCall<WindowInfo*>(nullptr, [&](State& s) -> WindowInfo* {
        auto const entries = cg::copyWindowInfo(kVisibleWindows, cg::kNullWindowId);
        if (!entries) {
            s.fail("Failed to get window list");
            return nullptr;
        }
        for (auto const& e : *entries) {
            if (!isVisible(e) || !e.bounds)
                continue;
            auto const& b = *e.bounds;
            if (x >= b.x && x < b.maxX() && y >= b.y && y < b.maxY()) {
                s.window = windowInfoFromEntry(e);
                return &s.window;
            }
        }
        return nullptr;
    });
}

GLIMPSER_API WindowInfo* capture_get_window_info(int64_t window_id)
{
    return inkvane::glimpser::initialisedCall<WindowInfo*>(nullptr, [&](State& s) -> WindowInfo* {
        auto const number = inkvane::glimpser::windowNumber(window_id);
        auto const entries = number ? cg::copyWindowInfo(cg::kWindowListOptionIncludingWindow, *number) : std::nullopt;
        if (!entries || entries->empty()) {
            s.fail("Window not found");
            return nullptr;
        }
        s.window = windowInfoFromEntry(entries->front());
        return &s.window;
    });
}

} // extern "C"
