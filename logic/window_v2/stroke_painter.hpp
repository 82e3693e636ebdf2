#pragma once

#include "engine/painting/canvas.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/painting/path.hpp"
#include "logic/models/stroke.hpp"
#include "logic/models/tool_options.hpp"
#include "logic/window_v2/active_stroke_outline.hpp"
#include "stroke_outline/src/get_stroke.hpp"
#include "stroke_outline/src/stroke_options.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace inkvane {

// Draws one annotation stroke as its tool draws it: the smoothed outline of a pen or highlighter stroke (filled, or
// dashed), a line, an arrow with open heads, a shape, a text box. The tool options fill the arrow and shape fields
// that a stroke leaves unset.
class StrokePainter {
public:
    static constexpr double kDashLength = 5.0;
    static constexpr double kGapLength = 5.0;
    static constexpr double kMinArrowhead = 15.0;
    static constexpr double kMaxArrowhead = 50.0;

    // Both are referred to, and must outlive the painter.
    StrokePainter(StrokeOptions const& strokeOptions, ToolOptions const& toolOptions);

    StrokeOptions const& strokeOptions() const { return m_strokeOptions; }
    ToolOptions const& toolOptions() const { return m_toolOptions; }

    // Draws a stored stroke; `hovered` outlines a text box.
    void draw(Canvas& canvas, Stroke const& stroke, bool hovered) const;
    // Draws the stroke being drawn. Its older pixels are kept as earlier paints left them, so its fills come out
    // within a sub-row of a whole paint (Canvas::RegionFill::withinSubRow); with `outline`, which keeps its outline
    // across paints, a pen move costs what lies at the stroke's end, not its length.
    void drawActive(Canvas& canvas, std::shared_ptr<const Stroke> const& stroke, ActiveStrokeOutline* outline) const;

    // The arrowhead size of a stroke width: 4 × width within 15 to 50.
    static double arrowheadSize(double width);
    // The star of ten corners around `center`, the first tip straight up, inner radius 0.4 × radius.
    static Path createStarPath(Offset center, double radius);

private:
    // The stroke being drawn, and what keeps its outline (may be null).
    struct Active {
        std::shared_ptr<const Stroke> const& stroke;
        ActiveStrokeOutline* outline;
    };
    static Canvas::RegionFill regionFill(Active const* active);
    void drawStroke(Canvas& canvas, Stroke const& stroke, bool hovered, Active const* active) const;
    // The smoothed outline of a pen or highlighter stroke; none when the outline is empty. The smoothing stops short
    // of the last outline point; the highlighter's outline adds a segment to it.
    std::optional<Path> outlinePath(Stroke const& stroke, OutlineEnd end, Active const* active) const;
    // Fills the smoothed outline of the stroke being drawn from the paths its outline keeps; false, drawing nothing,
    // where they cannot serve.
    bool fillActiveOutline(Canvas& canvas, Stroke const& stroke, OutlineEnd end, Active const* active) const;
    // The outline points of a pen or highlighter stroke: the stroke being drawn's are those its outline keeps,
    // computed once per paint; others are computed into `whole`.
    OutlineParts outlinePoints(Stroke const& stroke, std::vector<PointVector>& whole, Active const* active) const;
    void drawFreehand(Canvas& canvas, Stroke const& stroke, Active const* active) const;
    void drawHighlight(Canvas& canvas, Stroke const& stroke, Active const* active) const;
    void drawLine(Canvas& canvas, Stroke const& stroke) const;
    void drawArrows(Canvas& canvas, Stroke const& stroke) const;
    void drawShape(Canvas& canvas, Stroke const& stroke) const;
    void drawText(Canvas& canvas, Stroke const& stroke, bool hovered) const;

    StrokeOptions const& m_strokeOptions;
    ToolOptions const& m_toolOptions;
};

} // namespace inkvane
