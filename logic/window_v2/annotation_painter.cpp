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
#include <unordered_map>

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
Path dashed(const Path& path, double width, StrokeCap cap)
{
    const double capReach = cap == StrokeCap::butt ? 0.0 : width;
    const double scale = std::max(1.0, (width + capReach) / WindowV2AnnotationPainter::kGapLength);
    return dashPath(path,
        CircularIntervalList(
            { WindowV2AnnotationPainter::kDashLength * scale, WindowV2AnnotationPainter::kGapLength * scale }));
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
    friend bool operator==(const Key&, const Key&) = default;
};

AnnotationRasterCache::AnnotationRasterCache() = default;
AnnotationRasterCache::~AnnotationRasterCache() = default;

void AnnotationRasterCache::clear()
{
    m_layer.reset();
    m_key.reset();
    m_strokes.clear();
    m_deviceBounds.clear();
    m_textEditMarker.reset();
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
        m_fields.toolOptions.shapes.fillStyle, m_fields.toolOptions.shapes.borderPattern };
    static const PaintedStrokes none;
    const PaintedStrokes& strokes = m_fields.strokes ? *m_fields.strokes : none;

    const bool sameKey = cache.m_layer && cache.m_key && *cache.m_key == key;
    bool prefix = sameKey && cache.m_textEditMarker == m_fields.textEditMarker
        && cache.m_strokes.size() <= strokes.size();
    for (size_t i = 0; prefix && i < cache.m_strokes.size(); ++i)
        prefix = cache.m_strokes[i] == strokes[i].stroke;

    if (prefix) {
        // Strokes appended since are drawn onto the raster.
        if (cache.m_strokes.size() < strokes.size())
            drawOntoLayer(cache, strokes, cache.m_strokes.size(), std::nullopt);
    } else if (auto region = sameKey ? changedRegion(cache, strokes) : std::nullopt) {
        // Strokes removed or put back: only where they lie is drawn anew.
        drawOntoLayer(cache, strokes, 0, region);
        ++cache.m_regionRedraws;
    } else {
        if (!cache.m_layer || cache.m_layer->width() != key.width || cache.m_layer->height() != key.height)
            cache.m_layer = std::make_unique<Surface>(key.width, key.height);
        else
            cache.m_layer->clear();
        cache.m_key = std::make_unique<AnnotationRasterCache::Key>(key);
        cache.m_strokes.clear();
        cache.m_deviceBounds.clear();
        drawOntoLayer(cache, strokes, 0, std::nullopt);
        ++cache.m_rebuilds;
    }
    if (!strokes.empty())
        canvas.drawSurface(*cache.m_layer);
    return true;
}

Rect WindowV2AnnotationPainter::paintBounds(const StrokeMap::Entry& entry) const
{
    const Stroke& s = *entry.stroke;
    const double w = s.width;
    // Bounds are grown by the width already; a one-point stroke gets a second point 1 away, and edges 1 more.
    constexpr double kMargin = 3;
    if (s.tool == Tools::shapes && s.startPosition && s.endPosition) {
        // A star reaches half the rectangle's width above and below its centre; borders miter out to 2 widths.
        Rect box = Rect::fromPoints(*s.startPosition, *s.endPosition);
        return box.expandToInclude(Rect::fromCircle(box.center(), box.width() / 2)).inflate(2 * w + kMargin);
    }
    switch (s.tool) {
    case Tools::arrows:
        return entry.bounds.inflate(arrowheadSize(w) + kMargin);
    case Tools::text:
        return entry.bounds.inflate(6 + kMargin); // the hover outline
    default:
        // A dashed outline is stroked around the edge of the filled one.
        return entry.bounds.inflate(w + kMargin);
    }
}

Rect WindowV2AnnotationPainter::deviceBounds(const Transform& t, const StrokeMap::Entry& entry) const
{
    const Rect r = paintBounds(entry).shift(-m_fields.windowOrigin);
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (Offset p : { r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight() }) {
        double x = t.xx * p.dx + t.xy * p.dy + t.x0, y = t.yx * p.dx + t.yy * p.dy + t.y0;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    return Rect::fromLTRB(std::floor(x0) - 1, std::floor(y0) - 1, std::ceil(x1) + 1, std::ceil(y1) + 1);
}

std::optional<Rect> WindowV2AnnotationPainter::changedRegion(
    const AnnotationRasterCache& cache, const PaintedStrokes& strokes) const
{
    std::unordered_map<const Stroke*, size_t> cachedIndex;
    for (size_t j = 0; j < cache.m_strokes.size(); ++j)
        cachedIndex.emplace(cache.m_strokes[j].get(), j);
    std::vector<bool> kept(cache.m_strokes.size());
    std::optional<Rect> region;
    auto add = [&](const Rect& r) { region = region ? region->expandToInclude(r) : r; };
    std::optional<size_t> last;
    for (const auto& entry : strokes) {
        // The text box that gains or loses the hover outline.
        if (cache.m_textEditMarker != m_fields.textEditMarker
            && (entry.id == cache.m_textEditMarker || entry.id == m_fields.textEditMarker))
            add(deviceBounds(cache.m_key->transform, entry));
        auto it = cachedIndex.find(entry.stroke.get());
        if (it == cachedIndex.end()) {
            add(deviceBounds(cache.m_key->transform, entry));
            continue;
        }
        if (last && it->second <= *last)
            return std::nullopt; // another order
        last = it->second;
        kept[it->second] = true;
    }
    for (size_t j = 0; j < kept.size(); ++j)
        if (!kept[j])
            add(cache.m_deviceBounds[j]);
    const double w = cache.m_key->width, h = cache.m_key->height;
    Rect r = region.value_or(Rect::zero());
    if (r.right <= 0 || r.left >= w)
        return Rect::zero();
    // Whole rows: Cairo rasterises a shape the same in a band of the same width at another height, but not in a
    // narrower surface.
    r = Rect::fromLTRB(0, std::max(r.top, 0.0), w, std::min(r.bottom, h));
    if (r.isEmpty())
        return Rect::zero();
    // Past half the window, drawing everything afresh costs about the same.
    if (r.height() > h / 2)
        return std::nullopt;
    return r;
}

void WindowV2AnnotationPainter::drawOntoLayer(AnnotationRasterCache& cache, const PaintedStrokes& strokes,
    size_t from, const std::optional<Rect>& region) const
{
    const Transform& transform = cache.m_key->transform;
    std::vector<Rect> bounds;
    bounds.reserve(strokes.size());
    for (size_t i = 0; i < strokes.size(); ++i)
        bounds.push_back(i < from ? cache.m_deviceBounds[i] : deviceBounds(transform, strokes[i]));

    // A region is drawn on a surface of its own and copied in: a clip would let Cairo cut the shapes first, which
    // moves edge pixels, where a shift of the drawing by whole rows changes none.
    std::unique_ptr<Surface> patch;
    Transform shifted = transform;
    // A region is always written back, emptied of what left it, even when no stroke is left to draw in it.
    const bool nothingToDraw = region ? region->isEmpty() : from >= strokes.size();
    if (region && !nothingToDraw) {
        patch = std::make_unique<Surface>(static_cast<int>(region->width()), static_cast<int>(region->height()));
        shifted.x0 -= region->left;
        shifted.y0 -= region->top;
    }
    if (!nothingToDraw) {
        Canvas canvas(patch ? *patch : *cache.m_layer);
        canvas.setTransform(shifted);
        canvas.translate(-m_fields.windowOrigin.dx, -m_fields.windowOrigin.dy);
        for (size_t i = from; i < strokes.size(); ++i) {
            if (!strokes[i].stroke || (region && !bounds[i].overlaps(*region)))
                continue;
            drawStroke(
                canvas, *strokes[i].stroke, m_fields.textEditMarker && *m_fields.textEditMarker == strokes[i].id);
            ++cache.m_strokesDrawn;
        }
    }
    if (patch)
        cache.m_layer->writePixels(*patch, static_cast<int>(region->left), static_cast<int>(region->top));
    cache.m_strokes.clear();
    for (const auto& entry : strokes)
        cache.m_strokes.push_back(entry.stroke);
    cache.m_deviceBounds = std::move(bounds);
    cache.m_textEditMarker = m_fields.textEditMarker;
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
        canvas.drawPath(dashed(*path, stroke.width, StrokeCap::butt), stroked(stroke.color, stroke.width));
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
        canvas.drawPath(
            dashed(segment(stroke.points.front(), stroke.points.back()), stroke.width, paint.strokeCap), paint);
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
        outline = dashed(outline, stroke.width, StrokeCap::butt);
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
    // Only the immediate mode shows its frozen desktop; the interactive one keeps the live desktop in view.
    if (state.capturedImage && state.screenshotMode() == WindowV2ScreenshotMode::immediateCapture)
        drawCapturedDesktopImage(
            canvas, *state.capturedImage, origin - state.capturedImageOrigin, m_fields.displayScale, size);
    if (state.selectionStart && state.selectionEnd)
        drawSelectionOverlay(canvas, *state.selectionStart, *state.selectionEnd, origin, size);
    if (state.hoveredWindowRect && !state.selectionStart)
        drawSpotlightEffect(canvas, *state.hoveredWindowRect, origin, size);
    if (state.screenshotMode() && !state.selectionStart)
        drawHintText(canvas, size);
}

}
