#include "logic/window_v2/stroke_painter.hpp"

#include "engine/painting/text_layout.hpp"
#include "logic/utils/dash_path.hpp"

#include <algorithm>
#include <cmath>

namespace inkvane {

namespace {

Paint filled(Color color)
{
    Paint p;
    p.color = color;
    return p;
}

Paint stroked(Color color, double width, StrokeCap cap = StrokeCap::butt, StrokeJoin join = StrokeJoin::miter)
{
    Paint p;
    p.color = color;
    p.style = PaintingStyle::stroke;
    p.strokeWidth = width;
    p.strokeCap = cap;
    p.strokeJoin = join;
    return p;
}

// Dashes of 5 and gaps of 5 while that leaves a gap of one width between the ink of two dashes (a round cap reaches
// half a width past each end); wider marks scale both intervals with the width, or they would look solid.
Path dashed(Path const& path, double width, StrokeCap cap)
{
    double const capReach = cap == StrokeCap::butt ? 0.0 : width;
    double const scale = std::max(1.0, (width + capReach) / StrokePainter::kGapLength);
    return dashPath(
        path, CircularIntervalList({StrokePainter::kDashLength * scale, StrokePainter::kGapLength * scale}));
}

// The outline polygon of a pen or highlighter stroke, smoothed: quadratic curves through the midpoints of the
// outline points, each point the control point of its curve. The last point itself is not reached.
Path smoothedOutline(OutlineParts const& outline)
{
    Path path;
    path.reserve(outline.size() + 1, outline.size() * 2);
    path.moveTo(outline[0].x, outline[0].y);
    PointVector const* p = &outline[0];
    auto curveTo = [&](PointVector const& q) {
        path.quadraticBezierTo(p->x, p->y, (p->x + q.x) / 2, (p->y + q.y) / 2);
        p = &q;
    };
    for (size_t i = 1; i < outline.head.size(); ++i)
        curveTo(outline.head[i]);
    for (auto q = outline.tailReversed.rbegin(); q != outline.tailReversed.rend(); ++q)
        curveTo(*q);
    return path;
}

Path segment(Offset from, Offset to)
{
    Path path;
    path.moveTo(from.dx, from.dy);
    path.lineTo(to.dx, to.dy);
    return path;
}

} // namespace

StrokePainter::StrokePainter(StrokeOptions const& strokeOptions, ToolOptions const& toolOptions)
    : m_strokeOptions(strokeOptions)
    , m_toolOptions(toolOptions)
{
}

double StrokePainter::arrowheadSize(double width) { return std::clamp(width * 4, kMinArrowhead, kMaxArrowhead); }

Path StrokePainter::createStarPath(Offset c, double radius)
{
    Path path;
    double const inner = radius * 0.4;
    for (int i = 0; i < 5; ++i) {
        double outerAngle = i * 2 * M_PI / 5 - M_PI / 2;
        double innerAngle = (i + 0.5) * 2 * M_PI / 5 - M_PI / 2;
        Offset outer {c.dx + radius * std::cos(outerAngle), c.dy + radius * std::sin(outerAngle)};
        if (i == 0)
            path.moveTo(outer.dx, outer.dy);
        else
            path.lineTo(outer.dx, outer.dy);
        path.lineTo(c.dx + inner * std::cos(innerAngle), c.dy + inner * std::sin(innerAngle));
    }
    path.close();
    return path;
}

// The stroke being drawn keeps the pixels of its older part as earlier paints left them, which Cairo may round apart
// from a whole paint of it by a sub-row at their edges; a pen move's repaint may do the same and costs what lies at
// the stroke's end, not its length. Stored strokes are drawn exactly.
Canvas::RegionFill StrokePainter::regionFill(Active const* active)
{
    return active ? Canvas::RegionFill::withinSubRow : Canvas::RegionFill::exact;
}

void StrokePainter::draw(Canvas& canvas, Stroke const& stroke, bool hovered) const
{
    drawStroke(canvas, stroke, hovered, nullptr);
}

void StrokePainter::drawActive(
    Canvas& canvas, std::shared_ptr<const Stroke> const& stroke, ActiveStrokeOutline* outline) const
{
    const Active active {stroke, outline};
    drawStroke(canvas, *stroke, false, &active);
}

void StrokePainter::drawStroke(Canvas& canvas, Stroke const& stroke, bool hovered, Active const* active) const
{
    if (stroke.tool == Tools::shapes && stroke.startPosition && stroke.endPosition) {
        drawShape(canvas, stroke);
        return;
    }
    if (stroke.points.empty())
        return;
    switch (stroke.tool) {
    case Tools::line: drawLine(canvas, stroke); break;
    case Tools::shapes: drawShape(canvas, stroke); break;
    case Tools::arrows: drawArrows(canvas, stroke); break;
    case Tools::hightlight: drawHighlight(canvas, stroke, active); break;
    case Tools::text:
        if (stroke.text)
            drawText(canvas, stroke, hovered);
        break;
    default: drawFreehand(canvas, stroke, active); break;
    }
}

std::optional<Path> StrokePainter::outlinePath(Stroke const& stroke, OutlineEnd end, Active const* active) const
{
    std::vector<PointVector> whole;
    const OutlineParts outline = outlinePoints(stroke, whole, active);
    if (outline.empty())
        return std::nullopt;
    Path path = smoothedOutline(outline);
    if (end == OutlineEnd::atLastPoint)
        path.lineTo(outline[outline.size() - 1].x, outline[outline.size() - 1].y);
    return path;
}

bool StrokePainter::fillActiveOutline(Canvas& canvas, Stroke const& stroke, OutlineEnd end, Active const* active) const
{
    if (!active || !active->outline)
        return false;
    const std::optional<SmoothedOutline> paths = active->outline->filledPaths(active->stroke, m_strokeOptions, end);
    if (!paths)
        return false;
    canvas.drawPath(paths->out, paths->back, filled(stroke.color), regionFill(active));
    return true;
}

void StrokePainter::drawFreehand(Canvas& canvas, Stroke const& stroke, Active const* active) const
{
    if (stroke.strokePattern != StrokePattern::dashed
        && fillActiveOutline(canvas, stroke, OutlineEnd::beforeLastPoint, active))
        return;
    auto path = outlinePath(stroke, OutlineEnd::beforeLastPoint, active);
    if (!path)
        return;
    if (stroke.strokePattern == StrokePattern::dashed)
        canvas.drawPath(dashed(*path, stroke.width, StrokeCap::butt), stroked(stroke.color, stroke.width));
    else
        canvas.drawPath(*path, filled(stroke.color), regionFill(active));
}

void StrokePainter::drawHighlight(Canvas& canvas, Stroke const& stroke, Active const* active) const
{
    // Always filled: the highlighter has no dashed form.
    if (fillActiveOutline(canvas, stroke, OutlineEnd::atLastPoint, active))
        return;
    if (auto path = outlinePath(stroke, OutlineEnd::atLastPoint, active))
        canvas.drawPath(*path, filled(stroke.color), regionFill(active));
}

void StrokePainter::drawLine(Canvas& canvas, Stroke const& stroke) const
{
    if (stroke.points.size() < 2)
        return;
    Paint paint = stroked(stroke.color, stroke.width, StrokeCap::round);
    if (stroke.strokePattern == StrokePattern::dashed)
        canvas.drawPath(
            dashed(segment(stroke.points.front(), stroke.points.back()), stroke.width, paint.strokeCap), paint);
    else
        canvas.drawLine(stroke.points.front(), stroke.points.back(), paint);
}

void StrokePainter::drawArrows(Canvas& canvas, Stroke const& stroke) const
{
    if (stroke.points.size() < 2)
        return;
    const Offset start = stroke.points.front(), end = stroke.points.back();
    bool const twoSided = stroke.twoSidedArrow.value_or(m_toolOptions.arrows.twoSidedArrow);
    double const head = arrowheadSize(stroke.width);
    Paint paint = stroked(stroke.color, stroke.width, StrokeCap::round, StrokeJoin::round);
    if (stroke.strokePattern == StrokePattern::dashed)
        canvas.drawPath(dashed(segment(start, end), stroke.width, paint.strokeCap), paint);
    else
        canvas.drawLine(start, end, paint);

    // Heads are open, solid polylines: wing, tip, wing.
    auto drawSingleArrowhead = [&](Offset tip, double angle) {
        Path wings;
        wings.moveTo(tip.dx - head * std::cos(angle - M_PI / 5), tip.dy - head * std::sin(angle - M_PI / 5));
        wings.lineTo(tip.dx, tip.dy);
        wings.lineTo(tip.dx - head * std::cos(angle + M_PI / 5), tip.dy - head * std::sin(angle + M_PI / 5));
        canvas.drawPath(wings, paint);
    };
    double const angle = std::atan2(end.dy - start.dy, end.dx - start.dx);
    drawSingleArrowhead(end, angle);
    if (twoSided)
        drawSingleArrowhead(start, angle + M_PI);
}

void StrokePainter::drawShape(Canvas& canvas, Stroke const& stroke) const
{
    if (!stroke.startPosition || !stroke.endPosition)
        return;
    const Rect r = Rect::fromPoints(*stroke.startPosition, *stroke.endPosition);
    ShapeToolOptions const& defaults = m_toolOptions.shapes;
    Path outline;
    switch (stroke.shapeKind.value_or(defaults.shape)) {
    case ShapeKind::square: outline.addRect(r); break;
    case ShapeKind::circle: outline.addOval(r); break;
    case ShapeKind::star: outline = createStarPath(r.center(), r.width() / 2); break;
    case ShapeKind::diamond:
        outline.moveTo(r.center().dx, r.top);
        outline.lineTo(r.right, r.center().dy);
        outline.lineTo(r.center().dx, r.bottom);
        outline.lineTo(r.left, r.center().dy);
        outline.close();
        break;
    }
    if (stroke.fillStyle.value_or(defaults.fillStyle) == ShapeFillStyle::fill) {
        canvas.drawPath(outline, filled(stroke.color));
        return;
    }
    if (stroke.borderPattern.value_or(defaults.borderPattern) == BorderPattern::dashed)
        outline = dashed(outline, stroke.width, StrokeCap::butt);
    canvas.drawPath(outline, stroked(stroke.color, stroke.width));
}

void StrokePainter::drawText(Canvas& canvas, Stroke const& stroke, bool hovered) const
{
    const Offset anchor = stroke.points.front();
    TextStyle style;
    style.color = stroke.color;
    style.fontSize = stroke.fontSize.value_or(Stroke::kDefaultFontSize);
    style.fontWeight = stroke.isBold.value_or(false) ? FontWeight::bold : FontWeight::normal;
    TextPainter text(*stroke.text, style);
    text.layout();
    double const padding = Stroke::kTextPadding;
    const Rect box = Rect::fromLTWH(anchor.dx, anchor.dy, text.width() + 2 * padding, text.height() + 2 * padding);
    if (hovered)
        canvas.drawRRect(RRect::fromRectAndRadius(box.inflate(4), 6), stroked(Color(0x4DFFFFFF), 2.0));
    canvas.drawRRect(RRect::fromRectAndRadius(box, 4), filled(stroke.backgroundColor.value_or(Color(0xCC000000))));
    text.paint(canvas, anchor + Offset {padding, padding});
}

OutlineParts StrokePainter::outlinePoints(
    Stroke const& stroke, std::vector<PointVector>& whole, Active const* active) const
{
    if (active && active->outline)
        if (const OutlineParts kept = active->outline->points(active->stroke, m_strokeOptions); !kept.empty())
            return kept;
    whole = getStroke(stroke.pointVectors(), m_strokeOptions.copyWith(stroke.width));
    return {whole, {}};
}

} // namespace inkvane
