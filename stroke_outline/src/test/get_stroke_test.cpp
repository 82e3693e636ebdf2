#include "stroke_outline/src/get_stroke.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <cmath>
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

// Stroke points through already smoothed positions: each vector points back to the previous point, the first one
// takes the second's, and the length runs along the points.
std::vector<StrokePoint> strokePointsThrough(std::vector<PointVector> const& points)
{
    std::vector<StrokePoint> sp;
    for (auto const& p : points) {
        if (sp.empty()) {
            sp.push_back({p, {}, 0});
            continue;
        }
        sp.push_back({p, (sp.back().point - p).unit(), sp.back().lengthSoFar + sp.back().point.distanceTo(p)});
    }
    sp[0].vector = sp[1].vector;
    return sp;
}

TEST(StrokeOutline, SidesAtFixedPointsMatchTheirGoldens)
{
    // Size 8: half-width 4 at pressure 0.5, 6.8 at 1.0, 1.2 at 0.0; a side point closer than 4 to the last one kept
    // on its side is dropped (the first two and the last always stay). Each row was checked by hand and drawn.
    struct Row {
        char const* what;
        std::vector<PointVector> points;
        std::vector<Offset> left; // in order
        std::vector<Offset> right; // in order; the outline holds them reversed
    };
    // Half-turn around (10, 0) with radius 4, left side: (10 + 4 sin(k pi/13), -4 cos(k pi/13)) for k = 0..13.
    std::vector<Offset> const halfTurn = {{10, -4}, {10.9572627, -3.88376727}, {11.8588927, -3.5418241},
        {12.6524906, -2.99404299}, {13.2919355, -2.27225899}, {13.740065, -1.41841955}, {13.9708355, -0.482146721},
        {13.9708355, 0.482146721}, {13.740065, 1.41841955}, {13.2919355, 2.27225899}, {12.6524906, 2.99404299},
        {11.8588927, 3.5418241}, {10.9572627, 3.88376727}, {10, 4}};
    auto mirrored = [](std::vector<Offset> points) {
        for (auto& p : points)
            p.dy = -p.dy;
        return points;
    };
    auto reversal = [&](std::vector<Offset> const& turn, double y) {
        std::vector<Offset> side = {{0, -y}};
        side.insert(side.end(), turn.begin(), turn.end());
        side.insert(side.end(), {{10, y}, {7, y}, {0, y}});
        return side;
    };
    std::vector<Row> const rows = {
        {"straight, dense: 2 and 3 lie within 4 of 1 and are dropped; the pressure sets each half-width",
            {{0, 0, 0.5}, {1, 0, 0.5}, {2, 0, 0.5}, {3, 0, 0.5}, {6, 0, 1.0}, {12, 0, 0.5}, {13, 0, 0.0}},
            {{0, -4}, {1, -4}, {6, -6.8}, {12, -4}, {13, -1.2}}, {{0, 4}, {1, 4}, {6, 6.8}, {12, 4}, {13, 1.2}}},
        {"a 45-degree bend: the offset is perpendicular to the directions lerped by their dot product",
            // At (10, 0): lerp((-r2, -r2), (-1, 0), r2) = (-0.9142, -0.2071), perpendicular x 4 = (-0.8284, 3.6569).
            // At (20, 10), half-width 5.68: perpendicular of (-0.7929, -0.5) x 5.68 = (-2.84, 4.5036).
            {{0, 0, 0.5}, {10, 0, 0.5}, {20, 10, 0.8}, {30, 10, 0.5}},
            {{0, -4}, {10.8284271, -3.65685425}, {22.84, 5.49636652}, {30, 6}},
            {{0, 4}, {9.17157288, 3.65685425}, {17.16, 14.5036335}, {30, 14}}},
        {"a reversal at (10, 0): a half-turn and one point per side, then (7, 0) is compared with the other side's "
         "last point, 8 away, and kept",
            {{0, 0, 0.5}, {10, 0, 0.5}, {7, 0, 0.5}, {0, 0, 0.5}}, reversal(halfTurn, 4),
            reversal(mirrored(halfTurn), -4)},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.what);
        auto const outline = getStrokeOutlinePoints(strokePointsThrough(row.points), withSize(8));
        ASSERT_EQ(outline.size(), row.left.size() + kEndCap + row.right.size() + kStartCap);
        for (std::size_t i = 0; i < row.left.size(); ++i) {
            EXPECT_NEAR(outline[i].x, row.left[i].dx, 1e-6) << "left " << i;
            EXPECT_NEAR(outline[i].y, row.left[i].dy, 1e-6) << "left " << i;
        }
        for (std::size_t i = 0; i < row.right.size(); ++i) {
            PointVector const& p = outline[row.left.size() + kEndCap + row.right.size() - 1 - i];
            EXPECT_NEAR(p.x, row.right[i].dx, 1e-6) << "right " << i;
            EXPECT_NEAR(p.y, row.right[i].dy, 1e-6) << "right " << i;
        }
    }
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

// The outline as one sequence.
std::vector<PointVector> joined(OutlineParts const& parts)
{
    std::vector<PointVector> out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out.push_back(parts[i]);
    return out;
}

// Equal to the bit, so that points with a coordinate that is not a number, made alike, compare as the same.
bool identical(PointVector const& a, PointVector const& b)
{
    auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && a.pressure.has_value() == b.pressure.has_value()
        && (!a.pressure || bits(*a.pressure) == bits(*b.pressure));
}

bool identical(std::vector<PointVector> const& a, std::vector<PointVector> const& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](auto& p, auto& q) { return identical(p, q); });
}

// A stroke drawn point by point gets from the outliner, after every point, the outline getStroke gives its points:
// through the short start that smoothing skips, repeated points, reversals with their sharp corners, pressure
// changes, points that are not numbers; and afresh for another stroke or other options. The points it says stay at
// the outline's ends do, until it starts afresh.
TEST(StrokeOutliner, EveryPrefixGetsTheOutlineOfGetStroke)
{
    double const nan = std::nan("");
    std::vector<std::vector<PointVector>> strokes;
    std::vector<PointVector> wave;
    for (int i = 0; i < 160; ++i)
        wave.emplace_back(20 + i * 2.5, 100 + 60 * std::sin(i * 0.11), 0.2 + 0.7 * std::abs(std::sin(i * 0.05)));
    strokes.push_back(wave);
    std::vector<PointVector> zigzag;
    for (int i = 0; i < 90; ++i) {
        zigzag.emplace_back(50 + (i % 10 < 5 ? i % 10 : 10 - i % 10) * 9.0, 40 + i * 0.7);
        if (i % 17 == 0)
            zigzag.push_back(zigzag.back()); // the same point again
    }
    strokes.push_back(zigzag);
    std::vector<PointVector> slow; // moves by less than the size for a while, then leaves
    for (int i = 0; i < 60; ++i)
        slow.emplace_back(300 + (i < 30 ? i * 0.2 : (i - 30) * 6.0), 300 - i * 0.1, 0.5);
    strokes.push_back(slow);
    std::vector<PointVector> still(8, PointVector(70, 70, 0.5)); // a dot for a while
    for (int i = 1; i < 30; ++i)
        still.emplace_back(70 + i * 4.0, 70, 0.5);
    strokes.push_back(still);
    std::vector<PointVector> gaps(wave.begin(), wave.begin() + 80); // not numbers, within and at the start
    gaps[30].x = nan;
    gaps[31].y = std::numeric_limits<double>::infinity();
    gaps[50].pressure = nan;
    strokes.push_back(gaps);
    gaps[0].x = nan;
    strokes.push_back(gaps);

    StrokeOutliner outliner;
    for (double size : {1.0, 4.0, 20.0, 50.0})
        for (std::size_t k = 0; k < strokes.size(); ++k) {
            SCOPED_TRACE("size " + std::to_string(size) + ", stroke " + std::to_string(k));
            StrokeOptions const options = StrokeOptions().copyWith(size);
            std::vector<PointVector> points, before;
            std::size_t lead = 0, trail = 0;
            std::uint64_t run = 0;
            for (PointVector const& p : strokes[k]) {
                points.push_back(p);
                auto const outline = joined(outliner.outline(points, points.size() - 1, options));
                ASSERT_TRUE(identical(outline, getStroke(points, options))) << points.size() << " points";
                if (outliner.run() == run) {
                    ASSERT_GE(outline.size(), lead + trail);
                    EXPECT_TRUE(identical({outline.begin(), outline.begin() + std::ptrdiff_t(lead)},
                        {before.begin(), before.begin() + std::ptrdiff_t(lead)}))
                        << points.size() << " points";
                    EXPECT_TRUE(identical({outline.end() - std::ptrdiff_t(trail), outline.end()},
                        {before.end() - std::ptrdiff_t(trail), before.end()}))
                        << points.size() << " points";
                }
                before = outline;
                lead = outliner.finalLead();
                trail = outliner.finalTrail();
                run = outliner.run();
            }
            // Else the checks above hold trivially.
            EXPECT_GT(lead, 0u);
            EXPECT_GT(trail, 0u);
        }
    // Not a continuation: a point moved, or a shorter stroke; the last point moved continues it.
    std::vector<PointVector> points(wave.begin(), wave.begin() + 50);
    EXPECT_EQ(joined(outliner.outline(points, 0, StrokeOptions())), getStroke(points, StrokeOptions()));
    points.back().x += 5;
    EXPECT_EQ(joined(outliner.outline(points, 49, StrokeOptions())), getStroke(points, StrokeOptions()));
    points[20].x += 3;
    EXPECT_EQ(joined(outliner.outline(points, 20, StrokeOptions())), getStroke(points, StrokeOptions()));
    points.resize(30);
    EXPECT_EQ(joined(outliner.outline(points, 30, StrokeOptions())), getStroke(points, StrokeOptions()));
}

} // namespace
} // namespace inkvane
