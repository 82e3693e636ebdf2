#include "stroke_outline/src/get_stroke.hpp"

#include <algorithm>
#include <unordered_set>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

constexpr int kStartCap = 13;
constexpr int kEndCap = 29;

StrokeOptions withSize(double size) { return StrokeOptions().copyWith(size); }

TEST(StrokeOptions, CopyWithKeepsTheFixedValuesAndComparesByValue)
{
    StrokeOptions const base;
    StrokeOptions const sized = base.copyWith(4);
    EXPECT_EQ(sized.size, 4);
    EXPECT_EQ(sized.pressureInfluence, 0.7);
    EXPECT_EQ(sized.start, base.start);
    EXPECT_EQ(sized.end.easing, &StrokeEasings::easeOutCubic);
    EXPECT_NE(sized, base);
    EXPECT_EQ(sized.copyWith(16), base);
    EXPECT_EQ(std::hash<StrokeOptions>()(sized.copyWith(16)), std::hash<StrokeOptions>()(base));
    EXPECT_NE(base.start, base.end) << "the ends differ only in their easing";

    StrokeEndOptions const automatic(true, -1, StrokeEasings::identity);
    EXPECT_TRUE(automatic.hasTaper);
    EXPECT_FALSE(automatic.taperLength.has_value());
    EXPECT_FALSE(base.start.hasTaper);
}

TEST(StrokeOutline, RadiusFollowsPressure)
{
    struct Case {
        double pressure;
        double halfWidth;
    };
    for (auto c : {Case {0.5, 8}, Case {1.0, 13.6}, Case {0.0, 2.4}})
        EXPECT_NEAR(getStrokeRadius(16, c.pressure), c.halfWidth, 1e-12) << c.pressure;

    // A long straight stroke at full pressure is 0.85 x size wide.
    std::vector<PointVector> line;
    for (int x = 0; x <= 400; x += 5)
        line.emplace_back(x, 0, 1.0);
    double maxY = 0;
    for (auto const& p : getStroke(line, withSize(16)))
        maxY = std::max(maxY, std::abs(p.y));
    EXPECT_NEAR(maxY, 13.6, 1e-9);
}

TEST(StrokeOutline, EmptyInputOrSizeGivesNoOutline)
{
    EXPECT_TRUE(getStroke({}, withSize(16)).empty());
    EXPECT_TRUE(getStroke({{1, 1}, {50, 50}}, withSize(0)).empty());
    EXPECT_TRUE(getStrokeOutlinePoints({}, withSize(16)).empty());
}

TEST(StrokeOutline, InputIsPaddedBeforeSmoothing)
{
    // One point gains a neighbour at (+1, +1).
    auto single = getStrokePoints({{10, 20, 0.4}}, withSize(16));
    ASSERT_EQ(single.size(), 2u);
    EXPECT_EQ(single[0].point, PointVector(10, 20, 0.4));
    EXPECT_NEAR(single[1].point.x, 10.575, 1e-12);
    EXPECT_EQ(single[0].vector, single[1].vector);

    // Two points become five evenly spaced ones; a tiny size keeps them all.
    auto two = getStrokePoints({{0, 0}, {40, 0}}, withSize(0.001));
    ASSERT_EQ(two.size(), 5u);
    EXPECT_EQ(two[0].point.pressure, 0.5) << "missing pressures read as 0.5";
    for (std::size_t i = 1; i < two.size(); ++i) {
        EXPECT_GT(two[i].lengthSoFar, two[i - 1].lengthSoFar);
        EXPECT_EQ(two[i].vector, PointVector(-1, 0));
    }

    // Two equal points are one point.
    EXPECT_EQ(getStrokePoints({{3, 3}, {3, 3}}, withSize(16)).size(), 2u);
}

TEST(StrokeOutline, ShortStrokesKeepOnlyTheirEnds)
{
    auto sp = getStrokePoints({{0, 0}, {2, 0}, {4, 0}, {6, 0}}, withSize(16));
    ASSERT_EQ(sp.size(), 2u);
    EXPECT_EQ(sp[0].point, PointVector(0, 0, 0.5));
    // Skipped candidates still count toward the length.
    EXPECT_GT(sp[1].lengthSoFar, sp[1].point.x);
}

TEST(StrokeOutline, CoincidentPointsMakeADotOfThirteenCopies)
{
    auto sp = getStrokePoints({{7, 7, 0.5}, {7, 7, 0.5}, {7, 7, 0.5}}, withSize(16));
    ASSERT_EQ(sp.size(), 1u);
    EXPECT_EQ(sp[0].vector, PointVector(0, 0));
    auto outline = getStrokeOutlinePoints(sp, withSize(16));
    ASSERT_EQ(outline.size(), 13u);
    for (auto const& p : outline)
        EXPECT_TRUE(p == (Offset {7, 7}));
}

TEST(StrokeOutline, SinglePointHasRoundCapsAtBothEnds)
{
    auto outline = getStroke({{100, 100}}, withSize(16));
    // Two stroke points: one left and one right point each, then the caps.
    EXPECT_EQ(outline.size(), 2u + kEndCap + 2u + kStartCap);
}

TEST(StrokeOutline, PenTapIsANearlyRoundOutline)
{
    auto outline = getStroke({{50, 50}, {50.001, 50}}, withSize(16));
    ASSERT_FALSE(outline.empty());
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (auto const& p : outline) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        EXPECT_NEAR(p.distanceTo(PointVector(50, 50)), 8, 0.01);
    }
    EXPECT_NEAR(maxX - minX, 16, 0.1);
    EXPECT_NEAR(maxY - minY, 16, 0.1);
}

TEST(StrokeOutline, ReversalGetsAHalfTurnOnEachSide)
{
    // Right to (10, 0), then straight back: the turn at (10, 0) is sharp.
    std::vector<StrokePoint> sp = {
        {{0, 0, 0.5}, {-1, 0}, 0},
        {{10, 0, 0.5}, {-1, 0}, 10},
        {{0, 0, 0.5}, {1, 0}, 20},
    };
    auto outline = getStrokeOutlinePoints(sp, withSize(16));
    int const side = 1 + 14 + 1 + 1; // first point, half-turn plus one, last point
    ASSERT_EQ(outline.size(), std::size_t(side + kEndCap + side + kStartCap));
    for (int i = 1; i <= 15; ++i)
        EXPECT_NEAR(outline[i].distanceTo(PointVector(10, 0)), 8, 1e-9) << i;
}

TEST(StrokeOutline, OutlineEndsWithEndCapRightSideAndStartCap)
{
    std::vector<PointVector> input;
    for (int i = 0; i < 40; ++i)
        input.emplace_back(i * 6.0, (i % 7) * 3.0, 0.5);
    auto sp = getStrokePoints(input, withSize(16));
    auto outline = getStrokeOutlinePoints(sp, withSize(16));
    ASSERT_GT(outline.size(), std::size_t(kEndCap + kStartCap));

    PointVector const first = sp.front().point;
    for (std::size_t i = outline.size() - kStartCap; i < outline.size(); ++i)
        EXPECT_NEAR(outline[i].distanceTo(first), 8, 1e-9) << "start cap " << i;
    // The start cap turns the first right point by pi/13 per step, ending just short of the left side.
    PointVector const lastRight = outline[outline.size() - kStartCap - 1];
    EXPECT_NEAR(outline.back().distanceTo(lastRight.rotAround(first, 3.14159265358979)), 0, 1e-6);

    // Find the end cap: 29 consecutive points at radius from the last stroke point.
    PointVector const last = sp.back().point;
    int run = 0, longest = 0;
    for (auto const& p : outline) {
        run = std::abs(p.distanceTo(last) - 8) < 1e-9 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_GE(longest, kEndCap);
}

} // namespace
} // namespace inkvane
