#pragma once

#include "engine/painting/color.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/painting/path.hpp"

#include <optional>

namespace inkvane {

class Canvas;

// Corner radii of a box, circular per corner.
struct BorderRadius {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;

    static constexpr BorderRadius all(double r) { return {r, r, r, r}; }
    static constexpr BorderRadius circular(double r) { return all(r); }
    static constexpr BorderRadius only(double tl = 0, double tr = 0, double br = 0, double bl = 0)
    {
        return {tl, tr, br, bl};
    }
    static constexpr BorderRadius zero() { return {}; }
    constexpr bool isUniform() const
    {
        return topLeft == topRight && topRight == bottomRight && bottomRight == bottomLeft;
    }
    constexpr bool isZero() const { return isUniform() && topLeft == 0; }
    constexpr BorderRadius deflate(double d) const
    {
        auto shrink = [d](double r) { return r > d ? r - d : 0.0; };
        return {shrink(topLeft), shrink(topRight), shrink(bottomRight), shrink(bottomLeft)};
    }
    friend constexpr bool operator==(BorderRadius const&, BorderRadius const&) = default;

    // The outline of the rectangle with these corners.
    Path toPath(Rect const& rect) const;
};

// The same line on all four sides, drawn inside the box.
struct Border {
    double width = 1.0;
    Color color {0xFF000000};

    static constexpr Border all(double width = 1.0, Color color = Color(0xFF000000)) { return {width, color}; }
    friend constexpr bool operator==(Border const&, Border const&) = default;
};

enum class BoxShape { rectangle, circle };

struct BoxDecoration {
    std::optional<Color> color;
    std::optional<Border> border;
    BorderRadius borderRadius;
    BoxShape shape = BoxShape::rectangle;

    friend bool operator==(BoxDecoration const&, BoxDecoration const&) = default;

    void paint(Canvas& canvas, Rect const& rect) const;
    // Whether the position (relative to the box) lies in the decorated shape.
    bool contains(Size size, Offset position) const;
    static BoxDecoration lerp(BoxDecoration const& a, BoxDecoration const& b, double t);
};

Color lerpColor(Color a, Color b, double t);

} // namespace inkvane
