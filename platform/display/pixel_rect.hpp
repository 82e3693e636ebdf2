#pragma once

#include <algorithm>
#include <limits>

namespace inkvane {

// A rectangle of whole pixels, origin top-left, y down: the pixels from (left, top) up to, not including, (right,
// bottom). The one integer rectangle of every layer (root pixels, device pixels, an image's pixels). It is made by name
// only, so that four numbers never mean corners in one folder and a size in another.
class PixelRect {
public:
    constexpr PixelRect() = default;
    // The far edges saturate at int's limits: a size read from another program may run past them.
    static constexpr PixelRect fromXYWH(int x, int y, int width, int height)
    {
        return {x, y, edge(x, width), edge(y, height)};
    }
    static constexpr PixelRect fromLTRB(int left, int top, int right, int bottom) { return {left, top, right, bottom}; }

    constexpr int x() const { return m_left; }
    constexpr int y() const { return m_top; }
    constexpr int width() const { return m_right - m_left; }
    constexpr int height() const { return m_bottom - m_top; }
    constexpr int left() const { return m_left; }
    constexpr int top() const { return m_top; }
    constexpr int right() const { return m_right; }
    constexpr int bottom() const { return m_bottom; }

    constexpr bool empty() const { return m_left >= m_right || m_top >= m_bottom; }
    constexpr bool contains(int px, int py) const
    {
        return px >= m_left && px < m_right && py >= m_top && py < m_bottom;
    }
    constexpr bool contains(PixelRect const& o) const
    {
        return o.m_left >= m_left && o.m_top >= m_top && o.m_right <= m_right && o.m_bottom <= m_bottom;
    }
    // The pixels both hold; where none, an empty rectangle (of size 0, never negative) at the larger left and top.
    constexpr PixelRect intersection(PixelRect const& o) const
    {
        int const left = std::max(m_left, o.m_left), top = std::max(m_top, o.m_top);
        return {left, top, std::max(std::min(m_right, o.m_right), left), std::max(std::min(m_bottom, o.m_bottom), top)};
    }
    // Whether the two share a pixel (an empty rectangle shares none).
    constexpr bool intersects(PixelRect const& o) const { return !intersection(o).empty(); }
    // The smallest rectangle holding both.
    constexpr PixelRect expandToInclude(PixelRect const& o) const
    {
        return {std::min(m_left, o.m_left), std::min(m_top, o.m_top), std::max(m_right, o.m_right),
            std::max(m_bottom, o.m_bottom)};
    }

    friend constexpr bool operator==(PixelRect const&, PixelRect const&) = default;

private:
    static constexpr int edge(int from, int size)
    {
        return static_cast<int>(std::clamp<long long>(
            static_cast<long long>(from) + size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    constexpr PixelRect(int left, int top, int right, int bottom)
        : m_left(left)
        , m_top(top)
        , m_right(right)
        , m_bottom(bottom)
    {
    }

    int m_left = 0;
    int m_top = 0;
    int m_right = 0;
    int m_bottom = 0;
};

} // namespace inkvane
