#pragma once

#include <algorithm>
#include <cmath>
#include <string>

// Geometry values in logical points, y growing downwards.
namespace inkvane {

struct Offset {
    double dx = 0;
    double dy = 0;

    static constexpr Offset zero() { return {}; }

    double distance() const { return std::hypot(dx, dy); }
    double distanceSquared() const { return dx * dx + dy * dy; }

    friend constexpr Offset operator+(Offset a, Offset b) { return {a.dx + b.dx, a.dy + b.dy}; }
    friend constexpr Offset operator-(Offset a, Offset b) { return {a.dx - b.dx, a.dy - b.dy}; }
    friend constexpr Offset operator-(Offset a) { return {-a.dx, -a.dy}; }
    friend constexpr Offset operator*(Offset a, double s) { return {a.dx * s, a.dy * s}; }
    friend constexpr Offset operator/(Offset a, double s) { return {a.dx / s, a.dy / s}; }
    friend constexpr bool operator==(Offset, Offset) = default;

    std::string toString() const;
};

struct Size {
    double width = 0;
    double height = 0;

    friend constexpr bool operator==(Size, Size) = default;

    std::string toString() const;
};

struct Rect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    static constexpr Rect zero() { return {}; }
    static constexpr Rect fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
    static constexpr Rect fromLTWH(double l, double t, double w, double h) { return {l, t, l + w, t + h}; }
    // The smallest rectangle holding both points, whichever corners they are.
    static Rect fromPoints(Offset a, Offset b)
    {
        return {std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy)};
    }
    static constexpr Rect fromCircle(Offset center, double radius)
    {
        return {center.dx - radius, center.dy - radius, center.dx + radius, center.dy + radius};
    }
    static constexpr Rect fromCenter(Offset center, double width, double height)
    {
        return {center.dx - width / 2, center.dy - height / 2, center.dx + width / 2, center.dy + height / 2};
    }

    constexpr double width() const { return right - left; }
    constexpr double height() const { return bottom - top; }
    constexpr Size size() const { return {width(), height()}; }
    constexpr Offset topLeft() const { return {left, top}; }
    constexpr Offset topRight() const { return {right, top}; }
    constexpr Offset bottomLeft() const { return {left, bottom}; }
    constexpr Offset bottomRight() const { return {right, bottom}; }
    constexpr Offset center() const { return {(left + right) / 2, (top + bottom) / 2}; }
    constexpr bool isEmpty() const { return left >= right || top >= bottom; }

    constexpr Rect inflate(double delta) const { return {left - delta, top - delta, right + delta, bottom + delta}; }
    constexpr Rect shift(Offset o) const { return {left + o.dx, top + o.dy, right + o.dx, bottom + o.dy}; }
    // Left and top edges are inside, right and bottom edges outside.
    constexpr bool contains(Offset p) const { return p.dx >= left && p.dx < right && p.dy >= top && p.dy < bottom; }
    constexpr bool overlaps(Rect const& o) const
    {
        return right > o.left && o.right > left && bottom > o.top && o.bottom > top;
    }

    constexpr Rect expandToInclude(Rect const& o) const
    {
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }

    friend constexpr bool operator==(Rect const&, Rect const&) = default;

    std::string toString() const;
};

// A rectangle whose four corners are rounded with one circular radius.
struct RRect {
    Rect rect;
    double radius = 0;

    static constexpr RRect fromRectAndRadius(Rect const& r, double radius) { return {r, radius}; }
    constexpr RRect inflate(double delta) const { return {rect.inflate(delta), radius + delta}; }

    friend constexpr bool operator==(RRect const&, RRect const&) = default;

    // "RRect.fromLTRBR(1.0, 2.0, 3.0, 4.0, 5.0)".
    std::string toString() const;
};

} // namespace inkvane
