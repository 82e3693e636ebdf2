#include "engine/painting/path_ink.hpp"

#include "engine/painting/cairo_handles.hpp"
#include "engine/painting/cairo_support.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace inkvane {

namespace {

// How far in device pixels stroking with the paint reaches from the path, with the stroke set on the context. The pen
// is the circle of the line width in user space: in device space at most the matrix's largest stretch times its
// radius. Square caps reach their corners, miters as far as the limit lets them.
double strokeReach(cairo_t* cr, Paint const& paint)
{
    applyStroke(cr, paint);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double const a = m.xx * m.xx + m.xy * m.xy + m.yx * m.yx + m.yy * m.yy;
    double const det = m.xx * m.yy - m.xy * m.yx;
    double const stretch = std::sqrt((a + std::sqrt(std::max(0.0, a * a - 4 * det * det))) / 2);
    return cairo_get_line_width(cr) / 2 * strokeReachFactor(paint) * stretch;
}

} // namespace

std::optional<Rect> recordPathInk(
    cairo_t* cr, Paint const& paint, std::function<void(cairo_t*)> const& emit, InkCover& into)
{
    cairo_save(cr);
    cairo_new_path(cr);
    emit(cr);
    bool const stroke = paint.style == PaintingStyle::stroke;
    double const reach = 1 + (stroke ? strokeReach(cr, paint) : 0); // and a pixel of anti-aliasing
    const CairoPath flat(cairo_copy_path_flat(cr));
    std::vector<InkCover::Edge> edges;
    Offset start, current;
    bool open = false;
    std::optional<Rect> extents;
    auto toDevice = [&](double x, double y) {
        cairo_user_to_device(cr, &x, &y);
        const Rect at = Rect::fromLTRB(x, y, x, y);
        extents = extents ? extents->expandToInclude(at) : at;
        return Offset {x, y};
    };
    // A fill closes every subpath.
    auto closeSubpath = [&] {
        if (open && !stroke)
            edges.push_back({current, start});
        open = false;
    };
    for (int i = 0; i < flat->num_data; i += flat->data[i].header.length) {
        cairo_path_data_t const& d = flat->data[i];
        switch (d.header.type) {
        case CAIRO_PATH_MOVE_TO:
            closeSubpath();
            start = current = toDevice(flat->data[i + 1].point.x, flat->data[i + 1].point.y);
            open = true;
            if (stroke)
                into.addSegment(start, start, reach); // a lone point may still get caps
            break;
        case CAIRO_PATH_LINE_TO: {
            const Offset to = toDevice(flat->data[i + 1].point.x, flat->data[i + 1].point.y);
            if (stroke)
                into.addSegment(current, to, reach);
            else
                edges.push_back({current, to});
            current = to;
            break;
        }
        case CAIRO_PATH_CLOSE_PATH:
            if (stroke)
                into.addSegment(current, start, reach);
            closeSubpath();
            current = start;
            break;
        case CAIRO_PATH_CURVE_TO: break; // not in a flattened path
        }
    }
    closeSubpath();
    cairo_new_path(cr);
    cairo_restore(cr);
    if (extents)
        extents = extents->inflate(reach);
    if (stroke || edges.empty())
        return extents;
    Rect box = Rect::fromPoints(edges[0].from, edges[0].to);
    for (auto const& e : edges) {
        into.addSegment(e.from, e.to, reach);
        box = box.expandToInclude(Rect::fromPoints(e.from, e.to));
    }
    into.addInterior(edges, box);
    return extents;
}

} // namespace inkvane
