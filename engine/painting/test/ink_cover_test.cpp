#include "engine/painting/ink_cover.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "engine/painting/text_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace inkvane {
namespace {

constexpr int kSize = 512;
constexpr int kTile = InkCover::kTileSize;

bool covered(std::vector<Rect> const& runs, int x, int y)
{
    for (Rect const& r : runs)
        if (r.contains(Offset(x + 0.5, y + 0.5)))
            return true;
    return false;
}

int tileCount(std::vector<Rect> const& runs)
{
    double area = 0;
    for (Rect const& r : runs)
        area += r.width() * r.height();
    return static_cast<int>(area / (kTile * kTile));
}

Paint stroked(double width, StrokeCap cap, StrokeJoin join)
{
    Paint p;
    p.color = Color(0xFF000000);
    p.style = PaintingStyle::stroke;
    p.strokeWidth = width;
    p.strokeCap = cap;
    p.strokeJoin = join;
    return p;
}

TEST(InkCover, EveryInkedPixelLiesInAMarkedTile)
{
    Path zigzag; // sharp turns: miters reach far past the points
    zigzag.moveTo(40, 300);
    for (int i = 1; i <= 8; ++i)
        zigzag.lineTo(40 + 25 * i, i % 2 ? 250 : 310);
    Path ring; // a fill with a hole and curves
    ring.addOval(Rect::fromLTWH(250, 40, 200, 160));
    ring.addOval(Rect::fromLTWH(300, 80, 100, 80));
    Path dashes;
    for (int i = 0; i < 12; ++i) {
        dashes.moveTo(20 + 40 * i, 480 - 30 * i);
        dashes.lineTo(40 + 40 * i, 470 - 30 * i);
    }
    const Paint thick = stroked(20, StrokeCap::round, StrokeJoin::round);
    Path dot;
    dot.moveTo(200, 200);
    dot.lineTo(200, 200);
    const std::pair<char const*, std::function<void(Canvas&)>> drawings[] = {
        {"miter zigzag", [&](Canvas& c) { c.drawPath(zigzag, stroked(9, StrokeCap::butt, StrokeJoin::miter)); }},
        {"square caps",
            [&](Canvas& c) {
                c.drawLine({60, 60}, {200, 130}, stroked(14, StrokeCap::square, {}));
            }},
        {"ring filled", [&](Canvas& c) { c.drawPath(ring, Paint {}); }},
        {"round dashes", [&](Canvas& c) { c.drawPath(dashes, stroked(7, StrokeCap::round, StrokeJoin::round)); }},
        {"dot of a round cap", [&](Canvas& c) { c.drawPath(dot, stroked(12, StrokeCap::round, {})); }},
        {"thick stub",
            [&](Canvas& c) {
                c.drawLine({150, 200}, {160, 205}, thick);
            }},
        {"hairline",
            [&](Canvas& c) {
                c.drawLine({3, 500}, {509, 20}, stroked(0, StrokeCap::butt, {}));
            }},
        {"text",
            [&](Canvas& c) {
                TextStyle style;
                style.fontSize = 60;
                TextPainter text("Wjg\u0301\u0302\u0303", style);
                text.layout();
                text.paint(c, {120, 330});
            }},
    };
    for (Transform const& t : {Transform {}, Transform {1.25, 0, 0, 1.25, -30.3, -20.7},
             Transform {0.8, 0.5, -0.5, 0.8, 180, -60}, Transform {2.5, 0, 0, 2.5, -100, -300}}) {
        for (auto const& [what, draw] : drawings) {
            SCOPED_TRACE(std::string(what) + " at scale " + std::to_string(t.xx));
            Surface surface(kSize, kSize);
            Canvas canvas(surface);
            canvas.setTransform(t);
            InkCover cover(Rect::fromLTWH(0, 0, kSize, kSize));
            canvas.recordInkInto(&cover);
            draw(canvas);
            canvas.recordInkInto(nullptr);
            auto const runs = cover.runs();
            int inked = 0, outside = 0;
            for (int y = 0; y < kSize; ++y)
                for (int x = 0; x < kSize; ++x)
                    if (surface.pixel(x, y).alpha() > 0) {
                        ++inked;
                        outside += !covered(runs, x, y);
                    }
            if (t == Transform {}) {
                EXPECT_GT(inked, 0); // under the others some drawings fall off the surface
            }
            EXPECT_EQ(outside, 0);
        }
    }
}

TEST(InkCover, SharedRowsComeAsOneBandPerRunOfRows)
{
    const Rect surface = Rect::fromLTWH(0, 0, 400, 300);
    auto cover = [&](std::initializer_list<Rect> boxes) {
        InkCover c(surface);
        for (const Rect& box : boxes)
            c.addBox(box);
        return c;
    };
    // A column of tiles down the left, and one that touches it in rows 1 and 2, then again in row 5 (cut at the
    // surface's bottom in row 9).
    const InkCover column = cover({Rect::fromLTWH(0, 0, 32, 300)});
    const InkCover bent = cover({Rect::fromLTWH(10, 40, 200, 30), Rect::fromLTWH(190, 40, 20, 140),
        Rect::fromLTWH(10, 170, 200, 15), Rect::fromLTWH(0, 290, 5, 20)});
    EXPECT_EQ(column.sharedRows(bent),
        (std::vector<Rect> {
            Rect::fromLTRB(0, 32, 400, 96), Rect::fromLTRB(0, 160, 400, 192), Rect::fromLTRB(0, 288, 400, 300)}));
    EXPECT_EQ(bent.sharedRows(column), column.sharedRows(bent));
    EXPECT_TRUE(column.sharedRows(cover({Rect::fromLTWH(100, 0, 50, 300)})).empty());
}

TEST(InkCover, MarksTheTilesAlongALineAndInsideAFillNotTheirBoxes)
{
    Surface surface(kSize, kSize);
    Canvas canvas(surface);
    InkCover line(Rect::fromLTWH(0, 0, kSize, kSize));
    canvas.recordInkInto(&line);
    canvas.drawLine({0, 0}, {kSize, kSize}, stroked(4, StrokeCap::round, {}));
    // Along the diagonal: its own tiles and their neighbours, not the 256 of its box.
    EXPECT_LE(tileCount(line.runs()), 3 * kSize / kTile);
    EXPECT_FALSE(line.overlaps([] {
        InkCover corner(Rect::fromLTWH(0, 0, kSize, kSize));
        corner.addBox(Rect::fromLTWH(kSize - 100, 0, 100, 100));
        return corner;
    }()));

    InkCover square(Rect::fromLTWH(0, 0, kSize, kSize));
    canvas.recordInkInto(&square);
    canvas.drawRect(Rect::fromLTWH(64, 64, 256, 256), Paint {});
    // Edge tiles with their one-pixel margin, and every tile inside: 10 x 10.
    EXPECT_EQ(tileCount(square.runs()), 100);
    EXPECT_EQ(square.bounds(), Rect::fromLTWH(32, 32, 320, 320));

    // Nothing beyond the surface is kept, however far the drawing reaches.
    InkCover far(Rect::fromLTWH(0, 0, kSize, kSize));
    canvas.recordInkInto(&far);
    canvas.drawLine({-1e6, 100}, {1e6, 100}, stroked(2, StrokeCap::butt, StrokeJoin::round));
    EXPECT_EQ(far.bounds(), Rect::fromLTWH(0, 96, kSize, 32));
}

} // namespace
} // namespace inkvane
