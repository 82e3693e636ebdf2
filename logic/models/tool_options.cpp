#include "logic/models/tool_options.hpp"

namespace inkvane {

StrokeToolOptions StrokeToolOptions::copyWith(Changes const& c) const
{
    return {c.pattern.value_or(pattern), c.strokeWidth.value_or(strokeWidth), c.color.value_or(color),
        c.twoSidedArrow.value_or(twoSidedArrow)};
}

ShapeToolOptions ShapeToolOptions::copyWith(Changes const& c) const
{
    return {c.shape.value_or(shape), c.fillStyle.value_or(fillStyle), c.borderPattern.value_or(borderPattern),
        c.borderWidth.value_or(borderWidth), c.color.value_or(color)};
}

TextToolOptions TextToolOptions::copyWith(Changes const& c) const
{
    return {c.fontSize.value_or(fontSize), c.textColor.value_or(textColor), c.backgroundColor.value_or(backgroundColor),
        c.isBold.value_or(isBold)};
}

HighlightToolOptions HighlightToolOptions::copyWith(Changes const& c) const
{
    return {c.strokeWidth.value_or(strokeWidth), c.color.value_or(color)};
}

ToolOptions ToolOptions::copyWith(Changes const& c) const
{
    return {c.draw.value_or(draw), c.line.value_or(line), c.shapes.value_or(shapes), c.arrows.value_or(arrows),
        c.text.value_or(text), c.highlight.value_or(highlight)};
}

} // namespace inkvane
