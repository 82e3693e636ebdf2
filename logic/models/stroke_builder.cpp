#include "logic/models/stroke_builder.hpp"

#include <utility>

namespace inkvane {

namespace {

Stroke freehandStroke(Tools tool, ToolOptions const& options, Offset at, double pressure)
{
    bool const pen = tool == Tools::draw;
    Stroke stroke {.tool = tool,
        .color = pen ? options.draw.color : options.highlight.color,
        .width = pen ? options.draw.strokeWidth : options.highlight.strokeWidth,
        .points = {at, at + kDotOffset},
        .pressures = {pressure, pressure}};
    // The highlighter has no pattern of its own.
    if (pen)
        stroke.strokePattern = options.draw.pattern;
    return stroke;
}

Stroke straightStroke(Tools tool, ToolOptions const& options, Offset at)
{
    StrokeToolOptions const& o = tool == Tools::line ? options.line : options.arrows;
    Stroke stroke {.tool = tool,
        .color = o.color,
        .width = o.strokeWidth,
        .points = {at},
        .pressures = {kFixedPressure},
        .strokePattern = o.pattern};
    if (tool == Tools::arrows)
        stroke.twoSidedArrow = o.twoSidedArrow;
    return stroke;
}

Stroke shapeStroke(ShapeToolOptions const& o, Offset at)
{
    return {.tool = Tools::shapes,
        .color = o.color,
        .width = o.borderWidth,
        .startPosition = at,
        .endPosition = at,
        .shapeKind = o.shape,
        .fillStyle = o.fillStyle,
        .borderPattern = o.borderPattern};
}

} // namespace

std::optional<Stroke> strokeStartedBy(Tools tool, ToolOptions const& options, Offset at, double pressure)
{
    switch (tool) {
    case Tools::draw:
    case Tools::hightlight: return freehandStroke(tool, options, at, pressure);
    case Tools::line:
    case Tools::arrows: return straightStroke(tool, options, at);
    case Tools::shapes: return shapeStroke(options.shapes, at);
    case Tools::cursor:
    case Tools::erase:
    case Tools::move:
    case Tools::text:
    case Tools::screenshot: break;
    }
    return std::nullopt;
}

Stroke textBoxStroke(TextToolOptions const& options, Offset anchor, std::string text, Stroke const* replaced)
{
    return {.tool = Tools::text,
        .color = replaced ? replaced->color : options.textColor,
        .width = replaced ? replaced->width : 0.0,
        .points = {anchor},
        .pressures = replaced ? replaced->pressures : std::vector<double> {kFixedPressure},
        .text = std::move(text),
        .fontSize = options.fontSize,
        .isBold = options.isBold,
        .backgroundColor = options.backgroundColor};
}

} // namespace inkvane
