#include "logic/window_v2/annotation_painter.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "engine/painting/text_layout.hpp"
#include "logic/utils/dash_path.hpp"
#include "logic/window_v2/screenshot_overlays.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "stroke_outline/src/get_stroke.hpp"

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

Path dashed(const Path& path)
{
    return dashPath(path, CircularIntervalList({ WindowV2AnnotationPainter::kDashLength,
                              WindowV2AnnotationPainter::kGapLength }));
}

// The outline polygon of a pen or highlighter stroke, smoothed: quadratic curves through the midpoints of the
// outline points, each point the control point of its curve. The last point itself is not reached.
Path smoothedOutline(const std::vector<PointVector>& outline)
{
    Path path;
    path.reserve(outline.size() + 1, outline.size() * 2);
    path.moveTo(outline[0].x, outline[0].y);
    for (size_t i = 0; i + 1 < outline.size(); ++i) {
        const PointVector& p = outline[i];
        const PointVector& q = outline[i + 1];
        path.quadraticBezierTo(p.x, p.y, (p.x + q.x) / 2, (p.y + q.y) / 2);
    }
    return path;
}

Path segment(Offset from, Offset to)
{
    Path path;
    path.moveTo(from.dx, from.dy);
    path.lineTo(to.dx, to.dy);
    return path;
}

}

// ---- raster cache ----

// Everything besides the stroke objects that decides the raster's pixels.
struct AnnotationRasterCache::Key {
    int width = 0;
    int height = 0;
    Transform transform;
    Offset windowOrigin;
    StrokeOptions strokeOptions;
    bool twoSidedArrow = false;
    ShapeKind shape = ShapeKind::square;
    ShapeFillStyle fillStyle = ShapeFillStyle::stroke;
    BorderPattern borderPattern = BorderPattern::solid;
    std::optional<StrokeId> textEditMarker;
    friend bool operator==(const Key&, const Key&) = default;
};

AnnotationRasterCache::AnnotationRasterCache() = default;
AnnotationRasterCache::~AnnotationRasterCache() = default;

void AnnotationRasterCache::clear()
{
    m_layer.reset();
    m_key.reset();
    m_strokes.clear();
}

// ---- painter ----

WindowV2AnnotationPainter::WindowV2AnnotationPainter(Fields fields)
    : m_fields(std::move(fields))
{
}

double WindowV2AnnotationPainter::arrowheadSize(double width)
{
    return std::clamp(width * 4, kMinArrowhead, kMaxArrowhead);
}

Path WindowV2AnnotationPainter::createStarPath(Offset c, double radius)
{
    Path path;
    const double inner = radius * 0.4;
    for (int i = 0; i < 5; ++i) {
        double outerAngle = i * 2 * M_PI / 5 - M_PI / 2;
        double innerAngle = (i + 0.5) * 2 * M_PI / 5 - M_PI / 2;
        Offset outer { c.dx + radius * std::cos(outerAngle), c.dy + radius * std::sin(outerAngle) };
        if (i == 0)
            path.moveTo(outer.dx, outer.dy);
        else
            path.lineTo(outer.dx, outer.dy);
        path.lineTo(c.dx + inner * std::cos(innerAngle), c.dy + inner * std::sin(innerAngle));
    }
    path.close();
    return path;
}

bool WindowV2AnnotationPainter::shouldRepaint(const CustomPainter& oldPainter) const
{
    const auto* old = dynamic_cast<const WindowV2AnnotationPainter*>(&oldPainter);
    if (!old)
        return true;
    return m_fields.version != old->m_fields.version || m_fields.strokes != old->m_fields.strokes
        || m_fields.activeStroke != old->m_fields.activeStroke;
}

void WindowV2AnnotationPainter::paint(Canvas& canvas, Size size) const
{
    if (m_fields.screenshotState)
        paintScreenshotOverlays(canvas, size);

    // The list is held for the whole paint, so it cannot change under it.
    const std::shared_ptr<const PaintedStrokes> strokes = m_fields.strokes;
    const bool cached = !m_fields.screenshotState && m_fields.rasterCache && paintStoredFromCache(canvas);
    canvas.save();
    canvas.translate(-m_fields.windowOrigin.dx, -m_fields.windowOrigin.dy);
    if (!cached && strokes)
        drawStrokes(canvas, strokes->begin(), strokes->end());
    if (m_fields.activeStroke)
        drawStroke(canvas, *m_fields.activeStroke, false);
    canvas.restore();
}

void WindowV2AnnotationPainter::drawStrokes(
    Canvas& canvas, PaintedStrokes::const_iterator from, PaintedStrokes::const_iterator to) const
{
    for (auto it = from; it != to; ++it) {
        if (it->stroke)
            drawStroke(canvas, *it->stroke, m_fields.textEditMarker && *m_fields.textEditMarker == it->id);
    }
}

bool WindowV2AnnotationPainter::paintStoredFromCache(Canvas& canvas) const
{
    AnnotationRasterCache& cache = *m_fields.rasterCache;
    const Surface& target = canvas.target();
    AnnotationRasterCache::Key key { target.width(), target.height(), canvas.transform(), m_fields.windowOrigin,
        m_fields.strokeOptions, m_fields.toolOptions.arrows.twoSidedArrow, m_fields.toolOptions.shapes.shape,
        m_fields.toolOptions.shapes.fillStyle, m_fields.toolOptions.shapes.borderPattern, m_fields.textEditMarker };
    static const PaintedStrokes none;
    const PaintedStrokes& strokes = m_fields.strokes ? *m_fields.strokes : none;

    // The raster can be kept when it holds a prefix of the list: the strokes appended since are drawn onto it.
    bool keep = cache.m_layer && cache.m_key && *cache.m_key == key && cache.m_strokes.size() <= strokes.size();
    for (size_t i = 0; keep && i < cache.m_strokes.size(); ++i)
        keep = cache.m_strokes[i] == strokes[i].stroke;
    if (!keep) {
        if (!cache.m_layer || cache.m_layer->width() != key.width || cache.m_layer->height() != key.height)
            cache.m_layer = std::make_unique<Surface>(key.width, key.height);
        else
            cache.m_layer->clear();
        cache.m_key = std::make_unique<AnnotationRasterCache::Key>(key);
        cache.m_strokes.clear();
        ++cache.m_rebuilds;
    }
    size_t already = cache.m_strokes.size();
    if (already < strokes.size()) {
        Canvas layer(*cache.m_layer);
        layer.setTransform(key.transform);
        layer.translate(-m_fields.windowOrigin.dx, -m_fields.windowOrigin.dy);
        drawStrokes(layer, strokes.begin() + static_cast<std::ptrdiff_t>(already), strokes.end());
        for (size_t i = already; i < strokes.size(); ++i)
            cache.m_strokes.push_back(strokes[i].stroke);
        cache.m_strokesDrawn += static_cast<int64_t>(strokes.size() - already);
    }
    if (!cache.m_strokes.empty())
        canvas.drawSurface(*cache.m_layer);
    return true;
}

void WindowV2AnnotationPainter::drawStroke(Canvas& canvas, const Stroke& stroke, bool hovered) const
{
    if (stroke.tool == Tools::shapes && stroke.startPosition && stroke.endPosition) {
        drawShape(canvas, stroke);
        return;
    }
    if (stroke.points.empty())
        return;
    switch (stroke.tool) {
    case Tools::line:
        drawLine(canvas, stroke);
        break;
    case Tools::shapes:
        drawShape(canvas, stroke);
        break;
    case Tools::arrows:
        drawArrows(canvas, stroke);
        break;
    case Tools::hightlight:
        drawHighlight(canvas, stroke);
        break;
    case Tools::text:
        if (stroke.text)
            drawText(canvas, stroke, hovered);
        break;
    default:
        drawFreehand(canvas, stroke);
        break;
    }
}

std::optional<Path> WindowV2AnnotationPainter::outlinePath(const Stroke& stroke, OutlineEnd end) const
{
    auto outline = getStroke(stroke.pointVectors(), m_fields.strokeOptions.copyWith(stroke.width));
    if (outline.empty())
        return std::nullopt;
    Path path = smoothedOutline(outline);
    if (end == OutlineEnd::atLastPoint)
        path.lineTo(outline.back().x, outline.back().y);
    return path;
}

void WindowV2AnnotationPainter::drawFreehand(Canvas& canvas, const Stroke& stroke) const
{
    auto path = outlinePath(stroke, OutlineEnd::beforeLastPoint);
    if (!path)
        return;
    if (stroke.strokePattern == StrokePattern::dashed)
        canvas.drawPath(dashed(*path), stroked(stroke.color, stroke.width));
    else
        canvas.drawPath(*path, filled(stroke.color));
}

void WindowV2AnnotationPainter::drawHighlight(Canvas& canvas, const Stroke& stroke) const
{
    // Always filled: the highlighter has no dashed form.
    if (auto path = outlinePath(stroke, OutlineEnd::atLastPoint))
        canvas.drawPath(*path, filled(stroke.color));
}

void WindowV2AnnotationPainter::drawLine(Canvas& canvas, const Stroke& stroke) const
{
    if (stroke.points.size() < 2)
        return;
    Paint paint = stroked(stroke.color, stroke.width, StrokeCap::round);
    if (stroke.strokePattern == StrokePattern::dashed)
        canvas.drawPath(dashed(segment(stroke.points.front(), stroke.points.back())), paint);
    else
        canvas.drawLine(stroke.points.front(), stroke.points.back(), paint);
}

void WindowV2AnnotationPainter::drawArrows(Canvas& canvas, const Stroke& stroke) const
{
    if (stroke.points.size() < 2)
        return;
    const Offset start = stroke.points.front(), end = stroke.points.back();
    const bool twoSided = stroke.twoSidedArrow.value_or(m_fields.toolOptions.arrows.twoSidedArrow);
    const double head = arrowheadSize(stroke.width);
    Paint paint = stroked(stroke.color, stroke.width, StrokeCap::round, StrokeJoin::round);
    if (stroke.strokePattern == StrokePattern::dashed)
        canvas.drawPath(dashed(segment(start, end)), paint);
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
    const double angle = std::atan2(end.dy - start.dy, end.dx - start.dx);
    drawSingleArrowhead(end, angle);
    if (twoSided)
        drawSingleArrowhead(start, angle + M_PI);
}

void WindowV2AnnotationPainter::drawShape(Canvas& canvas, const Stroke& stroke) const
{
    if (!stroke.startPosition || !stroke.endPosition)
        return;
    const Rect r = Rect::fromPoints(*stroke.startPosition, *stroke.endPosition);
    const ShapeToolOptions& defaults = m_fields.toolOptions.shapes;
    Path outline;
    switch (stroke.shapeKind.value_or(defaults.shape)) {
    case ShapeKind::square:
        outline.addRect(r);
        break;
    case ShapeKind::circle:
        outline.addOval(r);
        break;
    case ShapeKind::star:
        outline = createStarPath(r.center(), r.width() / 2);
        break;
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
        outline = dashed(outline);
    canvas.drawPath(outline, stroked(stroke.color, stroke.width));
}

void WindowV2AnnotationPainter::drawText(Canvas& canvas, const Stroke& stroke, bool hovered) const
{
    const Offset anchor = stroke.points.front();
    TextStyle style;
    style.color = stroke.color;
    style.fontSize = stroke.fontSize.value_or(Stroke::kDefaultFontSize);
    style.fontWeight = stroke.isBold.value_or(false) ? FontWeight::bold : FontWeight::normal;
    TextPainter text(*stroke.text, style);
    text.layout();
    const double padding = Stroke::kTextPadding;
    const Rect box = Rect::fromLTWH(anchor.dx, anchor.dy, text.width() + 2 * padding, text.height() + 2 * padding);
    if (hovered)
        canvas.drawRRect(RRect::fromRectAndRadius(box.inflate(4), 6), stroked(Color(0x4DFFFFFF), 2.0));
    canvas.drawRRect(RRect::fromRectAndRadius(box, 4), filled(stroke.backgroundColor.value_or(Color(0xCC000000))));
    text.paint(canvas, anchor + Offset { padding, padding });
}

void WindowV2AnnotationPainter::paintScreenshotOverlays(Canvas& canvas, Size size) const
{
    using namespace screenshot_overlays;
    const WindowV2State& state = *m_fields.screenshotState;
    const Offset origin = m_fields.windowOrigin;
    if (state.capturedImage)
        drawCapturedDesktopImage(canvas, *state.capturedImage, origin, m_fields.displayScale, size);
    if (state.selectionStart && state.selectionEnd)
        drawSelectionOverlay(canvas, *state.selectionStart, *state.selectionEnd, origin, size);
    if (state.hoveredWindowRect && !state.selectionStart)
        drawSpotlightEffect(canvas, *state.hoveredWindowRect, origin, size);
    if (state.screenshotMode() && !state.selectionStart)
        drawHintText(canvas, size);
}

}
