#pragma once

#include <algorithm>
#include <cmath>
#include <string>

namespace engine {

// A position or displacement in logical points, y growing downwards.
struct Offset {
    double dx = 0.0;
    double dy = 0.0;

    constexpr Offset() = default;
    constexpr Offset(double x, double y)
        : dx(x)
        , dy(y)
    {
    }

    static constexpr Offset zero() { return {}; }

    double distance() const { return std::hypot(dx, dy); }
    constexpr Offset operator+(Offset o) const { return { dx + o.dx, dy + o.dy }; }
    constexpr Offset operator-(Offset o) const { return { dx - o.dx, dy - o.dy }; }
    constexpr Offset operator-() const { return { -dx, -dy }; }
    constexpr Offset operator*(double s) const { return { dx * s, dy * s }; }
    constexpr bool operator==(const Offset&) const = default;

    // "Offset(1.0, 2.0)".
    std::string toString() const;
};

struct Size {
    double width = 0.0;
    double height = 0.0;

    constexpr bool operator==(const Size&) const = default;
    // "Size(800.0, 600.0)".
    std::string toString() const;
};

// An axis-aligned rectangle given by its edges.
struct Rect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    static constexpr Rect fromLTRB(double l, double t, double r, double b) { return { l, t, r, b }; }
    static constexpr Rect fromLTWH(double l, double t, double w, double h) { return { l, t, l + w, t + h }; }
    // The rectangle spanned by two corners in any order.
    static Rect fromPoints(Offset a, Offset b)
    {
        return { std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy) };
    }
    static Rect fromCircle(Offset c, double r) { return { c.dx - r, c.dy - r, c.dx + r, c.dy + r }; }

    constexpr double width() const { return right - left; }
    constexpr double height() const { return bottom - top; }
    constexpr Offset center() const { return { (left + right) / 2, (top + bottom) / 2 }; }
    constexpr Offset topLeft() const { return { left, top }; }
    constexpr bool isEmpty() const { return !(left < right && top < bottom); }
    constexpr Rect shift(Offset o) const { return { left + o.dx, top + o.dy, right + o.dx, bottom + o.dy }; }
    constexpr Rect inflate(double d) const { return { left - d, top - d, right + d, bottom + d }; }
    constexpr bool overlaps(const Rect& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    constexpr Rect expandToInclude(const Rect& o) const
    {
        return { std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom) };
    }
    constexpr bool operator==(const Rect&) const = default;

    // "Rect.fromLTRB(1.0, 2.0, 3.0, 4.0)".
    std::string toString() const;
};

// A rectangle with one circular corner radius for all four corners.
struct RRect {
    Rect rect;
    double radius = 0.0;

    static constexpr RRect fromRectAndRadius(const Rect& r, double radius) { return { r, radius }; }
    constexpr RRect inflate(double d) const { return { rect.inflate(d), radius + d }; }
    constexpr bool operator==(const RRect&) const = default;

    // "RRect.fromLTRBR(1.0, 2.0, 3.0, 4.0, 5.0)".
    std::string toString() const;
};

// A number with one decimal, as the geometry text forms print it ("1.0", "-0.5", "Infinity", "NaN").
std::string fixedOneDecimal(double value);

}
