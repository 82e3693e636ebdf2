#include "engine/painting/cairo_support.hpp"

#include <algorithm>
#include <cmath>

namespace inkvane {

void applyStroke(cairo_t* cr, Paint const& paint)
{
    cairo_set_line_width(cr, paint.strokeWidth);
    if (paint.strokeWidth <= 0) {
        // A zero width draws a one-pixel hairline.
        double x = 1, y = 0;
        cairo_device_to_user_distance(cr, &x, &y);
        cairo_set_line_width(cr, std::hypot(x, y));
    }
    static constexpr cairo_line_cap_t caps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
    static constexpr cairo_line_join_t joins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL};
    cairo_set_line_cap(cr, caps[static_cast<int>(paint.strokeCap)]);
    cairo_set_line_join(cr, joins[static_cast<int>(paint.strokeJoin)]);
    cairo_set_miter_limit(cr, paint.strokeMiterLimit);
}

void strokeOrFill(cairo_t* cr, Paint const& paint)
{
    if (paint.style == PaintingStyle::stroke) {
        applyStroke(cr, paint);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

double strokeReachFactor(Paint const& paint)
{
    double const factor = paint.strokeCap == StrokeCap::square ? M_SQRT2 : 1.0;
    return paint.strokeJoin == StrokeJoin::miter ? std::max(factor, paint.strokeMiterLimit) : factor;
}

Rect deviceBox(cairo_t* cr, Rect const& r)
{
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    return deviceBox(m, r);
}

Rect deviceBox(cairo_matrix_t const& m, Rect const& r)
{
    double xs[4] = {r.left, r.right, r.right, r.left};
    double ys[4] = {r.top, r.top, r.bottom, r.bottom};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (int i = 0; i < 4; ++i) {
        cairo_matrix_transform_point(&m, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]);
        y0 = std::min(y0, ys[i]);
        x1 = std::max(x1, xs[i]);
        y1 = std::max(y1, ys[i]);
    }
    return Rect::fromLTRB(x0, y0, x1, y1);
}

} // namespace inkvane
