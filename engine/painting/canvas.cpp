#include "engine/painting/canvas.hpp"

#include "engine/painting/blur.hpp"
#include "engine/painting/cairo_support.hpp"
#include "engine/painting/coverage_drawing.hpp"
#include "engine/painting/coverage_record.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/path_culling.hpp"
#include "engine/painting/path_ink.hpp"
#include "engine/painting/pixel_blends.hpp"
#include "engine/painting/shape_raster_cache.hpp"
#include "engine/painting/surface.hpp"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

namespace inkvane {

namespace {

using ShapeTag = ShapeRasterCache::Tag;

// A shape's inputs followed by those of its drawing, in one allocation: the key of a kept layer or coverage.
std::vector<double> withInputs(std::vector<double> const& shape, std::initializer_list<double> drawing)
{
    std::vector<double> inputs;
    inputs.reserve(shape.size() + drawing.size());
    inputs.assign(shape.begin(), shape.end());
    inputs.insert(inputs.end(), drawing);
    return inputs;
}

// The device pixels of a layer for a blur of `deviceSigma` over `bounds` (user space): grown by the blur's reach and
// cut to the clip; none when that leaves nothing or too much.
std::optional<PixelRect> layerBox(cairo_t* cr, Rect const& bounds, double deviceSigma)
{
    double pad = std::ceil(deviceSigma * 3) + 1;
    const Rect device = deviceBox(cr, bounds);
    double const x0 = device.left, y0 = device.top, x1 = device.right, y1 = device.bottom;
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_user_to_device(cr, &cx0, &cy0);
    cairo_user_to_device(cr, &cx1, &cy1);
    int left = static_cast<int>(std::floor(std::max(x0 - pad, std::min(cx0, cx1) - pad)));
    int top = static_cast<int>(std::floor(std::max(y0 - pad, std::min(cy0, cy1) - pad)));
    int right = static_cast<int>(std::ceil(std::min(x1 + pad, std::max(cx0, cx1) + pad)));
    int bottom = static_cast<int>(std::ceil(std::min(y1 + pad, std::max(cy0, cy1) + pad)));
    if (right <= left || bottom <= top || right - left > 32767 || bottom - top > 32767)
        return std::nullopt;
    return PixelRect::fromLTRB(left, top, right, bottom);
}

// The box in user space that stroking or filling (as the paint says) the shape that `emit` makes covers.
Rect shapeExtents(cairo_t* cr, Paint const& paint, std::function<void(cairo_t*)> const& emit)
{
    cairo_save(cr);
    cairo_new_path(cr);
    emit(cr);
    double x0, y0, x1, y1;
    if (paint.style == PaintingStyle::stroke) {
        applyStroke(cr, paint);
        cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
    } else {
        cairo_fill_extents(cr, &x0, &y0, &x1, &y1);
    }
    cairo_new_path(cr);
    cairo_restore(cr);
    return Rect {x0, y0, x1, y1};
}

} // namespace

void setSourceColor(cairo_t* cr, Color c)
{
    cairo_set_source_rgba(cr, c.red() / 255.0, c.green() / 255.0, c.blue() / 255.0, c.opacity());
}

void appendPathToCairo(cairo_t* cr, Path const& path)
{
    auto const& pts = path.points();
    size_t pi = 0;
    Offset current;
    for (PathVerb verb : path.verbs()) {
        switch (verb) {
        case PathVerb::move:
            current = pts[pi++];
            cairo_move_to(cr, current.dx, current.dy);
            break;
        case PathVerb::line:
            current = pts[pi++];
            cairo_line_to(cr, current.dx, current.dy);
            break;
        case PathVerb::quad: {
            Offset c = pts[pi], e = pts[pi + 1];
            pi += 2;
            cairo_curve_to(cr, current.dx + 2.0 / 3 * (c.dx - current.dx), current.dy + 2.0 / 3 * (c.dy - current.dy),
                e.dx + 2.0 / 3 * (c.dx - e.dx), e.dy + 2.0 / 3 * (c.dy - e.dy), e.dx, e.dy);
            current = e;
            break;
        }
        case PathVerb::cubic:
            cairo_curve_to(cr, pts[pi].dx, pts[pi].dy, pts[pi + 1].dx, pts[pi + 1].dy, pts[pi + 2].dx, pts[pi + 2].dy);
            current = pts[pi + 2];
            pi += 3;
            break;
        case PathVerb::close: cairo_close_path(cr); break;
        }
    }
}

namespace {

bool blurs(Paint const& paint) { return paint.maskFilterBlurSigma && *paint.maskFilterBlurSigma > 0; }

// Paths with fewer verbs are emitted whole: culling would save little.
constexpr size_t kCulledFrom = 32;

} // namespace

Canvas::Canvas(Surface& target)
    : Canvas(target, DevicePart {0, 0, target.width(), target.height()})
{
}

Canvas::Canvas(Surface& target, DevicePart device)
    : m_target(target)
    , m_device(device)
{
    // A whole-pixel offset places every shape where it lies on the whole device, rasterised the same.
    cairo_surface_set_device_offset(target.m_surface, -device.x, -device.y);
    m_cr.reset(cairo_create(target.m_surface)); // a deferred clear waits for the first drawing
    cairo_set_fill_rule(m_cr.get(), CAIRO_FILL_RULE_WINDING);
    cairo_set_antialias(m_cr.get(), CAIRO_ANTIALIAS_DEFAULT);
}

void Canvas::setRegionOfInterest(Rect r)
{
    m_interest = Rect::fromLTRB(std::max(r.left, double(m_device.x)), std::max(r.top, double(m_device.y)),
        std::min(r.right, double(m_device.x + m_target.width())),
        std::min(r.bottom, double(m_device.y + m_target.height())));
}

Canvas::~Canvas()
{
    if (m_usedCoverageScratch)
        CoverageScratch::forThisThread().releaseLarge();
}

void Canvas::save() { cairo_save(m_cr.get()); }
void Canvas::restore()
{
    cairo_restore(m_cr.get());
    m_clipCutsNothing.reset();
}
void Canvas::translate(double dx, double dy) { cairo_translate(m_cr.get(), dx, dy); }
void Canvas::scale(double sx, double sy) { cairo_scale(m_cr.get(), sx, sy); }

Transform Canvas::transform() const
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr.get(), &m);
    return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

void Canvas::setTransform(Transform const& t)
{
    cairo_matrix_t m {t.xx, t.yx, t.xy, t.yy, t.x0, t.y0};
    cairo_set_matrix(m_cr.get(), &m);
}

cairo_t* Canvas::cairoContext() const
{
    if (m_coverage)
        m_coverage->markIncomplete(); // drawn past the record
    m_target.prepareForDrawing();
    // Whoever draws with the context may clip it.
    m_clipCutsNothing.reset();
    return m_cr.get();
}

bool Canvas::clipCoversTarget() const { return m_device.x == 0 && m_device.y == 0 && clipCutsNothing(); }

bool Canvas::clipCutsNothing() const
{
    if (m_clipCutsNothing)
        return *m_clipCutsNothing;
    cairo_save(m_cr.get());
    cairo_identity_matrix(m_cr.get());
    const CairoRectangleList list(cairo_copy_clip_rectangle_list(m_cr.get()));
    cairo_restore(m_cr.get());
    cairo_rectangle_t const* r = list->rectangles;
    bool const whole = list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles == 1 && r->x <= m_device.x
        && r->y <= m_device.y && r->x + r->width >= m_device.x + m_target.width()
        && r->y + r->height >= m_device.y + m_target.height();
    m_clipCutsNothing = whole;
    return whole;
}

void Canvas::drawSurface(Surface const& layer)
{
    if (m_coverage)
        m_coverage->markIncomplete();
    recordDeviceInk(0, 0, layer.width(), layer.height());
    // Over transparent pixels, compositing gives the layer's own pixels: copying them is the same, only faster.
    if (m_target.isClear() && layer.width() == m_target.width() && layer.height() == m_target.height()
        && clipCoversTarget()) {
        m_target.copyFrom(layer);
        return;
    }
    m_target.prepareForDrawing();
    // Over pixels that the clip leaves whole, blending with Cairo's roundings gives what its paint gives, without the
    // composite it sets up (where only some pixels matter, blending them alone gives them as blending all does).
    bool const wholePixels = !m_interest
        || (std::floor(m_interest->left) == m_interest->left && std::floor(m_interest->top) == m_interest->top
            && std::floor(m_interest->right) == m_interest->right
            && std::floor(m_interest->bottom) == m_interest->bottom);
    if (wholePixels && clipCutsNothing()) {
        std::optional<PixelRect> within;
        if (m_interest)
            within = PixelRect::fromLTRB(static_cast<int>(m_interest->left) - m_device.x,
                static_cast<int>(m_interest->top) - m_device.y, static_cast<int>(m_interest->right) - m_device.x,
                static_cast<int>(m_interest->bottom) - m_device.y);
        cairo_surface_flush(layer.cairoSurface());
        blendOver(layer.cairoSurface(), m_target.m_surface, -m_device.x, -m_device.y, within);
        return;
    }
    cairo_save(m_cr.get());
    cairo_identity_matrix(m_cr.get());
    cairo_set_source_surface(m_cr.get(), layer.cairoSurface(), 0, 0);
    if (m_interest) {
        // Pixel for pixel: compositing only where the pixels matter gives them as compositing everything does.
        cairo_rectangle(m_cr.get(), m_interest->left, m_interest->top, m_interest->width(), m_interest->height());
        cairo_clip(m_cr.get());
    }
    cairo_paint(m_cr.get());
    cairo_restore(m_cr.get());
}

void Canvas::clearRect(Rect const& r)
{
    if (m_coverage)
        m_coverage->markIncomplete();
    recordInk(r);
    m_target.prepareForDrawing();
    cairo_save(m_cr.get());
    cairo_set_operator(m_cr.get(), CAIRO_OPERATOR_CLEAR);
    cairo_new_path(m_cr.get());
    cairo_rectangle(m_cr.get(), r.left, r.top, r.width(), r.height());
    cairo_fill(m_cr.get());
    cairo_restore(m_cr.get());
}

void Canvas::clipRect(Rect const& r)
{
    cairo_new_path(m_cr.get());
    cairo_rectangle(m_cr.get(), r.left, r.top, r.width(), r.height());
    cairo_clip(m_cr.get());
    m_clipCutsNothing.reset();
}

void Canvas::clipPath(Path const& path)
{
    cairo_new_path(m_cr.get());
    appendPathToCairo(m_cr.get(), path);
    cairo_set_fill_rule(m_cr.get(), CAIRO_FILL_RULE_WINDING);
    cairo_clip(m_cr.get());
    m_clipCutsNothing.reset();
}

void Canvas::drawLayer(double blurSigma, Rect const& bounds, std::function<void(cairo_t*)> const& draw)
{
    drawLayer(blurSigma, bounds, draw, nullptr);
}

void Canvas::drawLayer(
    double blurSigma, Rect const& bounds, std::function<void(cairo_t*)> const& draw, AnchoredShape const* shape)
{
    if (m_coverage)
        m_coverage->markIncomplete();
    m_target.prepareForDrawing();
    if (!(blurSigma > 0)) {
        draw(m_cr.get());
        return;
    }
    cairo_matrix_t m;
    cairo_get_matrix(m_cr.get(), &m);
    double const deviceSigma = blurSigma * std::sqrt(std::abs(m.xx * m.yy - m.xy * m.yx));
    std::optional<PixelRect> const box = layerBox(m_cr.get(), bounds, deviceSigma);
    if (!box)
        return;
    recordDeviceInk(box->left(), box->top(), box->right(), box->bottom());
    const SurfaceRef blurred = blurredLayer(*box, deviceSigma, draw, shape);
    if (clipCutsNothing()) {
        blendOver(blurred.get(), m_target.m_surface, box->left() - m_device.x, box->top() - m_device.y);
        return;
    }
    cairo_save(m_cr.get());
    cairo_identity_matrix(m_cr.get());
    cairo_set_source_surface(m_cr.get(), blurred.get(), box->left(), box->top());
    cairo_paint(m_cr.get());
    cairo_restore(m_cr.get());
}

SurfaceRef Canvas::blurredLayer(
    PixelRect box, double deviceSigma, std::function<void(cairo_t*)> const& draw, AnchoredShape const* shape)
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr.get(), &m);
    cairo_matrix_t shifted = m;
    shifted.x0 -= box.left();
    shifted.y0 -= box.top();
    ShapeRasterCache& cache = ShapeRasterCache::forThisThread();
    std::vector<double> inputs;
    if (shape) {
        // The shape is drawn about its anchor's place in the layer: a move by whole pixels keeps the inputs.
        double ax = shape->anchor.dx, ay = shape->anchor.dy;
        cairo_matrix_transform_point(&m, &ax, &ay);
        shifted.x0 = ax - box.left();
        shifted.y0 = ay - box.top();
        inputs = withInputs(shape->inputs,
            {deviceSigma, shifted.xx, shifted.yx, shifted.xy, shifted.yy, shifted.x0, shifted.y0, double(box.width()),
                double(box.height())});
        if (SurfaceRef blurred = cache.find(inputs))
            return blurred;
    }
    SurfaceRef layer = imageSurface(box.width(), box.height());
    {
        const CairoContext lcr(cairo_create(layer.get()));
        cairo_set_matrix(lcr.get(), &shifted);
        cairo_set_fill_rule(lcr.get(), CAIRO_FILL_RULE_WINDING);
        draw(lcr.get());
    }
    cairo_surface_flush(layer.get());
    if (shape) {
        gaussianBlur(layer.get(), deviceSigma);
        cache.keep(std::move(inputs), layer);
    } else if (SurfaceRef blurred = cache.find(layer.get(), deviceSigma)) {
        return blurred;
    } else {
        std::vector<uint8_t> drawn = ShapeRasterCache::drawn(layer.get());
        gaussianBlur(layer.get(), deviceSigma);
        cache.keep(deviceSigma, std::move(drawn), layer);
    }
    return layer;
}

void Canvas::drawShape(Paint const& paint, std::function<void(cairo_t*)> const& emit,
    std::function<void(cairo_t*)> const* emitDrawn, AnchoredShape const* anchored)
{
    m_target.prepareForDrawing();
    auto drawWith = [&](std::function<void(cairo_t*)> const& emitted) {
        return [&](cairo_t* cr) {
            cairo_new_path(cr);
            emitted(cr);
            setSourceColor(cr, paint.color);
            strokeOrFill(cr, paint);
        };
    };
    if (!blurs(paint)) {
        if (m_reusesCoverage && anchored && anchored->reach && !m_ink && drawCoverage(paint, *anchored))
            return;
        if (m_coverage) {
            drawKeepingCoverage(paint, emit, drawWith(emitDrawn ? *emitDrawn : emit));
            return;
        }
        if (m_ink)
            recordPathInk(m_cr.get(), paint, emit, *m_ink);
        drawWith(emitDrawn ? *emitDrawn : emit)(m_cr.get());
        return;
    }
    // A shape that reaches no further than known is blurred in a layer around that: the layer grows by whole
    // pixels at most, which the blur leaves as it is.
    Rect bounds;
    if (anchored && anchored->reach) {
        bounds = anchored->reach->shift(anchored->anchor);
    } else {
        bounds = shapeExtents(m_cr.get(), paint, emit);
    }
    if (!anchored) {
        drawLayer(*paint.maskFilterBlurSigma, bounds, drawWith(emit), nullptr);
        return;
    }
    // The layer is drawn by `drawWith(anchored->emit)`: the keyed shape needs no emitter of its own.
    const AnchoredShape keyed {anchored->anchor,
        withInputs(anchored->inputs,
            {double(paint.color.value), double(paint.style), paint.strokeWidth, double(paint.strokeCap),
                double(paint.strokeJoin), paint.strokeMiterLimit}),
        {}, anchored->reach};
    drawLayer(*paint.maskFilterBlurSigma, bounds, drawWith(anchored->emit), &keyed);
}

// Cairo fills a shape moved by whole device pixels with the same coverage moved; over the target's pixels, a solid
// colour composited through that coverage is what filling or stroking the shape there gives. A clip that cuts the
// target would cut the shape's edges otherwise, so only a clip that cuts nothing takes this way.
bool Canvas::drawCoverage(Paint const& paint, AnchoredShape const& shape)
{
    cairo_matrix_t m;
    cairo_get_matrix(m_cr.get(), &m);
    double ax = shape.anchor.dx, ay = shape.anchor.dy;
    cairo_matrix_transform_point(&m, &ax, &ay);
    double const ix = std::floor(ax), iy = std::floor(ay);
    cairo_matrix_t placed = m;
    placed.x0 = ax - ix;
    placed.y0 = ay - iy;
    // A pixel to spare on each side for anti-aliasing.
    const Rect box = deviceBox(placed, *shape.reach);
    double const left = std::floor(box.left) - 1, top = std::floor(box.top) - 1;
    double const right = std::ceil(box.right) + 1, bottom = std::ceil(box.bottom) + 1;
    if (!((right - left) * (bottom - top) <= double(ShapeRasterCache::kLargestKept)))
        return false;
    // Cairo rasterises a shape that the target cuts otherwise at the cut: there it is drawn straight away.
    if (left + ix < m_device.x || top + iy < m_device.y || right + ix > m_device.x + m_target.width()
        || bottom + iy > m_device.y + m_target.height() || !clipCutsNothing())
        return false;
    placed.x0 -= left;
    placed.y0 -= top;
    // A mask has a sigma of 0 where a blurred layer's inputs have theirs.
    constexpr double kUnblurred = 0;
    std::vector<double> inputs = withInputs(shape.inputs,
        {double(paint.style), paint.strokeWidth, double(paint.strokeCap), double(paint.strokeJoin),
            paint.strokeMiterLimit, kUnblurred, placed.xx, placed.yx, placed.xy, placed.yy, placed.x0, placed.y0,
            right - left, bottom - top});
    ShapeRasterCache& cache = ShapeRasterCache::forThisThread();
    SurfaceRef coverage = cache.find(inputs);
    if (!coverage) {
        coverage = imageSurface(static_cast<int>(right - left), static_cast<int>(bottom - top), CAIRO_FORMAT_A8);
        {
            const CairoContext cr(cairo_create(coverage.get()));
            cairo_set_matrix(cr.get(), &placed);
            cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
            shape.emit(cr.get());
            strokeOrFill(cr.get(), paint);
        }
        cairo_surface_flush(coverage.get());
        cache.keep(std::move(inputs), coverage);
    }
    if (paint.color.alpha() == 255) {
        blendOpaque(coverage.get(), m_target.m_surface, static_cast<int>(ix + left) - m_device.x,
            static_cast<int>(iy + top) - m_device.y, paint.color.value);
        return true;
    }
    blendThrough(coverage.get(), m_target.m_surface, static_cast<int>(ix + left) - m_device.x,
        static_cast<int>(iy + top) - m_device.y, pixelOf(paint.color));
    return true;
}

// Cairo rasterises a shape that lies inside the device and that no clip cuts alike on its own 8-bit surface placed
// where it lies (a whole-pixel offset changes nothing): compositing the colour through that coverage gives what
// filling or stroking the shape gives, and what it covered is kept to be composited again.
void Canvas::drawKeepingCoverage(
    Paint const& paint, std::function<void(cairo_t*)> const& emit, std::function<void(cairo_t*)> const& drawStraight)
{
    InkCover ink(Rect::fromLTWH(0, 0, m_device.width, m_device.height));
    const std::optional<Rect> extents = recordPathInk(m_cr.get(), paint, emit, ink);
    if (m_ink)
        m_ink->merge(ink);
    if (!extents)
        return; // no point: nothing is drawn
    // A pixel to spare on each side for anti-aliasing. A shape that the device's edge cuts is rasterised on a surface
    // of the whole device: Cairo cuts it otherwise where a surface's edge lies elsewhere, even beside what it cuts.
    double left = std::floor(extents->left) - 1, top = std::floor(extents->top) - 1;
    double right = std::ceil(extents->right) + 1, bottom = std::ceil(extents->bottom) + 1;
    if (!(left >= 0 && top >= 0 && right <= m_device.width && bottom <= m_device.height)) {
        left = top = 0;
        right = m_device.width;
        bottom = m_device.height;
    }
    int const width = static_cast<int>(right - left), height = static_cast<int>(bottom - top);
    int const stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
    CoverageScratch& scratch = CoverageScratch::forThisThread();
    uint8_t* pixels = nullptr;
    if (!clipCutsNothing() || !(pixels = scratch.zeroed(static_cast<size_t>(stride) * static_cast<size_t>(height)))) {
        m_coverage->markIncomplete();
        drawStraight(m_cr.get());
        return;
    }
    m_usedCoverageScratch = true;
    cairo_matrix_t m;
    cairo_get_matrix(m_cr.get(), &m);
    PixelRect const box = PixelRect::fromLTRB(
        static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom));
    const size_t shapes = m_coverage->shapeCount();
    keepCoverage(*m_coverage, paint, m, emit, ink, box, pixels, stride);
    drawRecordedShapes(*m_coverage, shapes, m_coverage->shapeCount(), {Rect::fromLTRB(left, top, right, bottom)});
}

void Canvas::drawRecordedShapes(CoverageRecord const& record, size_t from, size_t to, std::vector<Rect> const& pixels)
{
    // The boxes within the target; their union.
    thread_local std::vector<PixelRect> withinKept;
    std::vector<PixelRect>& within = withinKept;
    within.clear();
    PixelRect const target = PixelRect::fromXYWH(m_device.x, m_device.y, m_target.width(), m_target.height());
    std::optional<PixelRect> covered;
    for (Rect const& r : pixels) {
        PixelRect const b = target.intersection(
            PixelRect::fromLTRB(static_cast<int>(std::floor(r.left)), static_cast<int>(std::floor(r.top)),
                static_cast<int>(std::ceil(r.right)), static_cast<int>(std::ceil(r.bottom))));
        if (b.empty())
            continue;
        within.push_back(b);
        covered = covered ? covered->expandToInclude(b) : b;
    }
    if (!covered)
        return;
    PixelRect const all = *covered;
    size_t first = from;
    while (first < to && !record.box(first).intersects(all))
        ++first;
    if (first == to)
        return; // the target is left as it is, a deferred clear too
    m_target.prepareForDrawing();
    cairo_surface_flush(m_target.m_surface);
    blendRecordedShapes(record, first, to, m_target.m_surface, m_device.x, m_device.y, within, all);
    cairo_surface_mark_dirty_rectangle(
        m_target.m_surface, all.left() - m_device.x, all.top() - m_device.y, all.width(), all.height());
}

void Canvas::drawRecorded(CoverageRecord const& record, std::vector<Rect> const& devicePixels)
{
    drawRecordedShapes(record, 0, record.shapeCount(), devicePixels);
}

void Canvas::drawPath(Path const& path, Paint const& paint, RegionFill fill)
{
    auto const whole = [&](cairo_t* cr) { appendPathToCairo(cr, path); };
    if (m_reusesCoverage && !blurs(paint) && !path.isEmpty()
        && (paint.style == PaintingStyle::fill || paint.strokeWidth > 0)) {
        // The path about the origin, found by its verbs and points.
        AnchoredShape anchored {{}, {}, whole, path.bounds()};
        anchored.inputs.reserve(1 + path.verbs().size() + 2 * path.points().size());
        anchored.inputs.push_back(double(ShapeTag::path));
        for (PathVerb verb : path.verbs())
            anchored.inputs.push_back(double(verb));
        for (Offset p : path.points())
            anchored.inputs.insert(anchored.inputs.end(), {p.dx, p.dy});
        if (paint.style == PaintingStyle::stroke)
            anchored.reach = anchored.reach->inflate(paint.strokeWidth / 2 * strokeReachFactor(paint));
        drawShape(paint, whole, nullptr, &anchored);
        return;
    }
    drawLongPath(paint, fill, path.verbs().size(), whole,
        [&](cairo_t* cr, Rect const& box) { appendCulledPathToCairo(cr, path, box); });
}

void Canvas::drawPath(Path const& out, Path const& back, Paint const& paint, RegionFill fill)
{
    auto const& verbs = back.verbs();
    bool const backIsOneRun = !verbs.empty() && verbs[0] == PathVerb::move && back.contourVerbs() == 1;
    if (!backIsOneRun || (m_reusesCoverage && !blurs(paint)) || out.isEmpty()) {
        // Kept coverage is found by one path's verbs and points. A `back` of another form is left out.
        Path joined = out;
        auto const& pts = back.points();
        size_t end = backIsOneRun ? pts.size() : 0;
        for (size_t vi = backIsOneRun ? verbs.size() : 0; vi-- > 1;) {
            const size_t first = end - Path::pointsOf(verbs[vi]);
            const Offset start = pts[first - 1];
            if (verbs[vi] == PathVerb::line)
                joined.lineTo(start.dx, start.dy);
            else if (verbs[vi] == PathVerb::quad)
                joined.quadraticBezierTo(pts[first].dx, pts[first].dy, start.dx, start.dy);
            else
                joined.cubicTo(pts[first + 1].dx, pts[first + 1].dy, pts[first].dx, pts[first].dy, start.dx, start.dy);
            end = first;
        }
        drawPath(joined, paint, fill);
        return;
    }
    // Nothing lies beyond a box without edges.
    auto const whole = [&](cairo_t* cr) {
        appendCulledPathToCairo(cr, out, back, Rect::fromLTRB(-INFINITY, -INFINITY, INFINITY, INFINITY));
    };
    drawLongPath(paint, fill, out.verbs().size() + verbs.size() - 1, whole,
        [&](cairo_t* cr, Rect const& box) { appendCulledPathToCairo(cr, out, back, box); });
}

void Canvas::drawLongPath(Paint const& paint, RegionFill fill, size_t verbs, std::function<void(cairo_t*)> const& whole,
    std::function<void(cairo_t*, Rect const&)> const& culledTo)
{
    std::optional<Rect> box;
    if (paint.style == PaintingStyle::fill && verbs >= kCulledFrom)
        box = drawnBox(fill);
    if (!box) {
        drawShape(paint, whole);
        return;
    }
    bool const cut = std::isfinite(box->left) && std::isfinite(box->right);
    std::function<void(cairo_t*)> const culled = [&](cairo_t* cr) {
        if (cut) {
            // Cut beside the pixels that matter, where the culled path's winding is not kept: Cairo then fills no
            // more than them, and sweeps no edge that lies wholly to their right.
            cairo_matrix_t m;
            cairo_get_matrix(cr, &m);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, std::floor(box->left) - 1, std::floor(box->top) - 1,
                std::ceil(box->right) - std::floor(box->left) + 2, std::ceil(box->bottom) - std::floor(box->top) + 2);
            cairo_clip(cr);
            cairo_set_matrix(cr, &m);
        }
        culledTo(cr, *box);
    };
    if (cut)
        cairo_save(m_cr.get());
    drawShape(paint, whole, &culled);
    if (cut)
        cairo_restore(m_cr.get());
}

std::optional<Rect> Canvas::drawnBox(RegionFill fill) const
{
    double x0, y0, x1, y1;
    cairo_clip_extents(m_cr.get(), &x0, &y0, &x1, &y1);
    Rect box = deviceBox(m_cr.get(), Rect::fromLTRB(x0, y0, x1, y1));
    box = Rect::fromLTRB(-INFINITY, std::max(box.top, double(m_device.y)), INFINITY,
        std::min(box.bottom, double(m_device.y + m_target.height())));
    if (m_interest) {
        // Beside the pixels that matter, a fill comes out alike only within a sub-row.
        bool const columns = fill == RegionFill::withinSubRow;
        box = Rect::fromLTRB(columns ? m_interest->left : box.left, std::max(box.top, m_interest->top),
            columns ? m_interest->right : box.right, std::min(box.bottom, m_interest->bottom));
    }
    if (!(box.top < box.bottom) || !(box.left < box.right))
        return std::nullopt;
    return box;
}

void Canvas::drawLine(Offset p1, Offset p2, Paint const& paint)
{
    Paint stroked = paint;
    stroked.style = PaintingStyle::stroke;
    // The emitters refer to the ends, which outlive them: small enough for std::function to hold without allocating.
    auto lineFrom = [](Offset const& from, Offset const& to) {
        return [&from, &to](cairo_t* cr) {
            cairo_move_to(cr, from.dx, from.dy);
            cairo_line_to(cr, to.dx, to.dy);
        };
    };
    if (!blurs(stroked) && !m_reusesCoverage) {
        drawShape(stroked, lineFrom(p1, p2));
        return;
    }
    const Offset origin {}, d = p2 - p1;
    std::optional<Rect> reach;
    if (stroked.strokeWidth > 0)
        reach = Rect::fromPoints(Offset {}, d)
                    .inflate(stroked.strokeWidth / 2 * (stroked.strokeCap == StrokeCap::square ? M_SQRT2 : 1.0));
    const AnchoredShape anchored {p1, {double(ShapeTag::line), d.dx, d.dy}, lineFrom(origin, d), reach};
    drawShape(stroked, lineFrom(p1, p2), nullptr, &anchored);
}

void Canvas::drawCircle(Offset c, double radius, Paint const& paint)
{
    // The emitters refer to the centre and the radius, which outlive them (see drawLine).
    auto circleAt = [&radius](Offset const& centre) {
        return [&centre, &radius](cairo_t* cr) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, centre.dx, centre.dy, std::abs(radius), 0, 2 * M_PI);
            cairo_close_path(cr);
        };
    };
    if (!blurs(paint) && !m_reusesCoverage) {
        drawShape(paint, circleAt(c));
        return;
    }
    // The circle closes where its tangent runs on: no join reaches past half the stroke's width.
    std::optional<Rect> reach;
    if (paint.style == PaintingStyle::fill)
        reach = Rect::fromCircle(Offset {}, std::abs(radius));
    else if (paint.strokeWidth > 0)
        reach = Rect::fromCircle(Offset {}, std::abs(radius) + paint.strokeWidth / 2);
    const Offset origin {};
    const AnchoredShape anchored {c, {double(ShapeTag::circle), radius}, circleAt(origin), reach};
    drawShape(paint, circleAt(c), nullptr, &anchored);
}

void Canvas::drawRect(Rect const& r, Paint const& paint)
{
    // A fill that lies wholly beside the pixels that are drawn (or that matter) changes none of them; a window's
    // boxes far from a small repainted region cost nothing then. Its ink is still recorded, by drawing it.
    if (paint.style == PaintingStyle::fill && !blurs(paint) && !m_ink) {
        const Rect drawn
            = m_interest.value_or(Rect::fromLTWH(m_device.x, m_device.y, m_target.width(), m_target.height()));
        // Anti-aliased edges reach into the pixel beside them.
        const Rect box = deviceBox(m_cr.get(), r).inflate(1);
        if (box.right <= drawn.left || box.left >= drawn.right || box.bottom <= drawn.top || box.top >= drawn.bottom) {
            // As a drawing does, so that what is drawn next takes the same way through Cairo.
            m_target.prepareForDrawing();
            return;
        }
    }
    drawShape(paint, [&](cairo_t* cr) { cairo_rectangle(cr, r.left, r.top, r.width(), r.height()); });
}

void Canvas::drawRRect(RRect const& rr, Paint const& paint)
{
    Path path;
    path.addRRect(rr);
    drawPath(path, paint);
}

void Canvas::recordInk(Rect const& r, double margin)
{
    if (!m_ink || r.isEmpty())
        return;
    const Rect device = deviceBox(m_cr.get(), r).inflate(margin);
    recordDeviceInk(device.left, device.top, device.right, device.bottom);
}

void Canvas::recordDeviceInk(double x0, double y0, double x1, double y1)
{
    // Anti-aliasing touches only the pixels the geometry covers in part; one more pixel absorbs rounding.
    if (m_ink)
        m_ink->addBox(Rect::fromLTRB(std::floor(x0) - 1, std::floor(y0) - 1, std::ceil(x1) + 1, std::ceil(y1) + 1));
}

void Canvas::drawImageRect(Image const& image, Rect const& source, Rect const& destination, Paint const& paint)
{
    if (source.width() <= 0 || source.height() <= 0 || destination.width() <= 0 || destination.height() <= 0)
        return;
    // A source reaching past the image is cut to it, and the destination shrinks with it in proportion.
    Rect src = Rect::fromLTRB(std::max(source.left, 0.0), std::max(source.top, 0.0),
        std::min(source.right, static_cast<double>(image.width())),
        std::min(source.bottom, static_cast<double>(image.height())));
    if (src.isEmpty())
        return;
    if (m_coverage)
        m_coverage->markIncomplete();
    m_target.prepareForDrawing();
    double sx = destination.width() / source.width(), sy = destination.height() / source.height();
    Rect dst = Rect::fromLTRB(destination.left + (src.left - source.left) * sx,
        destination.top + (src.top - source.top) * sy, destination.left + (src.right - source.left) * sx,
        destination.top + (src.bottom - source.top) * sy);
    const CairoPattern pattern(cairo_pattern_create_for_surface(image.cairoSurface()));
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, src.left, src.top);
    cairo_matrix_scale(&m, src.width() / dst.width(), src.height() / dst.height());
    cairo_matrix_translate(&m, -dst.left, -dst.top);
    cairo_pattern_set_matrix(pattern.get(), &m);
    cairo_pattern_set_filter(pattern.get(), CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    recordInk(dst);
    cairo_save(m_cr.get());
    cairo_new_path(m_cr.get());
    cairo_rectangle(m_cr.get(), dst.left, dst.top, dst.width(), dst.height());
    cairo_clip(m_cr.get());
    cairo_set_source(m_cr.get(), pattern.get());
    cairo_paint_with_alpha(m_cr.get(), paint.color.opacity());
    cairo_restore(m_cr.get());
}

} // namespace inkvane
