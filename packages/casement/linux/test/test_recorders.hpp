#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

// What the exports' show and mouse callbacks reported, in order; each test clears what it reads.
namespace casement::testing {

inline std::vector<std::int64_t> g_shows;
inline void recordShow(std::int64_t number, void*) { g_shows.push_back(number); }

struct MouseReport {
    std::int64_t window;
    int type;
    double x, y;
    bool operator==(MouseReport const&) const = default;
    friend void PrintTo(MouseReport const& m, std::ostream* os)
    {
        *os << "(" << m.window << ", " << m.type << ", " << m.x << ", " << m.y << ")";
    }
};
inline std::vector<MouseReport> g_mouse;
inline void recordMouse(std::int64_t window, std::int32_t type, double x, double y, double, void*)
{
    g_mouse.push_back({window, type, x, y});
}

} // namespace casement::testing
