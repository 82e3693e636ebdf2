#pragma once

#include "engine/painting/geometry.hpp"
#include "engine/painting/path.hpp"
#include "logic/models/stroke.hpp"
#include "stroke_outline/src/get_stroke.hpp"
#include "stroke_outline/src/stroke_options.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace inkvane {

// Where the smoothed path through one outline differs from the path through the other (in the outlines'
// coordinates, with the reach of Cairo's edges beside it); none where they are the same. A point with a coordinate
// that is not a number is the same as one with the same coordinates.
std::optional<Rect> outlineChange(std::vector<PointVector> const& before, std::vector<PointVector> const& after);

// How far the smoothed path through a pen or highlighter outline runs: it stops short of the last outline point, or
// (the highlighter's) goes on to it.
enum class OutlineEnd { beforeLastPoint, atLastPoint };

// The smoothed outline of a filled stroke as two paths (see Canvas::drawPath): `out` along the outline's head, moving
// to its first point and curving towards each later one, and `back`, the rest from the outline's end back to where
// `out` ends. Each changes only at its end while the stroke is drawn: the head grows at its end, and the rest at the
// pen, so they are edited rather than made again.
struct SmoothedOutline {
    Path const& out;
    Path const& back;
};

// The stroke being drawn, outlined across paints so that a pen move costs what its new points change: its points are
// copied as they are added, the outliner redoes only the outline's end, the smoothed paths are edited where the
// outline changed, and the outline the last paint drew is kept to tell where the next one differs from it. Each
// method takes the stroke (none while nothing is drawn) and the options it is outlined with, and works out the
// stroke's outline once for each state of it: the repaint region and the paint of one frame share it.
class ActiveStrokeOutline {
public:
    ActiveStrokeOutline();
    ~ActiveStrokeOutline();
    ActiveStrokeOutline(ActiveStrokeOutline const&) = delete;
    ActiveStrokeOutline& operator=(ActiveStrokeOutline const&) = delete;

    // The outline points of a pen or highlighter stroke as the next paint draws it, valid until the stroke changes;
    // empty for other tools.
    OutlineParts points(std::shared_ptr<const Stroke> const& stroke, StrokeOptions const& options);
    // The smoothed outline of a filled stroke as the next paint draws it, brought up to its outline where that
    // changed; none where the outline has too few points to be kept so, or the stroke is not filled.
    std::optional<SmoothedOutline> filledPaths(
        std::shared_ptr<const Stroke> const& stroke, StrokeOptions const& options, OutlineEnd end);
    // The region between the stroke as the last paint drew it and as the next one draws it, in desktop points; none
    // where they are the same.
    std::optional<Rect> change(std::shared_ptr<const Stroke> const& stroke, StrokeOptions const& options);
    // Notes after a paint that it drew the stroke (or none) as it is now.
    void painted(std::shared_ptr<const Stroke> const& stroke, StrokeOptions const& options);
    // Lets go of the smoothed paths.
    void clearPaths();

private:
    struct ActiveStroke;
    struct OutlinePaths;
    // The stroke as the next paint draws it; null without one.
    ActiveStroke const* next(std::shared_ptr<const Stroke> const& stroke, StrokeOptions const& options);

    // The stroke as the last paint drew it, and as the next one will.
    std::unique_ptr<ActiveStroke> m_painted;
    std::unique_ptr<ActiveStroke> m_next;
    // The smoothed outline as the last paint filled it, edited where the outline changed.
    std::unique_ptr<OutlinePaths> m_outlinePaths;
    // The outline of the stroke being drawn, redone only where its new points change it, from the stroke's points
    // as it reads them: copied as they are added.
    StrokeOutliner m_outliner;
    std::vector<PointVector> m_input;
    std::weak_ptr<const Stroke> m_inputStroke;
};

} // namespace inkvane
