#include "logic/utils/dash_path.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// The [start, end] distances of each dash piece of a straight line of the given length along the x axis.
std::vector<std::pair<double, double>> dashesOfLine(double length)
{
    Path line;
    line.moveTo(0, 0);
    line.lineTo(length, 0);
    Path dashed = dashPath(line, CircularIntervalList({5.0, 5.0}));
    std::vector<std::pair<double, double>> out;
    auto const& verbs = dashed.verbs();
    auto const& points = dashed.points();
    for (size_t i = 0; i < verbs.size(); ++i) {
        EXPECT_EQ(verbs[i], i % 2 ? PathVerb::line : PathVerb::move);
        if (i % 2)
            out.push_back({points[i - 1].dx, points[i].dx});
    }
    return out;
}

TEST(DashPath, FitsTheIntervalsToEachContourLength)
{
    struct Case {
        double length;
        std::vector<std::pair<double, double>> expected; // first, second and last dash
        size_t count;
    };
    double const f = 4.681818181818182; // 5 − 0.318182 for a length of 103
    for (Case const& c : {
             Case {100, {{0, 5}, {10, 15}, {90, 95}}, 10},
             Case {103, {{0, 0.681818}, {0.681818 + f, 0.681818 + 2 * f}, {99.0, 103}}, 12},
             Case {7, {{1, 4.5}}, 1},
             Case {10, {{0, 5}}, 1},
             Case {0, {}, 0},
         }) {
        SCOPED_TRACE(c.length);
        auto dashes = dashesOfLine(c.length);
        ASSERT_EQ(dashes.size(), c.count);
        for (size_t k = 0; k < c.expected.size(); ++k) {
            size_t at = k + 1 == c.expected.size() ? dashes.size() - 1 : k;
            EXPECT_NEAR(dashes[at].first, c.expected[k].first, 1e-4);
            EXPECT_NEAR(dashes[at].second, c.expected[k].second, 1e-4);
        }
    }
    auto fitted = dashesOfLine(103);
    EXPECT_NEAR(fitted[2].first, 14.7273, 1e-4);
    EXPECT_NEAR(fitted[10].first, 89.6364, 1e-4);
    EXPECT_NEAR(fitted[10].second, 94.3182, 1e-4);
}

TEST(DashPath, DashesEveryContourFromItsOwnStartAndClosedOutlinesWhole)
{
    Path two;
    two.moveTo(0, 0);
    two.lineTo(100, 0);
    two.moveTo(0, 50);
    two.lineTo(7, 50);
    Path dashed = dashPath(two, CircularIntervalList({5.0, 5.0}));
    // Ten dashes of the first line, then the 7-long contour's single dash [1, 4.5].
    ASSERT_EQ(dashed.points().size(), 22u);
    EXPECT_EQ(dashed.points()[20], Offset(1, 50));
    EXPECT_EQ(dashed.points()[21], Offset(4.5, 50));

    // A 10 x 10 square is one closed contour of 40: four whole periods, the dashes run round the corners.
    Path square;
    square.addRect(Rect::fromLTWH(0, 0, 10, 10));
    Path squareDashes = dashPath(square, CircularIntervalList({5.0, 5.0}));
    int moves = 0;
    for (PathVerb v : squareDashes.verbs())
        moves += v == PathVerb::move;
    EXPECT_EQ(moves, 4);
    EXPECT_EQ(squareDashes.points().back(), Offset(0, 5));
}

TEST(DashPath, DegenerateContoursReturnAtOnce)
{
    // Contours of no length or next to none leave nothing: stepping through them by fitted intervals of about half
    // their length from a start near -10 would take billions of steps.
    Path degenerate;
    degenerate.moveTo(5, 5);
    degenerate.lineTo(5, 5);
    degenerate.lineTo(5, 5);
    degenerate.moveTo(20, 20);
    degenerate.lineTo(20 + 1e-9, 20);
    degenerate.moveTo(30, 30);
    degenerate.quadraticBezierTo(30, 30 + 1e-12, 30 + 1e-12, 30);
    EXPECT_TRUE(dashPath(degenerate, CircularIntervalList({5.0, 5.0})).isEmpty());

    // A short contour still gets its one fitted dash, and a long one its dashes, beside a degenerate one.
    Path mixed = degenerate;
    mixed.moveTo(0, 0);
    mixed.lineTo(7, 0);
    mixed.moveTo(0, 10);
    mixed.lineTo(100000, 10);
    Path dashed = dashPath(mixed, CircularIntervalList({5.0, 5.0}));
    ASSERT_EQ(dashed.points().size(), 2u + 2 * 10000u);
    EXPECT_NEAR(dashed.points()[0].dx, 1, 1e-9);
    EXPECT_NEAR(dashed.points()[1].dx, 4.5, 1e-9);
    EXPECT_NEAR(dashed.points().back().dx, 99995, 1e-6);
}

TEST(CircularIntervalList, OddListsAreDoubledAndTheTotalIsTheirSum)
{
    // Built from a list with room to grow in place, so doubling it reads and writes the same storage.
    std::vector<double> roomy {4, 2, 6};
    roomy.reserve(16);
    CircularIntervalList odd(std::move(roomy));
    EXPECT_EQ(odd.values(), (std::vector<double> {4, 2, 6, 4, 2, 6}));
    EXPECT_EQ(odd.total(), 24);
    CircularIntervalList even({5, 5});
    EXPECT_EQ(even.values().size(), 2u);
    EXPECT_EQ(even.total(), 10);
    // A pattern of no length leaves nothing to draw rather than looping for ever.
    Path line;
    line.moveTo(0, 0);
    line.lineTo(10, 0);
    EXPECT_TRUE(dashPath(line, CircularIntervalList({0, 0})).isEmpty());
}

} // namespace
} // namespace inkvane
