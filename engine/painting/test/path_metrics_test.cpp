#include "engine/painting/path.hpp"
#include "path_testing.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace inkvane {
namespace {

std::vector<double> lengths(Path const& path)
{
    std::vector<double> out;
    for (PathMetric const& m : PathMetrics(path))
        out.push_back(m.length());
    return out;
}

TEST(PathMetrics, ContoursInOrderWithLengthAndClosedFlag)
{
    Path path;
    path.moveTo(0, 0);
    path.lineTo(30, 40); // 50, open
    path.moveTo(5, 5); // a lone move: no length, no contour
    path.moveTo(0, 0);
    path.addRect(Rect::fromLTWH(10, 10, 10, 20)); // 60, closed with its closing side
    path.addOval(Rect::fromCircle({100, 100}, 10));
    path.moveTo(0, 0);
    path.lineTo(3, 4);
    path.close(); // 5 there and 5 back

    PathMetrics metrics(path);
    ASSERT_EQ(metrics.contours().size(), 4u);
    EXPECT_DOUBLE_EQ(metrics.contours()[0].length(), 50);
    EXPECT_FALSE(metrics.contours()[0].isClosed());
    EXPECT_DOUBLE_EQ(metrics.contours()[1].length(), 60);
    EXPECT_TRUE(metrics.contours()[1].isClosed());
    EXPECT_NEAR(metrics.contours()[2].length(), 2 * M_PI * 10, 0.02);
    EXPECT_DOUBLE_EQ(metrics.contours()[3].length(), 10);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(metrics.contours()[i].contourIndex(), i);
}

TEST(PathMetrics, ExtractClampsToTheContourAndStartsWithAMove)
{
    Path line;
    line.moveTo(0, 0);
    line.lineTo(100, 0);
    const PathMetric metric = PathMetrics(line).contours()[0];
    struct Case {
        double start, end;
        bool empty;
        Offset from, to;
    };
    for (Case c : {Case {10, 15, false, {10, 0}, {15, 0}}, Case {-5, 3, false, {0, 0}, {3, 0}},
             Case {95, 130, false, {95, 0}, {100, 0}}, Case {20, 20, true, {}, {}}, Case {-10, -2, true, {}, {}},
             Case {100, 120, true, {}, {}}}) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        Path piece = metric.extractPath(c.start, c.end);
        if (c.empty) {
            EXPECT_TRUE(piece.isEmpty());
            continue;
        }
        ASSERT_EQ(piece.verbs().size(), 2u);
        EXPECT_EQ(piece.verbs()[0], PathVerb::move);
        EXPECT_EQ(piece.points()[0], c.from);
        EXPECT_EQ(piece.points()[1], c.to);
    }
}

TEST(PathMetrics, ExtractAcrossCornersAndCurvesFollowsTheOutline)
{
    Path square;
    square.addRect(Rect::fromLTWH(0, 0, 10, 10));
    Path piece = PathMetrics(square).contours()[0].extractPath(5, 25);
    // (5,0) -> (10,0) -> (10,10) -> (5,10).
    ASSERT_EQ(piece.points().size(), 4u);
    EXPECT_EQ(piece.points()[1], Offset(10, 0));
    EXPECT_EQ(piece.points()[3], Offset(5, 10));

    Path circle;
    circle.addOval(Rect::fromCircle({0, 0}, 10));
    const PathMetric metric = PathMetrics(circle).contours()[0];
    // A quarter turn clockwise from the rightmost point ends at the bottom (y grows downwards).
    Path quarter = metric.extractPath(0, metric.length() / 4);
    EXPECT_EQ(quarter.verbs().back(), PathVerb::cubic);
    Offset end = quarter.points().back();
    EXPECT_NEAR(end.dx, 0, 0.05);
    EXPECT_NEAR(end.dy, 10, 0.05);
    // Points of a cut curve stay on the circle.
    Offset mid = metric.positionAt(metric.length() * 0.375);
    EXPECT_NEAR(mid.distance(), 10, 0.01);
}

TEST(PathMetrics, QuadraticCurvesAreMeasuredAlongTheirArc)
{
    Path p;
    p.moveTo(0, 0);
    p.quadraticBezierTo(50, 50, 100, 0);
    // The arc length of this parabola, in closed form.
    double a = std::sqrt(2.0);
    double exact = 50 * (a + std::asinh(1.0));
    EXPECT_NEAR(lengths(p)[0], exact, 0.05);
    Path half = PathMetrics(p).contours()[0].extractPath(0, exact / 2);
    EXPECT_NEAR(half.points().back().dx, 50, 0.1);
    EXPECT_NEAR(half.points().back().dy, 25, 0.1);
}

TEST(Path, AddPathMovesEveryPointAndTextFormsPrintOneDecimal)
{
    Path a;
    a.moveTo(1, 2);
    a.lineTo(3, 4);
    Path b;
    b.addPath(a, {10, 20});
    EXPECT_EQ(b.points()[0], Offset(11, 22));
    EXPECT_EQ(b.bounds(), Rect::fromLTRB(11, 22, 13, 24));
    // A path appended to itself gets a moved copy of what it held before.
    b.addPath(b, {100, 0});
    EXPECT_EQ(b.verbs(), (std::vector<PathVerb> {PathVerb::move, PathVerb::line, PathVerb::move, PathVerb::line}));
    EXPECT_EQ(b.points(), (std::vector<Offset> {{11, 22}, {13, 24}, {111, 22}, {113, 24}}));
    EXPECT_EQ(b.contourVerbs(), 2u);
    EXPECT_EQ(Offset(1, -2.25).toString(), "Offset(1.0, -2.3)");
    EXPECT_EQ(Offset(0.04, 2.35).toString(), "Offset(0.0, 2.4)");
    EXPECT_EQ((Size {800, 600}).toString(), "Size(800.0, 600.0)");
    EXPECT_EQ(Rect::fromLTRB(0, 1, 2, 3).toString(), "Rect.fromLTRB(0.0, 1.0, 2.0, 3.0)");
    EXPECT_EQ(
        RRect::fromRectAndRadius(Rect::fromLTRB(0, 1, 2, 3), 4).toString(), "RRect.fromLTRBR(0.0, 1.0, 2.0, 3.0, 4.0)");
}

// A path cut back and extended again is the path made by the same calls without the cut: its points, its moves and
// closes, its chunks (asked for before the cut too), and where a segment added after the cut starts its contour.
TEST(Path, TruncatedAndExtendedIsThePathMadeWithoutTheCut)
{
    Path whole;
    whole.moveTo(1, 2);
    for (int i = 0; i < 40; ++i)
        whole.quadraticBezierTo(i, i * 0.5, i + 0.5, std::sin(i) * 9);
    whole.close();
    whole.lineTo(50, 60); // starts a contour at the last move point
    whole.cubicTo(51, 61, 52, 62.5, 53, 60);
    whole.moveTo(70, 71);
    for (int i = 0; i < 20; ++i)
        whole.lineTo(70 + i, i % 2 ? 71 : 90);
    whole.close();
    auto extend = [](Path& path) {
        path.lineTo(3, 4);
        path.quadraticBezierTo(5, 6, 7, 8);
    };
    for (size_t verbs = 0; verbs <= whole.verbs().size(); ++verbs) {
        SCOPED_TRACE(verbs);
        Path cut = whole;
        (void)cut.chunks();
        cut.truncate(verbs);
        extend(cut);
        Path made = inkvane::testing::pathOfFirstVerbs(whole, verbs);
        extend(made);
        ASSERT_EQ(cut.verbs(), made.verbs());
        ASSERT_TRUE(cut.points() == made.points());
        ASSERT_EQ(cut.contourVerbs(), made.contourVerbs());
        ASSERT_EQ(cut.chunks().size(), made.chunks().size());
        for (size_t i = 0; i < made.chunks().size(); ++i) {
            Path::Chunk const &a = cut.chunks()[i], &b = made.chunks()[i];
            ASSERT_EQ(a.firstPoint, b.firstPoint) << i;
            ASSERT_EQ(a.segmentsOnly, b.segmentsOnly) << i;
            if (a.segmentsOnly) {
                ASSERT_TRUE(a.bounds == b.bounds) << i;
            }
        }
    }
}

} // namespace
} // namespace inkvane
