#include "engine/painting/path_culling.hpp"

#include "engine/painting/canvas.hpp"
#include "path_testing.hpp"

#include <cairo.h>

#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// A contour of one move and then segments, split after `verbs` verbs into the path along its first part and the path
// back along the rest from its end.
std::pair<Path, Path> outAndBack(Path const& contour, size_t verbs)
{
    Path out = inkvane::testing::pathOfFirstVerbs(contour, verbs), back;
    auto const& pts = contour.points();
    back.moveTo(pts.back().dx, pts.back().dy);
    std::vector<size_t> firstPoints;
    size_t pi = 0;
    for (PathVerb verb : contour.verbs()) {
        firstPoints.push_back(pi);
        pi += Path::pointsOf(verb);
    }
    for (size_t vi = contour.verbs().size(); vi-- > verbs;) {
        Offset const* p = &pts[firstPoints[vi]];
        const Offset start = p[-1];
        switch (contour.verbs()[vi]) {
        case PathVerb::line: back.lineTo(start.dx, start.dy); break;
        case PathVerb::quad: back.quadraticBezierTo(p[0].dx, p[0].dy, start.dx, start.dy); break;
        default: back.cubicTo(p[1].dx, p[1].dy, p[0].dx, p[0].dy, start.dx, start.dy);
        }
    }
    return {out, back};
}

// Passing over the chunks of a long path that lie beyond the repainted box must hand Cairo exactly the path that
// walking every segment does: runs that go on through a chunk or break at it, chunks that a segment leaves or
// enters by a corner of the box, repeated points, closes and moves, under scales 1, 1.5 and 2 and a rotation. A
// contour kept as the path along its first part and the path back along the rest gives the same again, split
// anywhere, and drawn whole (a box without edges) the same as the whole contour.
TEST(Canvas, CullingByChunksEmitsWhatWalkingEverySegmentDoes)
{
    Path contour; // a long outline whose ends swing across the rows of the boxes below, and its way back
    contour.moveTo(10.25, 60);
    for (int i = 1; i <= 400; ++i)
        contour.quadraticBezierTo(10 + i * 0.9, 60 + 45 * std::sin(i * 0.09), 10.5 + i * 0.9,
            60 + 44 * std::sin(i * 0.093) + (i % 7 == 0 ? 0.0 : 0.5));
    for (int i = 400; i >= 1; i -= 2) {
        double const y = 70 + 40 * std::sin(i * 0.091);
        contour.lineTo(11 + i * 0.9, y);
        if (i % 9 == 0)
            contour.lineTo(11 + i * 0.9, y); // a point twice: a segment of no length
    }
    contour.cubicTo(6, 90, 2, 70, 10.25, 60);
    Path wave = contour;
    wave.close();
    for (int i = 0; i < 120; ++i) // then contours of a few segments each, some left open
        if (i % 5 == 0) {
            wave.close();
            wave.moveTo(40 + i * 2.5, 20 + (i % 11) * 8);
        } else {
            wave.cubicTo(40 + i * 2.5, 30, 42 + i * 2.5, 90 - i % 13, 44 + i * 2.5, 20 + (i % 11) * 8);
        }
    Path zigzag; // straight segments crossing the boxes' corners diagonally, with runs of the same point
    zigzag.moveTo(0, 0);
    for (int i = 1; i <= 300; ++i) {
        double const x = (i % 40) * 10.0, y = (i % 23) * 6.5;
        zigzag.lineTo(x, y);
        if (i % 17 == 0) {
            zigzag.lineTo(x, y);
            zigzag.lineTo(x, y);
        }
    }
    const std::vector<Rect> boxes {Rect::fromLTRB(150.5, 55.25, 170.75, 62.5), Rect::fromLTRB(100, 0, 101, 200),
        Rect::fromLTRB(-INFINITY, 40.5, INFINITY, 47.5), Rect::fromLTRB(30.3, 100.7, 60.1, 130.9),
        Rect::fromLTRB(300.2, 10, 330.6, 33.3), Rect::fromLTRB(0, 0, 1000, 1000), Rect::fromLTRB(5, 5, 6, 6),
        Rect::fromLTRB(-INFINITY, -INFINITY, INFINITY, INFINITY)};
    const std::vector<Transform> transforms {
        {1, 0, 0, 1, 0, 0}, {1.5, 0, 0, 1.5, 3.25, -2.5}, {2, 0, 0, 2, -0.5, 1.75}, {1.2, 0.5, -0.5, 1.2, 40, -10}};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(surface);
    auto emitted = [&](Transform const& t, auto const& emit) {
        cairo_matrix_t m {t.xx, t.yx, t.xy, t.yy, t.x0, t.y0};
        cairo_set_matrix(cr, &m);
        cairo_new_path(cr);
        emit();
        cairo_path_t* copy = cairo_copy_path(cr);
        std::vector<double> data;
        for (int i = 0; i < copy->num_data; i += copy->data[i].header.length) {
            data.push_back(copy->data[i].header.type);
            for (int k = 1; k < copy->data[i].header.length; ++k)
                data.insert(data.end(), {copy->data[i + k].point.x, copy->data[i + k].point.y});
        }
        cairo_path_destroy(copy);
        return data;
    };
    std::vector<std::pair<Path, Path>> splits;
    for (size_t verbs : {size_t(1), size_t(2), size_t(17), size_t(200), size_t(401), contour.verbs().size() - 1})
        splits.push_back(outAndBack(contour, verbs));
    size_t shortened = 0;
    for (Transform const& t : transforms)
        for (Rect const& box : boxes) {
            SCOPED_TRACE(::testing::Message() << "scale " << t.xx << ", box " << box.left << "," << box.top);
            for (Path const* path : {&wave, &zigzag, &contour}) {
                auto const bySegment
                    = emitted(t, [&] { appendCulledPathToCairo(cr, *path, box, CullWalk::everySegment); });
                ASSERT_EQ(emitted(t, [&] { appendCulledPathToCairo(cr, *path, box, CullWalk::byChunks); }), bySegment)
                    << path->verbs().size() << " verbs";
                shortened += bySegment.size() < path->points().size();
                if (path != &contour)
                    continue;
                if (std::isinf(box.top)) {
                    ASSERT_EQ(emitted(t, [&] { appendPathToCairo(cr, contour); }), bySegment);
                }
                for (auto const& [out, back] : splits)
                    for (CullWalk walk : {CullWalk::everySegment, CullWalk::byChunks})
                        ASSERT_EQ(emitted(t, [&] { appendCulledPathToCairo(cr, out, back, box, walk); }), bySegment)
                            << out.verbs().size() << " verbs out, " << back.verbs().size() << " back";
            }
        }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_GT(shortened, 60u); // most boxes leave most of each path out
}

} // namespace
} // namespace inkvane
