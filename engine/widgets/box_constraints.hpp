#pragma once

#include "engine/painting/geometry.hpp"

#include <algorithm>
#include <limits>
#include <optional>

// Layout values: box constraints, insets and alignments, in logical points.
namespace inkvane {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct EdgeInsets {
    double left = 0, top = 0, right = 0, bottom = 0;

    static constexpr EdgeInsets all(double v) { return {v, v, v, v}; }
    static constexpr EdgeInsets zero() { return {}; }
    static constexpr EdgeInsets only(double l = 0, double t = 0, double r = 0, double b = 0) { return {l, t, r, b}; }
    static constexpr EdgeInsets fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
    static constexpr EdgeInsets symmetric(double horizontal = 0, double vertical = 0)
    {
        return {horizontal, vertical, horizontal, vertical};
    }
    constexpr double horizontal() const { return left + right; }
    constexpr double vertical() const { return top + bottom; }
    constexpr Offset topLeft() const { return {left, top}; }
    friend constexpr bool operator==(EdgeInsets const&, EdgeInsets const&) = default;
    static constexpr EdgeInsets lerp(EdgeInsets const& a, EdgeInsets const& b, double t)
    {
        return {a.left + (b.left - a.left) * t, a.top + (b.top - a.top) * t, a.right + (b.right - a.right) * t,
            a.bottom + (b.bottom - a.bottom) * t};
    }
};

// A point in a box: (-1, -1) is the top-left corner, (0, 0) the centre, (1, 1) the bottom-right corner.
struct Alignment {
    double x = 0, y = 0;

    static constexpr Alignment topLeft() { return {-1, -1}; }
    static constexpr Alignment topCenter() { return {0, -1}; }
    static constexpr Alignment center() { return {0, 0}; }
    static constexpr Alignment centerLeft() { return {-1, 0}; }
    static constexpr Alignment bottomRight() { return {1, 1}; }
    // Where a box of `inner` size goes inside a box of `outer` size.
    constexpr Offset alongSize(Size outer, Size inner) const
    {
        return {(outer.width - inner.width) * (x + 1) / 2, (outer.height - inner.height) * (y + 1) / 2};
    }
    friend constexpr bool operator==(Alignment, Alignment) = default;
};

// The sizes a box may take: min ≤ width ≤ max, min ≤ height ≤ max.
struct BoxConstraints {
    double minWidth = 0, maxWidth = kInfinity, minHeight = 0, maxHeight = kInfinity;

    static constexpr BoxConstraints tight(Size s) { return {s.width, s.width, s.height, s.height}; }
    static constexpr BoxConstraints loose(Size s) { return {0, s.width, 0, s.height}; }
    static constexpr BoxConstraints tightFor(std::optional<double> w, std::optional<double> h)
    {
        return {w.value_or(0), w.value_or(kInfinity), h.value_or(0), h.value_or(kInfinity)};
    }
    static constexpr BoxConstraints expand() { return {kInfinity, kInfinity, kInfinity, kInfinity}; }

    constexpr bool hasBoundedWidth() const { return maxWidth < kInfinity; }
    constexpr bool hasBoundedHeight() const { return maxHeight < kInfinity; }
    constexpr bool hasTightWidth() const { return minWidth >= maxWidth; }
    constexpr bool hasTightHeight() const { return minHeight >= maxHeight; }
    constexpr bool isTight() const { return hasTightWidth() && hasTightHeight(); }

    double constrainWidth(double w) const { return std::clamp(w, minWidth, std::max(minWidth, maxWidth)); }
    double constrainHeight(double h) const { return std::clamp(h, minHeight, std::max(minHeight, maxHeight)); }
    Size constrain(Size s) const { return {constrainWidth(s.width), constrainHeight(s.height)}; }
    Size smallest() const { return {constrainWidth(0), constrainHeight(0)}; }
    Size biggest() const { return {constrainWidth(kInfinity), constrainHeight(kInfinity)}; }
    BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
    BoxConstraints deflate(EdgeInsets const& e) const
    {
        double const h = e.horizontal(), v = e.vertical();
        double const minW = std::max(0.0, minWidth - h), minH = std::max(0.0, minHeight - v);
        return {minW, std::max(minW, maxWidth - h), minH, std::max(minH, maxHeight - v)};
    }
    // These constraints kept within `other`.
    BoxConstraints enforce(BoxConstraints const& o) const
    {
        return {std::clamp(minWidth, o.minWidth, o.maxWidth), std::clamp(maxWidth, o.minWidth, o.maxWidth),
            std::clamp(minHeight, o.minHeight, o.maxHeight), std::clamp(maxHeight, o.minHeight, o.maxHeight)};
    }
    BoxConstraints tighten(std::optional<double> w, std::optional<double> h) const
    {
        BoxConstraints c = *this;
        if (w)
            c.minWidth = c.maxWidth = std::clamp(*w, minWidth, maxWidth);
        if (h)
            c.minHeight = c.maxHeight = std::clamp(*h, minHeight, maxHeight);
        return c;
    }
    friend constexpr bool operator==(BoxConstraints const&, BoxConstraints const&) = default;
};

} // namespace inkvane
