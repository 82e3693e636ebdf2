#pragma once

#include "screenwarden.h"

#include "platform/dispatch/run_loop.hpp"

#include <chrono>
#include <ostream>
#include <vector>

inline bool operator==(display_info_t const& a, display_info_t const& b)
{
    return a.id == b.id && a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height
        && a.is_primary == b.is_primary && a.scale_factor == b.scale_factor;
}

inline std::ostream& operator<<(std::ostream& out, display_info_t const& d)
{
    return out << "{" << d.id << ", " << d.x << ", " << d.y << ", " << d.width << ", " << d.height << ", "
               << d.is_primary << ", " << d.scale_factor << "}";
}

// The lists the display callback delivered, collected on the main thread the way the application does: the callback
// copies the records and posts them to the main loop.
struct DeliveredLists {
    static std::vector<std::vector<display_info_t>>& lists()
    {
        static std::vector<std::vector<display_info_t>> instance;
        return instance;
    }
    static void callback(display_info_t const* displays, int32_t count)
    {
        std::vector<display_info_t> copy(displays, displays + count);
        inkvane::dispatch::mainAsync([copy] { lists().push_back(copy); });
    }
    // Pumps the main loop until the newest delivered list is want.
    static bool until(std::vector<display_info_t> const& want)
    {
        return inkvane::dispatch::runUntil(
            [&] { return !lists().empty() && lists().back() == want; }, std::chrono::seconds(10));
    }
    // The current list as screenwarden_get_displays reports it.
    static std::vector<display_info_t> current()
    {
        std::vector<display_info_t> displays(16);
        int32_t count = static_cast<int32_t>(displays.size());
        if (screenwarden_get_displays(displays.data(), &count) != 0)
            return {};
        displays.resize(static_cast<std::size_t>(count));
        return displays;
    }
};
