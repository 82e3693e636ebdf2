#include "logic/window_v2/annotation_painter.hpp"

#include "engine/painting/canvas.hpp"
#include "logic/window_v2/screenshot_overlays.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

namespace inkvane {

WindowV2AnnotationPainter::WindowV2AnnotationPainter(Fields fields)
    : m_fields(std::move(fields))
{
}

StrokePainter WindowV2AnnotationPainter::strokePainter() const
{
    return StrokePainter(m_fields.strokeOptions, m_fields.toolOptions);
}

StoredStrokes WindowV2AnnotationPainter::storedStrokes(StrokePainter const& painter) const
{
    return {m_fields.strokes, m_fields.textEditMarker, m_fields.windowOrigin, painter};
}

bool WindowV2AnnotationPainter::shouldRepaint(CustomPainter const& oldPainter) const
{
    auto const* old = dynamic_cast<WindowV2AnnotationPainter const*>(&oldPainter);
    if (!old)
        return true;
    return m_fields.version != old->m_fields.version || m_fields.hoverVersion != old->m_fields.hoverVersion
        || m_fields.strokes != old->m_fields.strokes || m_fields.activeStroke != old->m_fields.activeStroke;
}

std::optional<Rect> WindowV2AnnotationPainter::repaintRegion(CustomPainter const& oldPainter, Size) const
{
    auto const* old = dynamic_cast<WindowV2AnnotationPainter const*>(&oldPainter);
    if (!old)
        return std::nullopt;
    Fields const& f = m_fields;
    Fields const& o = old->m_fields;
    ShapeToolOptions const &shapes = f.toolOptions.shapes, &oldShapes = o.toolOptions.shapes;
    // What else shapes the strokes, or the screenshot overlays under them, changes all of the window.
    if (!f.rasterCache || f.rasterCache != o.rasterCache || f.screenshotState || o.screenshotState
        || f.windowOrigin != o.windowOrigin || !(f.strokeOptions == o.strokeOptions)
        || f.toolOptions.arrows.twoSidedArrow != o.toolOptions.arrows.twoSidedArrow || shapes.shape != oldShapes.shape
        || shapes.fillStyle != oldShapes.fillStyle || shapes.borderPattern != oldShapes.borderPattern)
        return std::nullopt;
    std::optional<Rect> region;
    auto add = [&](std::optional<Rect> const& r) {
        if (r && !r->isEmpty())
            region = region ? region->expandToInclude(*r) : *r;
    };
    const StrokePainter drawn = strokePainter(), drawnBefore = old->strokePainter();
    AnnotationRasterCache& cache = *f.rasterCache;
    const std::optional<Rect> stored = cache.storedChange(old->storedStrokes(drawnBefore), storedStrokes(drawn));
    if (!stored)
        return std::nullopt;
    add(stored);
    add(cache.activeStroke().change(f.activeStroke, f.strokeOptions));
    return region ? region->shift(-f.windowOrigin) : Rect::zero();
}

void WindowV2AnnotationPainter::paint(Canvas& canvas, Size size) const
{
    if (m_fields.screenshotState)
        paintScreenshotOverlays(canvas, size);

    const StrokePainter painter = strokePainter();
    // The list is held for the whole paint, so it cannot change under it.
    const StoredStrokes stored = storedStrokes(painter);
    AnnotationRasterCache* cache = m_fields.rasterCache;
    bool const cached = !m_fields.screenshotState && cache;
    if (cached)
        cache->paint(canvas, stored);
    canvas.save();
    canvas.translate(-m_fields.windowOrigin.dx, -m_fields.windowOrigin.dy);
    if (!cached && stored.list)
        for (auto const& entry : *stored.list)
            if (entry.stroke)
                painter.draw(canvas, *entry.stroke, stored.hovered(entry));
    if (m_fields.activeStroke)
        painter.drawActive(canvas, m_fields.activeStroke, cache ? &cache->activeStroke() : nullptr);
    canvas.restore();
    if (cache)
        cache->activeStroke().painted(m_fields.activeStroke, m_fields.strokeOptions);
}

void WindowV2AnnotationPainter::paintScreenshotOverlays(Canvas& canvas, Size size) const
{
    using namespace screenshot_overlays;
    WindowV2State const& state = *m_fields.screenshotState;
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

} // namespace inkvane
