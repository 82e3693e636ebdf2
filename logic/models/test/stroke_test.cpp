#include "logic/models/stroke.hpp"

#include "engine/painting/text_measurer.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(Stroke, BoundsByKindEnlargedByTheFullWidth)
{
    struct Case {
        char const* name;
        Stroke stroke;
        Rect bounds;
    };
    Case const cases[] = {
        {"one point", {.tool = Tools::draw, .width = 4, .points = {{10, 20}}}, {6, 16, 14, 24}},
        {"freehand", {.tool = Tools::draw, .width = 2, .points = {{0, 0}, {70, -5}, {30, 40}}}, {-2, -7, 72, 42}},
        {"shape dragged up-left ignores its points",
            {.tool = Tools::shapes,
                .width = 4,
                .points = {{500, 500}},
                .startPosition = Offset {50, 80},
                .endPosition = Offset {10, 20}},
            {6, 16, 54, 84}},
        {"shape missing its end, no points", {.tool = Tools::shapes, .width = 4, .startPosition = Offset {50, 80}},
            {0, 0, 0, 0}},
        {"shape missing its end falls back to its points",
            {.tool = Tools::shapes, .width = 1, .points = {{5, 5}}, .startPosition = Offset {50, 80}}, {4, 4, 6, 6}},
        {"text without text uses its points", {.tool = Tools::text, .width = 0, .points = {{3, 4}}}, {3, 4, 3, 4}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.stroke.bounds(), c.bounds) << c.name;
}

TEST(Stroke, TextBoundsAreTheMeasuredTextPlusPadding)
{
    Stroke const box {
        .tool = Tools::text, .color = Color(0xFFFFFFFF), .points = {{100, 100}}, .pressures = {0.5}, .text = "Hello"};
    TextMetrics const m = TextMeasurer::shared().measure("Hello", 16);
    Rect const b = box.bounds();
    EXPECT_EQ(b.topLeft(), (Offset {100, 100}));
    EXPECT_DOUBLE_EQ(b.width(), m.width + 8);
    EXPECT_DOUBLE_EQ(b.height(), m.height + 8);

    Stroke bold = box;
    bold.isBold = true;
    bold.fontSize = 32;
    bold.width = 2;
    TextMetrics const mb = TextMeasurer::shared().measure("Hello", 32, FontWeight::bold);
    EXPECT_DOUBLE_EQ(bold.bounds().width(), mb.width + 8 + 4);
    EXPECT_EQ(bold.bounds().left, 98);
}

TEST(Stroke, PointVectorsPadMissingPressuresWithZero)
{
    Stroke const s {.tool = Tools::draw, .width = 4, .points = {{1, 2}, {3, 4}, {5, 6}}, .pressures = {0.3}};
    auto v = s.pointVectors();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0], PointVector(1, 2, 0.3));
    EXPECT_EQ(v[1], PointVector(3, 4, 0.0));
    EXPECT_EQ(v[2], PointVector(5, 6, 0.0));

    Stroke a {.tool = Tools::draw}, b {.tool = Tools::draw};
    a.pressures.push_back(1);
    EXPECT_TRUE(b.pressures.empty()) << "strokes never share a pressure list";
}

} // namespace
} // namespace inkvane
