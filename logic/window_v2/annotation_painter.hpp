#pragma once

#include "engine/painting/custom_painter.hpp"
#include "engine/painting/geometry.hpp"
#include "logic/models/stroke.hpp"
#include "logic/models/stroke_store.hpp"
#include "logic/models/tool_options.hpp"
#include "logic/window_v2/active_stroke_outline.hpp"
#include "logic/window_v2/annotation_raster_cache.hpp"
#include "logic/window_v2/stroke_painter.hpp"
#include "stroke_outline/src/stroke_options.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace inkvane {

class WindowV2State;

// Paints what an overlay window shows of the annotations: the screenshot overlays while a screenshot is active (in
// window coordinates), then every stored stroke in order and the stroke being drawn, shifted by the window's origin
// on the desktop. Holds nothing between paints but what `rasterCache` keeps.
class WindowV2AnnotationPainter final : public CustomPainter {
public:
    struct Fields {
        // A new list on every rebuild of the window.
        std::shared_ptr<const PaintedStrokes> strokes;
        std::shared_ptr<const Stroke> activeStroke;
        StrokeOptions strokeOptions;
        // Fill the arrow and shape fields that a stroke leaves unset.
        ToolOptions toolOptions;
        int64_t version = 0;
        // The hovered window's version while a screenshot is active: the spotlight follows it, and the stroke list is
        // kept between rebuilds that change nothing else.
        int64_t hoverVersion = 0;
        Offset windowOrigin;
        // Set while a screenshot is active.
        WindowV2State const* screenshotState = nullptr;
        // Pixels per point of the captured desktop image.
        double displayScale = 1.0;
        // The stored text box that the text tool hovers: the only one outlined.
        std::optional<StrokeId> textEditMarker;
        // Owned by the window and shared by every painter it builds (see CustomPainter); without one, every paint
        // draws every stroke.
        AnnotationRasterCache* rasterCache = nullptr;
    };

    explicit WindowV2AnnotationPainter(Fields fields);

    Fields const& fields() const { return m_fields; }

    void paint(Canvas& canvas, Size size) const override;
    // True when the version or the hover version differs or the stroke list or the active stroke is another object.
    bool shouldRepaint(CustomPainter const& oldPainter) const override;
    // Where stored strokes came or went, and where the stroke being drawn changed since the last paint (with a
    // raster cache, which remembers it); none when more changed than strokes.
    std::optional<Rect> repaintRegion(CustomPainter const& oldPainter, Size size) const override;

private:
    StrokePainter strokePainter() const;
    // The stored strokes as this painter draws them with `painter` (made by strokePainter, outliving them).
    StoredStrokes storedStrokes(StrokePainter const& painter) const;
    void paintScreenshotOverlays(Canvas& canvas, Size size) const;

    Fields m_fields;
};

} // namespace inkvane
