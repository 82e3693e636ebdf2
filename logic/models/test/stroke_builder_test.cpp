#include "logic/models/stroke_builder.hpp"

#include <tuple>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// Every field, so that a stroke built with one too many or one too few shows in the comparison.
auto fields(Stroke const& s)
{
    return std::tie(s.tool, s.color, s.width, s.points, s.pressures, s.startPosition, s.endPosition, s.shapeKind,
        s.fillStyle, s.borderPattern, s.strokePattern, s.twoSidedArrow, s.text, s.fontSize, s.isBold,
        s.backgroundColor);
}

// Each tool's record differs from every other's in colour and width, so a stroke dressed from the wrong record shows.
ToolOptions distinctOptions()
{
    ToolOptions o;
    o.draw = {.pattern = StrokePattern::dashed, .strokeWidth = 3, .color = Color(0xFF000001), .twoSidedArrow = true};
    o.line = {.pattern = StrokePattern::dashed, .strokeWidth = 5, .color = Color(0xFF000002), .twoSidedArrow = true};
    o.arrows = {.pattern = StrokePattern::solid, .strokeWidth = 6, .color = Color(0xFF000003)};
    o.shapes = {.shape = ShapeKind::circle,
        .fillStyle = ShapeFillStyle::fill,
        .borderPattern = BorderPattern::dashed,
        .borderWidth = 7,
        .color = Color(0xFF000004)};
    o.highlight = {.strokeWidth = 8, .color = Color(0x66000005)};
    o.text = {.fontSize = 24, .textColor = Color(0xFF000006), .backgroundColor = Color(0x80000007), .isBold = true};
    return o;
}

TEST(StrokeBuilder, APressDressesTheStrokeFromItsToolsOptions)
{
    constexpr Offset p {10, 20};
    constexpr Offset dot = p + kDotOffset;
    ToolOptions const o = distinctOptions();
    ToolOptions twoHeads = o;
    twoHeads.arrows = o.arrows.copyWith({.pattern = StrokePattern::dashed, .twoSidedArrow = true});
    ToolOptions star = o;
    star.shapes = o.shapes.copyWith({.shape = ShapeKind::star, .fillStyle = ShapeFillStyle::stroke});
    ToolOptions diamond = o;
    diamond.shapes = o.shapes.copyWith({.shape = ShapeKind::diamond});
    struct Case {
        char const* name;
        Tools tool;
        ToolOptions options;
        double pressure;
        Stroke expected;
    };
    Case const cases[] = {
        {"pen, defaults, mouse", Tools::draw, ToolOptions::defaults(), 0.5,
            {.tool = Tools::draw,
                .color = Color(0xFFF44336),
                .width = 4,
                .points = {p, dot},
                .pressures = {0.5, 0.5},
                .strokePattern = StrokePattern::solid}},
        {"pen, dashed, stylus", Tools::draw, o, 0.8,
            {.tool = Tools::draw,
                .color = Color(0xFF000001),
                .width = 3,
                .points = {p, dot},
                .pressures = {0.8, 0.8},
                .strokePattern = StrokePattern::dashed}},
        {"highlighter takes no pattern", Tools::hightlight, o, 0.3,
            {.tool = Tools::hightlight,
                .color = Color(0x66000005),
                .width = 8,
                .points = {p, dot},
                .pressures = {0.3, 0.3}}},
        {"line ignores its arrow flag and the stylus", Tools::line, o, 0.9,
            {.tool = Tools::line,
                .color = Color(0xFF000002),
                .width = 5,
                .points = {p},
                .pressures = {0.5},
                .strokePattern = StrokePattern::dashed}},
        {"arrow, one head", Tools::arrows, o, 0.9,
            {.tool = Tools::arrows,
                .color = Color(0xFF000003),
                .width = 6,
                .points = {p},
                .pressures = {0.5},
                .strokePattern = StrokePattern::solid,
                .twoSidedArrow = false}},
        {"arrow, two heads, dashed", Tools::arrows, twoHeads, 0.5,
            {.tool = Tools::arrows,
                .color = Color(0xFF000003),
                .width = 6,
                .points = {p},
                .pressures = {0.5},
                .strokePattern = StrokePattern::dashed,
                .twoSidedArrow = true}},
        {"shape, defaults", Tools::shapes, ToolOptions::defaults(), 0.5,
            {.tool = Tools::shapes,
                .color = Color(0xFFF44336),
                .width = 4,
                .startPosition = p,
                .endPosition = p,
                .shapeKind = ShapeKind::square,
                .fillStyle = ShapeFillStyle::stroke,
                .borderPattern = BorderPattern::solid}},
        {"filled circle, dashed border", Tools::shapes, o, 0.5,
            {.tool = Tools::shapes,
                .color = Color(0xFF000004),
                .width = 7,
                .startPosition = p,
                .endPosition = p,
                .shapeKind = ShapeKind::circle,
                .fillStyle = ShapeFillStyle::fill,
                .borderPattern = BorderPattern::dashed}},
        {"outlined star", Tools::shapes, star, 0.5,
            {.tool = Tools::shapes,
                .color = Color(0xFF000004),
                .width = 7,
                .startPosition = p,
                .endPosition = p,
                .shapeKind = ShapeKind::star,
                .fillStyle = ShapeFillStyle::stroke,
                .borderPattern = BorderPattern::dashed}},
        {"diamond", Tools::shapes, diamond, 0.5,
            {.tool = Tools::shapes,
                .color = Color(0xFF000004),
                .width = 7,
                .startPosition = p,
                .endPosition = p,
                .shapeKind = ShapeKind::diamond,
                .fillStyle = ShapeFillStyle::fill,
                .borderPattern = BorderPattern::dashed}},
    };
    for (auto const& c : cases) {
        auto const stroke = strokeStartedBy(c.tool, c.options, p, c.pressure);
        ASSERT_TRUE(stroke) << c.name;
        EXPECT_EQ(fields(*stroke), fields(c.expected)) << c.name;
    }
    for (Tools tool : {Tools::cursor, Tools::erase, Tools::move, Tools::text, Tools::screenshot})
        EXPECT_FALSE(strokeStartedBy(tool, o, p, 0.5)) << toString(tool);
}

TEST(StrokeBuilder, ATextBoxTakesTheOptionsButAReplacedAnnotationKeepsItsInk)
{
    constexpr Offset anchor {100, 40};
    TextToolOptions const options = distinctOptions().text;
    Stroke const fresh = textBoxStroke(options, anchor, "  spaced  ");
    EXPECT_EQ(fields(fresh),
        fields(Stroke {.tool = Tools::text,
            .color = Color(0xFF000006),
            .width = 0,
            .points = {anchor},
            .pressures = {0.5},
            .text = "  spaced  ",
            .fontSize = 24,
            .isBold = true,
            .backgroundColor = Color(0x80000007)}));

    Stroke const old {.tool = Tools::text,
        .color = Color(0xFF0000AA),
        .width = 1,
        .points = {{5, 5}},
        .pressures = {0.7},
        .text = "old",
        .fontSize = 12,
        .isBold = false,
        .backgroundColor = Color(0xCC000000)};
    Stroke const replacement = textBoxStroke(options, anchor, "new", &old);
    EXPECT_EQ(fields(replacement),
        fields(Stroke {.tool = Tools::text,
            .color = Color(0xFF0000AA),
            .width = 1,
            .points = {anchor},
            .pressures = {0.7},
            .text = "new",
            .fontSize = 24,
            .isBold = true,
            .backgroundColor = Color(0x80000007)}));
}

} // namespace
} // namespace inkvane
