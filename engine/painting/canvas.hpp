#pragma once

#include "engine/painting/cairo_handles.hpp"
#include "engine/painting/coverage_record.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/painting/ink_cover.hpp"
#include "engine/painting/paint.hpp"
#include "engine/painting/path.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace inkvane {

class Image;
class Surface;

// The affine map from logical to device coordinates: x' = xx·x + xy·y + x0, y' = yx·x + yy·y + y0.
struct Transform {
    double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
    friend bool operator==(Transform const&, Transform const&) = default;
};

// The part of a device space that a surface holds, in device pixels.
struct DevicePart {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Draws onto a Surface in logical units: the device transform starts as the identity (scale it by the device pixel
// ratio for a window). Transforms and clips are undone by restore.
class Canvas {
public:
    explicit Canvas(Surface& target);
    // Draws onto a surface that holds only the pixels from (x, y) on of a device of width × height (a band of a
    // window): everything is placed as on a surface of the whole device, and drawn as far as the target reaches.
    Canvas(Surface& target, DevicePart device);
    ~Canvas();
    Canvas(Canvas const&) = delete;
    Canvas& operator=(Canvas const&) = delete;

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void clipRect(Rect const& rect);
    // Clips to the inside of the path (non-zero rule), anti-aliased.
    void clipPath(Path const& path);
    Transform transform() const;
    void setTransform(Transform const& transform);

    Surface& target() const { return m_target; }
    // The size of the device space drawn into: the target's, or the whole device of a part.
    int deviceWidth() const { return m_device.width; }
    int deviceHeight() const { return m_device.height; }
    // The device pixels that matter, when only some do: drawing may leave the rest of the target as it likes (it
    // composites layers there only, and fills paths drawn within a sub-row there as they fall). Cut to the target.
    void setRegionOfInterest(Rect devicePixels);

    // How closely a fill drawn under a region of interest must match the whole fill there: exactly, or within one
    // of Cairo's 15 sub-rows of coverage at its edges. A shape that changes while it is drawn differs that much
    // from a whole paint anyway where its older pixels are kept; for it, a small region of a long path costs what
    // lies in the region, not the rows across the path.
    enum class RegionFill { exact, withinSubRow };
    void drawPath(Path const& path, Paint const& paint, RegionFill fill = RegionFill::exact);
    // Draws as drawPath draws one path that runs along `out` and then back along `back`, from its end to its start:
    // `back` is a move to where that path ends followed by segments (else it is left out), and ends where `out` ends. A
    // shape that changes only where the two meet, as the outline of a stroke being drawn does at the pen, can so be
    // kept as two paths that change only at their ends.
    void drawPath(Path const& out, Path const& back, Paint const& paint, RegionFill fill = RegionFill::exact);
    // Always stroked, whatever the paint's style.
    void drawLine(Offset p1, Offset p2, Paint const& paint);
    void drawCircle(Offset center, double radius, Paint const& paint);
    void drawRect(Rect const& rect, Paint const& paint);
    void drawRRect(RRect const& rrect, Paint const& paint);
    // The source rectangle of the image (in image pixels) drawn into the destination rectangle, sampled nearest.
    // The part of the source outside the image is left out, with the matching part of the destination.
    void drawImageRect(Image const& image, Rect const& source, Rect const& destination, Paint const& paint);
    // Composites a surface of the target's size over the target pixel for pixel, ignoring the transform (the clip
    // still applies). Onto a cleared target without a clip this is a plain copy.
    void drawSurface(Surface const& layer);
    // Makes the pixels of the rectangle transparent (within the clip).
    void clearRect(Rect const& rect);

    // While set, lines, circles and paths drawn without a blur are drawn from their coverage, kept from the last
    // times the same shape was drawn at the same place within a device pixel: for painting that draws the same few
    // shapes again and again (a cursor at every pointer move). The pixels come out as drawn straight away.
    void setReusesCoverage(bool reuses) { m_reusesCoverage = reuses; }

    // While set, every drawing also marks in `cover` the device pixels it may change, whatever the clip: around
    // each flattened segment of a stroke as far as its width, caps and joins reach; along the edges of a fill and
    // its inside; the ink rectangle of text; a layer's box; with a pixel to spare for anti-aliasing. Null stops.
    void recordInkInto(InkCover* cover) { m_ink = cover; }
    // While set, every shape drawn without a blur is rasterised on its own and its colour composited through that
    // coverage, which gives the pixels drawing it straight gives; the coverage is kept in `record`, which can then
    // draw it again without rasterising. What cannot be kept so (text, layers, images, a shape that the device's edge
    // or a clip cuts) is drawn straight and marks the record incomplete. Null stops.
    void recordCoverageInto(CoverageRecord* record) { m_coverage = record; }
    // Draws a record's shapes again within the rectangles of device pixels, ignoring the transform and the clip. The
    // rectangles lie apart, sorted by their tops and then their lefts, and those of equal tops span the same rows (as
    // the runs of an InkCover do).
    void drawRecorded(CoverageRecord const& record, std::vector<Rect> const& devicePixels);
    // Adds a rectangle in user space, with `margin` more device pixels around it, to the recorded ink.
    void recordInk(Rect const& rect, double margin = 0);

    // For painting code that draws with Cairo directly (text): the context, and a layer helper that runs `draw`
    // either straight on the context or, for a blur sigma above 0, into a blurred layer covering `bounds`
    // (user space, before the blur spreads it).
    cairo_t* cairoContext() const;
    void drawLayer(double blurSigma, Rect const& bounds, std::function<void(cairo_t*)> const& draw);

private:
    bool clipCoversTarget() const;
    // True when the clip leaves every pixel of the target to be drawn.
    bool clipCutsNothing() const;
    // Draws the shape that `emit` makes; `emitDrawn`, when given, makes it for drawing straight onto the target
    // (a cheaper path that fills the target's pixels alike).
    // `anchored`, where given, is the same shape about an anchor with the numbers that alone decide it: a blurred
    // layer of it, or its coverage where it is known how far it reaches, is drawn from these, so that it is found
    // again by them without drawing it.
    struct AnchoredShape {
        Offset anchor;
        std::vector<double> inputs;
        std::function<void(cairo_t*)> emit;
        std::optional<Rect> reach; // bounds the shape about the anchor, stroked or filled with the paint
    };
    // Draws an unblurred shape as its coverage; false, drawing nothing, for a shape too large to keep.
    bool drawCoverage(Paint const& paint, AnchoredShape const& shape);
    void drawShape(Paint const& paint, std::function<void(cairo_t*)> const& emit,
        std::function<void(cairo_t*)> const* emitDrawn = nullptr, AnchoredShape const* anchored = nullptr);
    void drawLayer(
        double blurSigma, Rect const& bounds, std::function<void(cairo_t*)> const& draw, AnchoredShape const* shape);
    // The device pixels `box` as `draw` draws them under the transform, blurred by `deviceSigma`: drawn afresh, or
    // found again where kept.
    std::shared_ptr<cairo_surface_t> blurredLayer(
        PixelRect box, double deviceSigma, std::function<void(cairo_t*)> const& draw, AnchoredShape const* shape);
    // The device pixels that a fill must colour as the whole path does: the clip's rows within the target, and for
    // a fill within a sub-row only the region of interest, when there is one; none when there are none.
    std::optional<Rect> drawnBox(RegionFill fill) const;
    // Draws a path of `verbs` verbs, emitted whole by `whole`; a long fill is drawn by `culledTo`, culled to the box it
    // can change (the ink is recorded from the whole path, and a blurred fill is drawn whole into its layer).
    void drawLongPath(Paint const& paint, RegionFill fill, size_t verbs, std::function<void(cairo_t*)> const& whole,
        std::function<void(cairo_t*, Rect const&)> const& culledTo);
    void recordDeviceInk(double x0, double y0, double x1, double y1);
    void drawKeepingCoverage(Paint const& paint, std::function<void(cairo_t*)> const& emit,
        std::function<void(cairo_t*)> const& drawStraight);
    void drawRecordedShapes(CoverageRecord const& record, size_t from, size_t to, std::vector<Rect> const& pixels);

    Surface& m_target;
    DevicePart m_device;
    std::optional<Rect> m_interest;
    CairoContext m_cr;
    InkCover* m_ink = nullptr;
    CoverageRecord* m_coverage = nullptr;
    bool m_usedCoverageScratch = false;
    bool m_reusesCoverage = false;
    // What clipCutsNothing found, until the clip may have changed: each shape of a cursor asks.
    mutable std::optional<bool> m_clipCutsNothing;
};

// Emits a path into a Cairo context as the current path.
void appendPathToCairo(cairo_t* cr, Path const& path);
// Makes the colour the Cairo context's source.
void setSourceColor(cairo_t* cr, Color color);

} // namespace inkvane
