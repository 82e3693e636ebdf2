#pragma once

#include "engine/painting/canvas.hpp"
#include "engine/painting/coverage_record.hpp"
#include "engine/painting/custom_painter.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/painting/ink_cover.hpp"
#include "engine/painting/path.hpp"
#include "logic/models/stroke.hpp"
#include "logic/models/stroke_store.hpp"
#include "logic/models/tool_options.hpp"
#include "logic/window_v2/active_stroke_outline.hpp"
#include "logic/window_v2/stroke_painter.hpp"
#include "stroke_outline/src/get_stroke.hpp"
#include "stroke_outline/src/stroke_options.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace inkvane {

class Surface;
struct Transform;
class WindowV2State;

// The stored strokes as the painter gets them: ids with their strokes, in painting order.
using PaintedStrokes = std::vector<StrokeMap::Entry>;

// A raster of an overlay window's stored strokes, kept by the window between paints. Stored strokes never change,
// so the raster stays valid while the same stroke objects are painted in the same order with the same window
// origin, device transform and everything else that shapes them. Strokes appended since are drawn onto it, and what
// each did to the pixels is kept as its coverage; where strokes left the list, came back or changed their hover
// outline, the strokes that reach there are composited again from their coverage (text is drawn again), so an erase
// or an undo costs what lies under the stroke, not what is stored; anything else redraws it whole.
// Every way gives the pixels of drawing all strokes at once, byte for byte. It is used only where the window is
// transparent under the annotations (no screenshot overlay), so compositing it gives the pixels that drawing the
// strokes directly gives.
class AnnotationRasterCache {
public:
    AnnotationRasterCache();
    ~AnnotationRasterCache();
    // Releases the raster.
    void clear();
    // How often the raster was redrawn from scratch or where strokes left, came back or changed, and how many
    // strokes were drawn onto it in all.
    int rebuildCount() const { return m_rebuilds; }
    int regionRedrawCount() const { return m_regionRedraws; }
    int64_t strokesDrawn() const { return m_strokesDrawn; }
    ActiveStrokeOutline& activeStroke() { return m_activeStroke; }

private:
    friend class WindowV2AnnotationPainter;
    struct Key;

    std::unique_ptr<Surface> m_layer;
    // Where the strokes under a change are drawn again, kept transparent between the changes of a run of erases,
    // undos and redos (a fresh one per change cost more in page faults than the drawing); dropped by other paints.
    std::unique_ptr<Surface> m_scratch;
    std::unique_ptr<Key> m_key;
    std::vector<StrokePtr> m_strokes;
    // The list the raster was last brought up to: the same list holds the same strokes, so a pen move compares none.
    std::weak_ptr<const PaintedStrokes> m_list;
    // The device pixels each cached stroke may have changed, as drawing it recorded them.
    std::vector<InkCover> m_ink;
    // What drawing each cached stroke did to the raster, to be done again where a change beneath or above it
    // uncovers its pixels; incomplete for a stroke that is drawn again instead (text).
    std::vector<CoverageRecord> m_coverage;
    // The lists the last change replaced, whose room the next one fills: an erase among thousands of strokes then
    // allocates nothing for them.
    std::vector<StrokePtr> m_spareStrokes;
    std::vector<InkCover> m_spareInk;
    std::vector<CoverageRecord> m_spareCoverage;
    // Strokes that lately left the list, with their ink and coverage, for an undo or a redo that brings them back.
    // Only strokes whose coverage is complete are kept: the others are drawn again anyway.
    struct LeftStroke {
        StrokePtr stroke;
        InkCover ink;
        CoverageRecord coverage;
    };
    std::vector<LeftStroke> m_left;
    void keepLeft(StrokePtr stroke, InkCover ink, CoverageRecord coverage);
    // Finds what was kept of a stroke that left: copies its ink, or without `coverage` to fill, takes both out.
    // False when nothing was kept.
    bool takeLeft(const Stroke* stroke, InkCover& ink, CoverageRecord* coverage);
    // The hovered text box when the raster was drawn.
    std::optional<StrokeId> m_textEditMarker;
    ActiveStrokeOutline m_activeStroke;
    int m_rebuilds = 0;
    int m_regionRedraws = 0;
    int64_t m_strokesDrawn = 0;
};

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
        const WindowV2State* screenshotState = nullptr;
        // Pixels per point of the captured desktop image.
        double displayScale = 1.0;
        // The stored text box that the text tool hovers: the only one outlined.
        std::optional<StrokeId> textEditMarker;
        AnnotationRasterCache* rasterCache = nullptr;
    };

    explicit WindowV2AnnotationPainter(Fields fields);

    const Fields& fields() const { return m_fields; }

    void paint(Canvas& canvas, Size size) const override;
    // True when the version or the hover version differs or the stroke list or the active stroke is another object.
    bool shouldRepaint(const CustomPainter& oldPainter) const override;
    // Where stored strokes came or went, and where the stroke being drawn changed since the last paint (with a
    // raster cache, which remembers it); none when more changed than strokes.
    std::optional<Rect> repaintRegion(const CustomPainter& oldPainter, Size size) const override;

private:
    void paintScreenshotOverlays(Canvas& canvas, Size size) const;
    void drawStrokes(Canvas& canvas, PaintedStrokes::const_iterator from, PaintedStrokes::const_iterator to) const;
    void drawStroke(Canvas& canvas, const Stroke& stroke, bool hovered) const;
    StrokePainter strokePainter() const;
    bool paintStoredFromCache(Canvas& canvas) const;
    bool hovered(const StrokeMap::Entry& entry) const;
    // Draws a stored stroke, keeping in `coverage` what it did, and returns the pixels of the raster it may have
    // changed.
    InkCover drawRecordingInk(
        Canvas& canvas, const StrokeMap::Entry& entry, const Rect& raster, CoverageRecord& coverage) const;
    // The pixels of the raster that drawing the stroke would change, without drawing it there; with `coverage`, also
    // what drawing it would do.
    InkCover measureInk(const AnnotationRasterCache& cache, const Stroke& stroke, bool hoveredText,
        CoverageRecord* coverage = nullptr) const;
    // A rectangle of the raster's device pixels in desktop points.
    Rect desktopRect(const AnnotationRasterCache& cache, const Rect& device) const;
    void drawOntoLayer(AnnotationRasterCache& cache, const PaintedStrokes& strokes, size_t from) const;
    // How the list differs from the cached strokes: the ink of every listed stroke, and the ink of those that left,
    // came back or changed their hover outline. None when the kept strokes changed their order.
    struct Changes {
        std::vector<StrokePtr> strokes;
        std::vector<InkCover> ink;
        std::vector<CoverageRecord> coverage;
        InkCover damage;
    };
    // Moves what the cache holds of kept strokes out of it.
    std::optional<Changes> changes(AnnotationRasterCache& cache, const PaintedStrokes& strokes) const;
    // Redraws the raster where strokes went, came back or changed; false when it must be rebuilt instead.
    bool redrawChangedRegions(AnnotationRasterCache& cache, const PaintedStrokes& strokes) const;
    void redrawFromCoverage(AnnotationRasterCache& cache, const Changes& changed, const std::vector<Rect>& damage,
        const std::vector<size_t>& beneath) const;
    void redrawOnScratch(AnnotationRasterCache& cache, const PaintedStrokes& strokes, const Changes& changed,
        const std::vector<Rect>& damage, const std::vector<size_t>& beneath) const;

    Fields m_fields;
};

}
