#pragma once

#include <algorithm>

// Points and rectangles in points (doubles), as the window model keeps them.
namespace inkvane::appkit {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(Point const&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(Size const&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(Rect const&) const = default;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }
    // The area shared with other; 0 when they do not overlap (or a size is not positive).
    double intersectionArea(Rect const& other) const
    {
        double w = std::min(maxX(), other.maxX()) - std::max(x, other.x);
        double h = std::min(maxY(), other.maxY()) - std::max(y, other.y);
        return w > 0 && h > 0 ? w * h : 0;
    }
    bool contains(Point p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
};

} // namespace inkvane::appkit
