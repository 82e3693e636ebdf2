#include "logic/models/tool_options.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(ToolOptions, DefaultsAreTheProgramsStartingChoices)
{
    ToolOptions const d = ToolOptions::defaults();
    for (auto const* r : {&d.draw, &d.line, &d.arrows}) {
        EXPECT_EQ(r->pattern, StrokePattern::solid);
        EXPECT_EQ(r->strokeWidth, 4.0);
        EXPECT_EQ(r->color, Color(0xFFF44336));
        EXPECT_FALSE(r->twoSidedArrow);
    }
    EXPECT_EQ(d.shapes.shape, ShapeKind::square);
    EXPECT_EQ(d.shapes.fillStyle, ShapeFillStyle::stroke);
    EXPECT_EQ(d.shapes.borderPattern, BorderPattern::solid);
    EXPECT_EQ(d.shapes.borderWidth, 4.0);
    EXPECT_EQ(d.text.fontSize, 16.0);
    EXPECT_EQ(d.text.textColor, Color(0xFFFFFFFF));
    EXPECT_EQ(d.text.backgroundColor, Color(0xCC000000));
    EXPECT_FALSE(d.text.isBold);
    EXPECT_EQ(d.highlight.strokeWidth, 20.0);
    EXPECT_EQ(d.highlight.color, Color(0x66FFFF00));
}

TEST(ToolOptions, CopyWithReplacesOnlyTheGivenFields)
{
    StrokeToolOptions const twoSided = StrokeToolOptions().copyWith({.twoSidedArrow = true});
    EXPECT_TRUE(twoSided.twoSidedArrow);
    EXPECT_FALSE(twoSided.copyWith({.twoSidedArrow = false}).twoSidedArrow);
    EXPECT_TRUE(twoSided.copyWith({.twoSidedArrow = std::nullopt}).twoSidedArrow);

    StrokeToolOptions const same = twoSided.copyWith();
    EXPECT_EQ(same.pattern, twoSided.pattern);
    EXPECT_EQ(same.strokeWidth, twoSided.strokeWidth);
    EXPECT_EQ(same.color, twoSided.color);

    ShapeToolOptions const shape = ShapeToolOptions().copyWith({.shape = ShapeKind::star, .borderWidth = 9});
    EXPECT_EQ(shape.shape, ShapeKind::star);
    EXPECT_EQ(shape.borderWidth, 9);
    EXPECT_EQ(shape.fillStyle, ShapeFillStyle::stroke);
    EXPECT_TRUE(TextToolOptions().copyWith({.isBold = true}).isBold);
    EXPECT_EQ(HighlightToolOptions().copyWith({.strokeWidth = 30}).color, Color(0x66FFFF00));

    // The usual change: copy the tool's record, then the whole set.
    ToolOptions const d = ToolOptions::defaults();
    ToolOptions const changed = d.copyWith({.line = d.line.copyWith({.strokeWidth = 12})});
    EXPECT_EQ(changed.line.strokeWidth, 12);
    EXPECT_EQ(changed.draw.strokeWidth, 4);
    EXPECT_EQ(changed.arrows.strokeWidth, 4);
}

TEST(ToolOptions, EnumerationsPrintTypeDotValue)
{
    EXPECT_EQ(toString(Tools::draw), "Tools.draw");
    EXPECT_EQ(toString(Tools::hightlight), "Tools.hightlight");
    EXPECT_EQ(toString(Tools::screenshot), "Tools.screenshot");
    for (Tools t : {Tools::cursor, Tools::draw, Tools::line, Tools::shapes, Tools::arrows, Tools::erase, Tools::move,
             Tools::text, Tools::hightlight, Tools::screenshot}) {
        EXPECT_EQ(textOf(t), "Tools." + std::string(name(t)));
        EXPECT_EQ(toString(std::optional(t)), toString(t));
    }
    EXPECT_EQ(textOf(std::nullopt), "null");
    EXPECT_EQ(toString(std::optional<Tools>()), "null");
    EXPECT_EQ(static_cast<int>(Tools::screenshot), 10);
    EXPECT_EQ(name(Tools::arrows), "arrows");
    EXPECT_EQ(toString(StrokePattern::dashed), "StrokePattern.dashed");
    EXPECT_EQ(toString(BorderPattern::solid), "BorderPattern.solid");
    EXPECT_EQ(toString(ShapeFillStyle::fill), "ShapeFillStyle.fill");
    EXPECT_EQ(toString(ShapeKind::diamond), "ShapeKind.diamond");
}

} // namespace
} // namespace inkvane
