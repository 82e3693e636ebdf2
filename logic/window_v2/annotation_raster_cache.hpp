#pragma once

#include "engine/painting/canvas.hpp"
#include "engine/painting/coverage_record.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/painting/ink_cover.hpp"
#include "logic/models/stroke.hpp"
#include "logic/models/stroke_store.hpp"
#include "logic/window_v2/active_stroke_outline.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace inkvane {

class StrokePainter;
class Surface;

// The stored strokes as the painter gets them: ids with their strokes, in painting order.
using PaintedStrokes = std::vector<StrokeMap::Entry>;

// The stored strokes as one painter draws them: the list (none is an empty one), the text box the text tool hovers
// (the only one outlined), the window's origin on the desktop, and how each stroke is drawn.
struct StoredStrokes {
    std::shared_ptr<const PaintedStrokes> list;
    std::optional<StrokeId> textEditMarker;
    Offset windowOrigin;
    StrokePainter const& painter;

    bool hovered(StrokeMap::Entry const& entry) const { return textEditMarker && *textEditMarker == entry.id; }
};

// What an overlay window's annotation painter keeps between paints: a raster of the stored strokes, and the outline
// of the stroke being drawn (see ActiveStrokeOutline).
//
// Stored strokes never change, so the raster stays valid while the same stroke objects are painted in the same order
// with the same window origin, device transform and everything else that shapes them. Strokes appended since are
// drawn onto it, and what each did to the pixels is kept as its coverage; where strokes left the list, came back or
// changed their hover outline, the strokes that reach there are composited again from their coverage (text is drawn
// again), so an erase or an undo costs what lies under the stroke, not what is stored; anything else redraws it
// whole. Every way gives the pixels of drawing all strokes at once, byte for byte. It is used only where the window
// is transparent under the annotations (no screenshot overlay), so compositing it gives the pixels that drawing the
// strokes directly gives.
class AnnotationRasterCache {
public:
    AnnotationRasterCache();
    ~AnnotationRasterCache();
    AnnotationRasterCache(AnnotationRasterCache const&) = delete;
    AnnotationRasterCache& operator=(AnnotationRasterCache const&) = delete;

    // Releases the raster.
    void clear();
    // How often the raster was redrawn from scratch or where strokes left, came back or changed, and how many
    // strokes were drawn onto it in all.
    int rebuildCount() const { return m_rebuilds; }
    int regionRedrawCount() const { return m_regionRedraws; }
    int64_t strokesDrawn() const { return m_strokesDrawn; }

    // Brings the raster up to the stored strokes as the canvas (its device size and transform) and `stored` draw them,
    // and composites it onto the canvas.
    void paint(Canvas& canvas, StoredStrokes const& stored);
    // Where the picture of the stored strokes differs between two painters' lists and hovered text boxes, in desktop
    // points, by the ink that drawing the strokes that went, came or changed their outline records: empty where it
    // does not differ; none where that cannot be told (nothing drawn yet, or the strokes in both changed their order).
    std::optional<Rect> storedChange(StoredStrokes const& before, StoredStrokes const& now) const;

    ActiveStrokeOutline& activeStroke() { return m_activeStroke; }

private:
    struct Key;
    // How the list differs from the cached strokes: the ink of every listed stroke, and the ink of those that left,
    // came back or changed their hover outline.
    struct Changes {
        std::vector<StrokePtr> strokes;
        std::vector<InkCover> ink;
        std::vector<CoverageRecord> coverage;
        InkCover damage;
    };
    // Strokes that lately left the list, with their ink and coverage, for an undo or a redo that brings them back.
    struct LeftStroke {
        StrokePtr stroke;
        InkCover ink;
        CoverageRecord coverage;
    };

    Rect raster() const;
    void rebuild(Key const& key, StoredStrokes const& stored);
    void keepLeft(StrokePtr stroke, InkCover ink, CoverageRecord coverage);
    // Takes out what was kept of a stroke that left; false when nothing was.
    bool takeLeft(Stroke const* stroke, InkCover& ink, CoverageRecord& coverage);
    // The ink kept of a stroke that left; null when nothing was kept.
    InkCover const* leftInk(Stroke const* stroke) const;
    // Draws a stroke, keeping in `coverage` (where given) what it did, and returns the pixels of the raster it may
    // have changed.
    InkCover drawRecordingInk(Canvas& canvas, StoredStrokes const& stored, Stroke const& stroke, bool hoveredText,
        CoverageRecord* coverage) const;
    // The pixels of the raster that drawing the stroke would change, without drawing it there; with `coverage`, also
    // what drawing it would do.
    InkCover measureInk(
        StoredStrokes const& stored, Stroke const& stroke, bool hoveredText, CoverageRecord* coverage = nullptr) const;
    // A rectangle of the raster's device pixels in desktop points.
    Rect desktopRect(Rect const& device, Offset windowOrigin) const;
    void drawOntoLayer(StoredStrokes const& stored, size_t from);
    // Moves what the cache holds of kept strokes out of it; none when the kept strokes changed their order.
    std::optional<Changes> changes(StoredStrokes const& stored);
    // Changes for a list of `strokes` in the room of the lists the last change replaced.
    Changes spareChanges(size_t strokes);
    // Moves the cached stroke at `at`, listed as `entry`, into the changes: its ink and coverage as they are, or
    // measured afresh where its text box gained or lost its outline.
    void moveKept(
        Changes& out, size_t at, StoredStrokes const& stored, StrokeMap::Entry const& entry, bool hoverChanged);
    // Redraws the raster where strokes went, came back or changed; false when it must be rebuilt instead.
    bool redrawChangedRegions(StoredStrokes const& stored);
    void redrawFromCoverage(
        Changes const& changed, std::vector<Rect> const& damage, std::vector<size_t> const& beneath);
    void redrawOnScratch(StoredStrokes const& stored, Changes const& changed, std::vector<Rect> const& damage,
        std::vector<size_t> const& beneath);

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
    // Only strokes whose coverage is complete are kept: the others are drawn again anyway.
    std::vector<LeftStroke> m_left;
    // The hovered text box when the raster was drawn.
    std::optional<StrokeId> m_textEditMarker;
    ActiveStrokeOutline m_activeStroke;
    int m_rebuilds = 0;
    int m_regionRedraws = 0;
    int64_t m_strokesDrawn = 0;
};

} // namespace inkvane
