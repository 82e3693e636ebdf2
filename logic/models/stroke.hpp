#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/painting/color.hpp"
#include "engine/painting/geometry.hpp"
#include "logic/models/tools.hpp"
#include "stroke_outline/src/point_vector.hpp"

namespace inkvane {

// The one record for every kind of mark: freehand and highlighter strokes, lines, arrows, shapes and text boxes.
// The tool tells which fields matter. Coordinates are desktop points, y downwards.
//
// Built with designated initializers, tool, color, width and points first:
//     Stroke {.tool = Tools::shapes, .color = c, .width = 4, .startPosition = a, .endPosition = b}
struct Stroke {
    Tools tool = Tools::draw;
    Color color {};
    // Stroke width; a shape's border width; 0 for a text box.
    double width = 0;
    // Freehand: the samples; line and arrow: first is the start, last the end; shapes: empty; text: the box's
    // top-left corner.
    std::vector<Offset> points {};
    // Pen pressure per point, 0 to 1.
    std::vector<double> pressures {};
    std::optional<Offset> startPosition {};
    std::optional<Offset> endPosition {};
    std::optional<ShapeKind> shapeKind {};
    std::optional<ShapeFillStyle> fillStyle {};
    std::optional<BorderPattern> borderPattern {};
    std::optional<StrokePattern> strokePattern {};
    std::optional<bool> twoSidedArrow {};
    std::optional<std::string> text {};
    // Reads as 16 when unset.
    std::optional<double> fontSize {};
    // Reads as false when unset.
    std::optional<bool> isBold {};
    // The painter reads unset as 0xCC000000.
    std::optional<Color> backgroundColor {};

    static constexpr double kDefaultFontSize = 16.0;
    // The space between a text box's edge and its text, on each side.
    static constexpr double kTextPadding = 4.0;

    // The rectangle the mark covers, enlarged by its width on every side; measured anew on each call.
    Rect bounds() const;
    // The points with their pressures (0 where `pressures` is shorter): the outline algorithm's input.
    std::vector<PointVector> pointVectors() const;
    // One of them.
    PointVector pointVector(std::size_t i) const
    {
        return {points[i].dx, points[i].dy, i < pressures.size() ? pressures[i] : 0.0};
    }
};

// Stored strokes are shared, never changed: the store and its snapshots hold the same objects.
using StrokePtr = std::shared_ptr<Stroke const>;

} // namespace inkvane
