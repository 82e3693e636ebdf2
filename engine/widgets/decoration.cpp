#include "engine/widgets/decoration.hpp"

#include "engine/painting/canvas.hpp"

#include <algorithm>
#include <cmath>

namespace inkvane {

namespace {

// The cubic handle length that approximates a quarter circle.
constexpr double kKappa = 0.5522847498;

Paint fillPaint(Color color)
{
    Paint p;
    p.color = color;
    return p;
}

Paint strokePaint(Color color, double width)
{
    Paint p = fillPaint(color);
    p.style = PaintingStyle::stroke;
    p.strokeWidth = width;
    return p;
}

} // namespace

Path BorderRadius::toPath(Rect const& r) const
{
    double const limit = std::min(r.width(), r.height()) / 2;
    double const tl = std::min(topLeft, limit), tr = std::min(topRight, limit), br = std::min(bottomRight, limit),
                 bl = std::min(bottomLeft, limit);
    Path p;
    p.moveTo(r.left + tl, r.top);
    p.lineTo(r.right - tr, r.top);
    if (tr > 0)
        p.cubicTo(r.right - tr + tr * kKappa, r.top, r.right, r.top + tr - tr * kKappa, r.right, r.top + tr);
    p.lineTo(r.right, r.bottom - br);
    if (br > 0)
        p.cubicTo(r.right, r.bottom - br + br * kKappa, r.right - br + br * kKappa, r.bottom, r.right - br, r.bottom);
    p.lineTo(r.left + bl, r.bottom);
    if (bl > 0)
        p.cubicTo(r.left + bl - bl * kKappa, r.bottom, r.left, r.bottom - bl + bl * kKappa, r.left, r.bottom - bl);
    p.lineTo(r.left, r.top + tl);
    if (tl > 0)
        p.cubicTo(r.left, r.top + tl - tl * kKappa, r.left + tl - tl * kKappa, r.top, r.left + tl, r.top);
    p.close();
    return p;
}

void BoxDecoration::paint(Canvas& canvas, Rect const& rect) const
{
    if (shape == BoxShape::circle) {
        Offset const c = rect.center();
        double const radius = std::min(rect.width(), rect.height()) / 2;
        if (color)
            canvas.drawCircle(c, radius, fillPaint(*color));
        if (border && border->width > 0)
            canvas.drawCircle(c, radius - border->width / 2, strokePaint(border->color, border->width));
        return;
    }
    if (color) {
        if (borderRadius.isZero())
            canvas.drawRect(rect, fillPaint(*color));
        else
            canvas.drawPath(borderRadius.toPath(rect), fillPaint(*color));
    }
    if (border && border->width > 0) {
        double const half = border->width / 2;
        Paint const stroke = strokePaint(border->color, border->width);
        Rect const inner = rect.inflate(-half);
        if (borderRadius.isZero())
            canvas.drawRect(inner, stroke);
        else
            canvas.drawPath(borderRadius.deflate(half).toPath(inner), stroke);
    }
}

bool BoxDecoration::contains(Size size, Offset p) const
{
    if (shape == BoxShape::circle) {
        double const radius = std::min(size.width, size.height) / 2;
        return (p - Offset {size.width / 2, size.height / 2}).distance() <= radius;
    }
    return Rect::fromLTWH(0, 0, size.width, size.height).contains(p);
}

Color lerpColor(Color a, Color b, double t)
{
    auto channel = [t](int x, int y) {
        return static_cast<std::uint32_t>(std::clamp(static_cast<int>(std::lround(x + (y - x) * t)), 0, 255));
    };
    return Color((channel(a.alpha(), b.alpha()) << 24) | (channel(a.red(), b.red()) << 16)
        | (channel(a.green(), b.green()) << 8) | channel(a.blue(), b.blue()));
}

BoxDecoration BoxDecoration::lerp(BoxDecoration const& a, BoxDecoration const& b, double t)
{
    BoxDecoration out = t < 0.5 ? a : b;
    if (a.color || b.color)
        out.color = lerpColor(a.color.value_or(b.color->withAlpha(0)), b.color.value_or(a.color->withAlpha(0)), t);
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    out.borderRadius
        = {mix(a.borderRadius.topLeft, b.borderRadius.topLeft), mix(a.borderRadius.topRight, b.borderRadius.topRight),
            mix(a.borderRadius.bottomRight, b.borderRadius.bottomRight),
            mix(a.borderRadius.bottomLeft, b.borderRadius.bottomLeft)};
    if (a.border && b.border)
        out.border = Border {mix(a.border->width, b.border->width), lerpColor(a.border->color, b.border->color, t)};
    return out;
}

} // namespace inkvane
