#include "engine/painting/canvas.hpp"

#include "engine/painting/coverage_record.hpp"
#include "engine/painting/icon_glyphs.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/surface.hpp"
#include "engine/painting/text_layout.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane {

void PrintTo(Color const& c, std::ostream* os) { *os << std::hex << "0x" << c.value; }

namespace {

Paint fill(Color c)
{
    Paint p;
    p.color = c;
    return p;
}

Paint stroke(Color c, double width, StrokeCap cap = StrokeCap::butt)
{
    Paint p;
    p.color = c;
    p.style = PaintingStyle::stroke;
    p.strokeWidth = width;
    p.strokeCap = cap;
    return p;
}

constexpr Color kRed {0xFFFF0000};

// The byte-exact drawing tests draw on a square of this size, over one of three backgrounds, at a place.
constexpr int kPlaceSize = 160;

struct Place {
    char const* name;
    Offset at;
    bool band; // drawn on the rows 30 to 130 of the device only
    bool clipped;
};

// Nothing, opaque colours and translucent ones (premultiplied).
uint32_t backgroundPixel(int kind, int x, int y)
{
    if (kind == 0)
        return 0;
    if (kind == 1)
        return 0xFF000000u | uint32_t(x * 255 / kPlaceSize) << 16 | uint32_t(y * 255 / kPlaceSize) << 8
            | uint32_t((x + y) & 0xFF);
    const uint32_t a = (x * 7 + y * 13) % 256, r = (x * 31) % (a + 1), g = (y * 17) % (a + 1), b = (x * y) % (a + 1);
    return a << 24 | r << 16 | g << 8 | b;
}

std::unique_ptr<Surface> backgroundSurface(int kind)
{
    auto surface = std::make_unique<Surface>(kPlaceSize, kPlaceSize);
    auto* words = reinterpret_cast<uint32_t*>(surface->data());
    for (int y = 0; y < kPlaceSize; ++y)
        for (int x = 0; x < kPlaceSize; ++x)
            words[y * kPlaceSize + x] = backgroundPixel(kind, x, y);
    return surface;
}

// Draws on the place's rows of the surface (a band, or all), scaled, and clipped above clipBottom where it says.
void drawAtPlace(
    Surface& surface, Place const& place, double scale, double clipBottom, std::function<void(Canvas&)> const& draw)
{
    int const top = place.band ? 30 : 0;
    auto* words = reinterpret_cast<uint32_t*>(surface.data());
    Surface part(words + top * kPlaceSize, kPlaceSize, kPlaceSize - 2 * top, Surface::Borrowed::asTheyAre);
    Canvas canvas(part, DevicePart {0, top, kPlaceSize, kPlaceSize});
    canvas.scale(scale, scale);
    if (place.clipped)
        canvas.clipRect(Rect::fromLTRB(0, 0, kPlaceSize, clipBottom));
    draw(canvas);
}

TEST(Canvas, FillsStrokesAndCapsLandOnTheRightPixels)
{
    Surface surface(100, 100);
    Canvas canvas(surface);
    canvas.drawRect(Rect::fromLTWH(10, 10, 20, 20), fill(kRed));
    canvas.drawLine({50, 10}, {80, 10}, stroke(kRed, 6)); // butt: stops at x = 80
    canvas.drawLine({50, 30}, {80, 30}, stroke(kRed, 6, StrokeCap::round)); // round: reaches x = 83
    canvas.save();
    canvas.translate(0, 50);
    canvas.scale(2, 2);
    canvas.drawCircle({10, 10}, 5, fill(kRed)); // device centre (20, 70), radius 10
    canvas.restore();
    canvas.drawCircle({20.5, 70.5}, 1, fill(Color(0xFF00FF00))); // restore undid the transform

    struct Probe {
        int x, y;
        uint32_t color;
    };
    for (Probe p :
        {Probe {20, 20, 0xFFFF0000}, Probe {9, 20, 0}, Probe {31, 20, 0}, Probe {78, 10, 0xFFFF0000}, Probe {81, 10, 0},
            Probe {81, 30, 0xFFFF0000}, Probe {28, 70, 0xFFFF0000}, Probe {31, 70, 0}, Probe {20, 70, 0xFF00FF00}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(surface.pixel(p.x, p.y), Color(p.color));
    }
}

TEST(Canvas, BlurSpreadsTheShapeBeyondItsEdge)
{
    Surface surface(60, 60);
    Canvas canvas(surface);
    Paint glow = fill(Color(0xFFFFFFFF));
    glow.maskFilterBlurSigma = 3.0;
    canvas.drawCircle({30, 30}, 10, glow);
    EXPECT_GT(surface.pixel(30, 30).alpha(), 240); // the middle stays nearly solid
    EXPECT_GT(surface.pixel(42, 30).alpha(), 10); // outside the radius, inside the blur's reach
    EXPECT_LT(surface.pixel(40, 30).alpha(), 200); // the edge is soft
    EXPECT_EQ(surface.pixel(55, 30).alpha(), 0);
}

TEST(Canvas, ABlurRepeatedAtAnotherWholePixelIsTheSameBlurMoved)
{
    auto glowAt = [](Offset centre, double radius) {
        auto surface = std::make_unique<Surface>(80, 80);
        Canvas canvas(*surface);
        Paint glow = fill(Color(0xFFFFFFFF));
        glow.maskFilterBlurSigma = 3.0;
        canvas.drawCircle(centre, radius, glow);
        return surface;
    };
    auto const first = glowAt({30, 30}, 10);
    auto const moved = glowAt({37, 33}, 10);
    auto const smaller = glowAt({30, 30}, 6);
    bool differs = false;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 70; ++x) {
            ASSERT_EQ(moved->pixel(x + 7, y + 3), first->pixel(x, y)) << x << "," << y;
            differs = differs || smaller->pixel(x, y) != first->pixel(x, y);
        }
    EXPECT_TRUE(differs) << "another shape is blurred afresh";
}

// Blurred lines and circles are found again by what decides them, without drawing them: each one drawn after the
// others (some of them again, moved by whole or part pixels, under a clip, at another scale) comes out as it does
// drawn alone on a thread that has blurred nothing yet.
TEST(Canvas, ABlurredShapeFoundAgainIsTheShapeDrawnAfresh)
{
    struct Case {
        char const* name;
        bool circle;
        Offset at;
        double size; // the radius, or the line's length
        uint32_t color;
        double width; // the stroke's, 0 for a fill
        double sigma;
        double scale;
        bool clipped;
    };
    const Case cases[] = {
        {"line", false, {30, 30}, 16, 0xFFFFFFFF, 1.5, 2, 1, false},
        {"line again", false, {30, 30}, 16, 0xFFFFFFFF, 1.5, 2, 1, false},
        {"line moved whole pixels", false, {37, 21}, 16, 0xFFFFFFFF, 1.5, 2, 1, false},
        {"line moved part of a pixel", false, {37.25, 21.25}, 16, 0xFFFFFFFF, 1.5, 2, 1, false},
        {"line longer", false, {37, 21}, 17, 0xFFFFFFFF, 1.5, 2, 1, false},
        {"line wider", false, {37, 21}, 16, 0xFFFFFFFF, 3, 2, 1, false},
        {"line in another colour", false, {37, 21}, 16, 0xFF2040FF, 1.5, 2, 1, false},
        {"line blurred more", false, {37, 21}, 16, 0xFFFFFFFF, 1.5, 3, 1, false},
        {"line scaled", false, {15, 15}, 8, 0xFFFFFFFF, 0.75, 1, 2, false},
        {"line clipped", false, {30, 30}, 16, 0xFFFFFFFF, 1.5, 2, 1, true},
        {"glow", true, {40, 40}, 12, 0xFFFFFFFF, 0, 3, 1, false},
        {"glow moved whole pixels", true, {45, 33}, 12, 0xFFFFFFFF, 0, 3, 1, false},
        {"glow moved part of a pixel", true, {45.25, 33.5}, 12, 0xFFFFFFFF, 0, 3, 1, false},
        {"glow smaller", true, {45, 33}, 11, 0xFFFFFFFF, 0, 3, 1, false},
        {"ring", true, {45, 33}, 12, 0xFFFFFFFF, 2, 3, 1, false},
        {"glow clipped", true, {40, 40}, 12, 0xFFFFFFFF, 0, 3, 1, true},
        {"glow again", true, {40, 40}, 12, 0xFFFFFFFF, 0, 3, 1, false},
        {"large glow (a layer of 100 kB)", true, {45, 45}, 30, 0xFFFFFFFF, 0, 3, 2, false},
        {"large glow again", true, {45, 45}, 30, 0xFFFFFFFF, 0, 3, 2, false},
        {"line after the others", false, {30, 30}, 16, 0xFFFFFFFF, 1.5, 2, 1, false},
    };
    static constexpr int kSize = 180;
    auto draw = [](Case const& c) {
        auto surface = std::make_unique<Surface>(kSize, kSize);
        Canvas canvas(*surface);
        canvas.scale(c.scale, c.scale);
        if (c.clipped)
            canvas.clipRect(Rect::fromLTRB(0, 0, kSize / c.scale, (c.at.dy + 2) / c.scale));
        Paint paint = c.width > 0 ? stroke(Color(c.color), c.width, StrokeCap::round) : fill(Color(c.color));
        paint.maskFilterBlurSigma = c.sigma;
        if (c.circle)
            canvas.drawCircle(c.at, c.size, paint);
        else
            canvas.drawLine(c.at, c.at + Offset {c.size, c.size / 2}, paint);
        return surface;
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const found = draw(c);
        std::unique_ptr<Surface> fresh;
        std::thread([&] { fresh = draw(c); }).join();
        int inked = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                ASSERT_EQ(found->pixel(x, y), fresh->pixel(x, y)) << x << "," << y;
                inked += found->pixel(x, y).alpha() > 0;
            }
        EXPECT_GT(inked, 20);
    }
}

// Lines, circles and paths without a blur, drawn by a painter that draws the same shapes again and again, are drawn
// from their coverage, found again by what decides it: over any pixels beneath, at whole or part pixels, on a band of
// a window's rows and at any scale, each comes out as Cairo strokes or fills it there, the first time and again;
// where the target or a clip cuts it, it is drawn straight away, alike.
// Runs a check for each shape at each place, at scales 1, 1.5 and 2, over each background, naming them in a trace.
template <typename Shape, size_t Shapes, size_t Places, typename Check>
void atEveryPlacing(const Shape (&shapes)[Shapes], const Place (&places)[Places], Check&& check)
{
    for (Shape const& shape : shapes)
        for (Place const& where : places)
            for (double scale : {1.0, 1.5, 2.0})
                for (int kind = 0; kind < 3; ++kind) {
                    SCOPED_TRACE(std::string(shape.name) + ", " + where.name + ", scale " + std::to_string(scale)
                        + ", background " + std::to_string(kind));
                    check(shape, where, scale, kind);
                }
}

TEST(Canvas, AShapeDrawnFromItsCoverageIsWhatCairoDraws)
{
    enum class Kind { line, circle, path };
    struct Shape {
        char const* name;
        Kind kind;
        double size; // the radius, the line's length or the path's
        uint32_t color;
        double width; // the stroke's, 0 for a fill
        StrokeCap cap;
        StrokeJoin join;
    };
    const Shape shapes[] = {
        {"black line with round caps", Kind::line, 16, 0xFF000000, 1.5, StrokeCap::round, StrokeJoin::miter},
        {"slanted line with square caps", Kind::line, 11, 0xFF2080C0, 3, StrokeCap::square, StrokeJoin::miter},
        {"white ring", Kind::circle, 12, 0xFFFFFFFF, 3, StrokeCap::butt, StrokeJoin::miter},
        {"thin black ring", Kind::circle, 12, 0xFF000000, 1, StrokeCap::butt, StrokeJoin::miter},
        {"translucent disc", Kind::circle, 9, 0x33FFFFFF, 0, StrokeCap::butt, StrokeJoin::miter},
        {"stroked path with round joins", Kind::path, 14, 0xFF000000, 1.4, StrokeCap::round, StrokeJoin::round},
        {"path with sharp miters", Kind::path, 14, 0xFF20C040, 2, StrokeCap::butt, StrokeJoin::miter},
        {"filled path", Kind::path, 14, 0xCC3366FF, 0, StrokeCap::butt, StrokeJoin::miter},
        // Colours of other opacities, blended through the coverage as Cairo masks them.
        {"faint green ring", Kind::circle, 11, 0x0A80FF20, 2, StrokeCap::butt, StrokeJoin::miter},
        {"half-transparent red line", Kind::line, 14, 0x80FF0000, 2.5, StrokeCap::round, StrokeJoin::miter},
        {"nearly opaque blue disc", Kind::circle, 7, 0xFE2040C0, 0, StrokeCap::butt, StrokeJoin::miter},
        {"barely visible stroked path", Kind::path, 14, 0x06FFFFFF, 3, StrokeCap::round, StrokeJoin::round},
    };
    const Place places[] = {
        {"whole pixels", {50, 50}, false, false},
        {"half pixels", {50.5, 49.5}, false, false},
        {"part pixels", {51.37, 48.61}, true, false},
        {"cut by the target's edge", {8, 50}, false, false},
        {"under a clip", {50.3, 50.7}, false, true},
    };
    // A zigzag closed by a curve: sharp corners, a curve and a self-crossing.
    auto zigzag = [](Offset at, double size) {
        Path path;
        path.moveTo(at.dx, at.dy);
        path.lineTo(at.dx + size, at.dy + size / 4);
        path.lineTo(at.dx + size / 5, at.dy + size / 2);
        path.lineTo(at.dx + size, at.dy + size);
        path.quadraticBezierTo(at.dx - size / 2, at.dy + size, at.dx + size / 3, at.dy - size / 6);
        path.close();
        return path;
    };
    auto drawWithCairo = [](cairo_t* cr, Shape const& shape, Place const& where, Offset end, Path const& path,
                             Paint const& paint) {
        if (shape.kind == Kind::circle) {
            cairo_new_sub_path(cr);
            cairo_arc(cr, where.at.dx, where.at.dy, shape.size, 0, 2 * M_PI);
            cairo_close_path(cr);
        } else if (shape.kind == Kind::line) {
            cairo_move_to(cr, where.at.dx, where.at.dy);
            cairo_line_to(cr, end.dx, end.dy);
        } else {
            appendPathToCairo(cr, path);
        }
        setSourceColor(cr, paint.color);
        if (shape.width > 0) {
            cairo_set_line_width(cr, shape.width);
            cairo_set_line_cap(cr,
                shape.cap == StrokeCap::round        ? CAIRO_LINE_CAP_ROUND
                    : shape.cap == StrokeCap::square ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
            cairo_set_line_join(cr, shape.join == StrokeJoin::round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
            cairo_set_miter_limit(cr, paint.strokeMiterLimit);
            cairo_stroke(cr);
        } else {
            cairo_fill(cr);
        }
    };
    auto draw = [&](Shape const& shape, Place const& where, double scale, int kind, bool byCairo) {
        auto surface = backgroundSurface(kind);
        const Offset end = where.at + Offset {shape.size, shape.size / 3};
        const Path path = zigzag(where.at, shape.size);
        Paint paint = shape.width > 0 ? stroke(Color(shape.color), shape.width, shape.cap) : fill(Color(shape.color));
        paint.strokeJoin = shape.join;
        drawAtPlace(*surface, where, scale, where.at.dy + shape.size / 6 + 0.5, [&](Canvas& canvas) {
            if (!byCairo) {
                canvas.setReusesCoverage(true);
                if (shape.kind == Kind::circle)
                    canvas.drawCircle(where.at, shape.size, paint);
                else if (shape.kind == Kind::line)
                    canvas.drawLine(where.at, end, paint);
                else
                    canvas.drawPath(path, paint);
                return;
            }
            drawWithCairo(canvas.cairoContext(), shape, where, end, path, paint);
        });
        return surface;
    };
    atEveryPlacing(shapes, places, [&](Shape const& shape, Place const& where, double scale, int kind) {
        auto const cairo = draw(shape, where, scale, kind, true);
        auto const first = draw(shape, where, scale, kind, false);
        auto const again = draw(shape, where, scale, kind, false);
        int inked = 0;
        for (int y = 0; y < kPlaceSize; ++y)
            for (int x = 0; x < kPlaceSize; ++x) {
                ASSERT_EQ(first->pixel(x, y), cairo->pixel(x, y)) << x << "," << y;
                ASSERT_EQ(again->pixel(x, y), cairo->pixel(x, y)) << x << "," << y;
                inked += cairo->pixel(x, y) != Color(backgroundPixel(kind, x, y));
            }
        EXPECT_GT(inked, 20);
    });
}

// A drawing whose shapes are kept as their coverage lands on the pixels as drawing it straight does, and the record
// draws it again alike on other pixels, wholly or in a few rectangles: fills and strokes of any opacity, caps, joins
// and dashes, at whole and part pixels, cut by the device's edge, at any scale. Under a clip, and for text, the
// drawing is drawn straight and the record says it is incomplete.
TEST(Canvas, ADrawingKeptAsCoverageIsDrawnAgainAsCairoDrawsIt)
{
    struct Shape {
        char const* name;
        std::function<void(Canvas&, Offset)> draw;
    };
    auto zigzag = [](Offset at) {
        Path path;
        path.moveTo(at.dx, at.dy);
        path.lineTo(at.dx + 40, at.dy + 10);
        path.lineTo(at.dx + 8, at.dy + 20);
        path.lineTo(at.dx + 40, at.dy + 40);
        path.quadraticBezierTo(at.dx - 20, at.dy + 40, at.dx + 13, at.dy - 7);
        path.close();
        return path;
    };
    auto dashedStroke = [](Color c, double width, StrokeCap cap, StrokeJoin join) {
        Paint p = stroke(c, width, cap);
        p.strokeJoin = join;
        return p;
    };
    const Shape shapes[] = {
        {"self-crossing fill", [&](Canvas& c, Offset at) { c.drawPath(zigzag(at), fill(Color(0xFF2196F3))); }},
        {"translucent fill over an opaque one",
            [&](Canvas& c, Offset at) {
                c.drawPath(zigzag(at), fill(Color(0xFF4CAF50)));
                c.drawPath(zigzag(at + Offset {9.3, 4.6}), fill(Color(0x66FFFF00)));
            }},
        {"stroke with round joins",
            [&](Canvas& c, Offset at) {
                c.drawPath(zigzag(at), dashedStroke(Color(0xC0F44336), 5, StrokeCap::round, StrokeJoin::round));
            }},
        {"stroke with miters",
            [&](Canvas& c, Offset at) {
                c.drawPath(zigzag(at), dashedStroke(Color(0xFF000000), 3, StrokeCap::butt, StrokeJoin::miter));
            }},
        {"line with round caps and an open head",
            [&](Canvas& c, Offset at) {
                const Paint p = dashedStroke(Color(0xFF0000FF), 4, StrokeCap::round, StrokeJoin::round);
                c.drawLine(at, at + Offset {45, 30}, p);
                Path head;
                head.moveTo(at.dx + 30, at.dy + 32);
                head.lineTo(at.dx + 45, at.dy + 30);
                head.lineTo(at.dx + 38, at.dy + 16);
                c.drawPath(head, p);
            }},
        {"rounded box and ring",
            [&](Canvas& c, Offset at) {
                c.drawRRect(
                    RRect::fromRectAndRadius(Rect::fromLTWH(at.dx, at.dy, 37.3, 21.7), 4), fill(Color(0xCC000000)));
                c.drawCircle(at + Offset {20, 20}, 14.2, stroke(Color(0x80FFFFFF), 2));
            }},
    };
    const Place places[] = {
        {"whole pixels", {50, 50}, false, false},
        {"part pixels", {51.37, 48.61}, false, false},
        {"on a band", {50.5, 36.25}, true, false},
        {"cut by the device's left edge", {-9.6, 60.2}, false, false},
        {"cut by its bottom right", {131.2, 139.7}, false, false},
        {"under a clip", {50.3, 50.7}, false, true},
    };
    auto words = [](Surface const& s) { return reinterpret_cast<const uint32_t*>(s.data()); };
    atEveryPlacing(shapes, places, [&](Shape const& shape, Place const& where, double scale, int kind) {
        const Offset at = where.at / scale;
        CoverageRecord record;
        auto const kept = backgroundSurface(kind);
        drawAtPlace(*kept, where, scale, where.at.dy + 0.4, [&](Canvas& canvas) {
            canvas.recordCoverageInto(&record);
            shape.draw(canvas, at);
        });
        auto const cairo = backgroundSurface(kind);
        drawAtPlace(*cairo, where, scale, where.at.dy + 0.4, [&](Canvas& canvas) { shape.draw(canvas, at); });
        int inked = 0;
        for (int i = 0; i < kPlaceSize * kPlaceSize; ++i) {
            ASSERT_EQ(words(*kept)[i], words(*cairo)[i]) << i % kPlaceSize << "," << i / kPlaceSize;
            inked += words(*cairo)[i] != backgroundPixel(kind, i % kPlaceSize, i / kPlaceSize);
        }
        EXPECT_GT(inked, 20);
        EXPECT_EQ(record.complete(), !where.clipped);
        if (!record.complete() || where.band)
            return;
        // Again on other pixels: all of them, or only those of two rectangles.
        for (bool inParts : {false, true}) {
            auto const again = backgroundSurface(kind);
            std::vector<Rect> parts {Rect::fromLTWH(0, 0, kPlaceSize, kPlaceSize)};
            if (inParts)
                parts = {Rect::fromLTRB(0, 32, 64, 96), Rect::fromLTRB(96, 32, 160, 96)};
            Canvas canvas(*again);
            canvas.drawRecorded(record, parts);
            for (int y = 0; y < kPlaceSize; ++y)
                for (int x = 0; x < kPlaceSize; ++x) {
                    const bool drawn = std::any_of(parts.begin(), parts.end(), [&](const Rect& r) {
                        return r.contains({x + 0.5, y + 0.5});
                    });
                    ASSERT_EQ(words(*again)[y * kPlaceSize + x],
                        drawn ? words(*cairo)[y * kPlaceSize + x] : backgroundPixel(kind, x, y))
                        << x << "," << y << (inParts ? " in parts" : "");
                }
        }
    });
    // Text is drawn straight.
    CoverageRecord record;
    Surface surface(kPlaceSize, kPlaceSize);
    Canvas canvas(surface);
    canvas.recordCoverageInto(&record);
    TextPainter text("Kept", TextStyle {});
    text.layout();
    text.paint(canvas, {10, 10});
    EXPECT_FALSE(record.complete());
}

// A layer whose drawing throws is let go with its context: nothing holds them but the caller's own references, and
// the canvas draws on.
TEST(Canvas, ALayerWhoseDrawingThrowsIsReleased)
{
    Surface surface(40, 40);
    Canvas canvas(surface);
    cairo_t* held = nullptr;
    EXPECT_THROW(canvas.drawLayer(2, Rect::fromLTWH(10, 10, 20, 20),
                     [&](cairo_t* cr) {
                         held = cairo_reference(cr);
                         throw std::runtime_error("drawing failed");
                     }),
        std::runtime_error);
    ASSERT_NE(held, nullptr);
    cairo_surface_t* layer = cairo_surface_reference(cairo_get_target(held));
    EXPECT_EQ(cairo_get_reference_count(held), 1u);
    cairo_destroy(held);
    EXPECT_EQ(cairo_surface_get_reference_count(layer), 1u);
    cairo_surface_destroy(layer);

    canvas.drawCircle({20, 20}, 5, fill(Color(0xFF0000FF)));
    EXPECT_EQ(surface.pixel(20, 20), Color(0xFF0000FF));
}

// A blurred shape's layer lands over the pixels beneath as Cairo composites it (OVER): over nothing, opaque colours
// and translucent ones, at whole or part pixels, on a band of a window's rows, cut by the target's edge or by a clip,
// at any scale. The layer alone is the shape blurred onto a transparent surface.
TEST(Canvas, ABlurredLayerCompositesOverThePixelsBeneathAsCairoDoes)
{
    struct Shape {
        char const* name;
        bool circle;
        double size; // the radius, or the line's length
        uint32_t color;
        double width; // the stroke's, 0 for a fill
        double sigma;
    };
    const Shape shapes[] = {
        {"white halo of a line", false, 16, 0xFFFFFFFF, 1.5, 2},
        {"white glow of a disc", true, 12, 0xFFFFFFFF, 0, 3},
        {"translucent blue ring", true, 10, 0x802040FF, 3, 1.5},
    };
    const Place places[] = {
        {"whole pixels", {50, 50}, false, false},
        {"part pixels", {51.37, 48.61}, false, false},
        {"on a band", {50.5, 36.25}, true, false},
        {"cut by the target's edge", {4, 150}, false, false},
        {"under a clip", {50.3, 50.7}, false, true},
    };
    for (Shape const& shape : shapes)
        for (Place const& where : places)
            for (double scale : {1.0, 1.5, 2.0}) {
                Paint paint = shape.width > 0 ? stroke(Color(shape.color), shape.width, StrokeCap::round)
                                              : fill(Color(shape.color));
                paint.maskFilterBlurSigma = shape.sigma;
                auto drawShape = [&](Canvas& canvas) {
                    if (shape.circle)
                        canvas.drawCircle(where.at / scale, shape.size, paint);
                    else
                        canvas.drawLine(
                            where.at / scale, where.at / scale + Offset {shape.size, shape.size / 2}, paint);
                };
                Surface layer(kPlaceSize, kPlaceSize);
                {
                    Canvas canvas(layer);
                    canvas.scale(scale, scale);
                    drawShape(canvas);
                }
                for (int kind = 0; kind < 3; ++kind) {
                    SCOPED_TRACE(std::string(shape.name) + ", " + where.name + ", scale " + std::to_string(scale)
                        + ", background " + std::to_string(kind));
                    auto const drawn = backgroundSurface(kind);
                    drawAtPlace(*drawn, where, scale, where.at.dy + 0.4, drawShape);
                    auto const cairo = backgroundSurface(kind);
                    drawAtPlace(*cairo, where, scale, where.at.dy + 0.4, [&](Canvas& canvas) {
                        cairo_t* cr = canvas.cairoContext();
                        cairo_identity_matrix(cr);
                        cairo_set_source_surface(cr, layer.cairoSurface(), 0, 0);
                        cairo_paint(cr);
                    });
                    auto const* words = reinterpret_cast<uint32_t const*>(std::as_const(*drawn).data());
                    auto const* expected = reinterpret_cast<uint32_t const*>(std::as_const(*cairo).data());
                    int inked = 0;
                    for (int y = 0; y < kPlaceSize; ++y)
                        for (int x = 0; x < kPlaceSize; ++x) {
                            ASSERT_EQ(words[y * kPlaceSize + x], expected[y * kPlaceSize + x]) << x << "," << y;
                            inked += expected[y * kPlaceSize + x] != backgroundPixel(kind, x, y);
                        }
                    EXPECT_GT(inked, 20);
                }
            }
}

// A canvas remembers whether its clip cuts anything between shapes: a clip set, or taken back by a restore, between
// two shapes drawn from kept coverage or blurred layers counts for the next one as on a canvas made afresh.
TEST(Canvas, AClipChangedBetweenShapesCountsForTheNext)
{
    static constexpr int kSize = 120;
    Paint glow = fill(Color(0xFFFFFFFF));
    glow.maskFilterBlurSigma = 3.0;
    const Paint ring = stroke(Color(0xFF000000), 1.5);
    auto shapesAt = [&](Canvas& canvas, Offset at) {
        canvas.setReusesCoverage(true);
        canvas.drawCircle(at, 12, glow);
        canvas.drawCircle(at, 12, ring);
        canvas.setReusesCoverage(false);
    };
    const Rect clip = Rect::fromLTRB(0, 0, 55.5, kSize);
    for (double scale : {1.0, 1.5}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Surface once(kSize, kSize);
        {
            Canvas canvas(once);
            canvas.scale(scale, scale);
            shapesAt(canvas, {30, 30});
            canvas.save();
            canvas.clipRect(clip);
            shapesAt(canvas, {50, 60});
            canvas.restore();
            shapesAt(canvas, {30, 90});
        }
        Surface afresh(kSize, kSize);
        {
            Canvas canvas(afresh);
            canvas.scale(scale, scale);
            shapesAt(canvas, {30, 30});
        }
        {
            Canvas canvas(afresh);
            canvas.scale(scale, scale);
            canvas.clipRect(clip);
            shapesAt(canvas, {50, 60});
        }
        {
            Canvas canvas(afresh);
            canvas.scale(scale, scale);
            shapesAt(canvas, {30, 90});
        }
        auto const* words = reinterpret_cast<uint32_t const*>(std::as_const(once).data());
        auto const* expected = reinterpret_cast<uint32_t const*>(std::as_const(afresh).data());
        for (int i = 0; i < kSize * kSize; ++i)
            ASSERT_EQ(words[i], expected[i]) << i % kSize << "," << i / kSize;
    }
}

// A window repaints a region on a band of its rows, or under a clip of whole rows: a long path of which a few rows
// are drawn (Cairo is given only what crosses them) fills those rows as it fills them drawn whole.
TEST(Canvas, AFillDrawnOnSomeRowsMatchesTheWholeFillThere)
{
    Path wave;
    wave.moveTo(5.3, 40.2);
    for (int i = 1; i <= 120; ++i)
        wave.quadraticBezierTo(5 + i * 1.6, 40 + 30 * std::sin(i * 0.21), 6 + i * 1.6, 42 + 28 * std::sin(i * 0.23));
    for (int i = 120; i >= 1; --i)
        wave.lineTo(6 + i * 1.6, 52 + 28 * std::sin(i * 0.23) + (i % 5) * 0.3);
    wave.cubicTo(4, 60, 2, 50, 5.3, 40.2);
    wave.close();
    wave.moveTo(100, 5);
    wave.lineTo(130, 95);
    wave.lineTo(70, 95); // left open: the fill closes it
    Transform const placed {1.5, 0, 0, 1.5, 3.25, 2};
    constexpr int kWidth = 320, kHeight = 160;
    auto drawWave = [&](Canvas& canvas) {
        canvas.setTransform(placed);
        canvas.drawPath(wave, fill(Color(0xCC3366FF)));
    };
    Surface whole(kWidth, kHeight);
    {
        Canvas canvas(whole);
        drawWave(canvas);
    }
    struct Rows {
        int top, count;
    };
    std::vector<Rows> bands {Rows {0, 9}, Rows {40, 9}, Rows {61, 1}, Rows {70, 31}, Rows {150, 10}, Rows {0, kHeight}};
    // Every row, alone and in the few rows a pen move repaints: edges start and end at every height.
    for (int top = 0; top < kHeight; ++top)
        bands.push_back({top, 1});
    for (int top = 0; top + 6 <= kHeight; top += 5)
        bands.push_back({top, 6});
    for (Rows rows : bands) {
        SCOPED_TRACE("rows " + std::to_string(rows.top) + " + " + std::to_string(rows.count));
        Surface band(kWidth, rows.count);
        {
            Canvas canvas(band, DevicePart {0, rows.top, kWidth, kHeight});
            drawWave(canvas);
        }
        Surface clipped(kWidth, kHeight);
        {
            Canvas canvas(clipped);
            canvas.clipRect(Rect::fromLTWH(0, rows.top, kWidth, rows.count));
            drawWave(canvas);
        }
        // Only some columns matter: exactly as the whole fill there, or within one of Cairo's 15 sub-rows of
        // coverage when the fill may leave out what lies beside them.
        Rect const interest = Rect::fromLTWH(90, rows.top, 80, rows.count);
        Surface exact(kWidth, rows.count), near(kWidth, rows.count);
        for (auto [surface, mode] :
            {std::pair {&exact, Canvas::RegionFill::exact}, std::pair {&near, Canvas::RegionFill::withinSubRow}}) {
            Canvas canvas(*surface, DevicePart {0, rows.top, kWidth, kHeight});
            canvas.setRegionOfInterest(interest);
            canvas.setTransform(placed);
            canvas.drawPath(wave, fill(Color(0xCC3366FF)), mode);
        }
        auto word = [](Surface const& s, int x, int y) {
            uint32_t w;
            std::memcpy(&w, s.data() + static_cast<size_t>(s.stride()) * y + static_cast<size_t>(x) * 4, 4);
            return w;
        };
        for (int y = rows.top; y < rows.top + rows.count; ++y)
            for (int x = 0; x < kWidth; ++x) {
                ASSERT_EQ(band.pixel(x, y - rows.top), whole.pixel(x, y)) << x << "," << y;
                ASSERT_EQ(clipped.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
                if (!interest.contains({x + 0.5, y + 0.5}))
                    continue;
                ASSERT_EQ(word(exact, x, y - rows.top), word(whole, x, y)) << x << "," << y;
                for (int shift : {0, 8, 16, 24})
                    ASSERT_LE(std::abs(int((word(near, x, y - rows.top) >> shift) & 0xFF)
                                  - int((word(whole, x, y) >> shift) & 0xFF)),
                        255 / 15)
                        << x << "," << y;
            }
    }
}

TEST(Canvas, ImageRectMapsTheSourceRectangleOntoTheDestination)
{
    // A 4 x 1 image of four colours; its middle two pixels drawn over a 40 x 10 destination.
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    auto image = Image::fromPixels(rgba, 4, 1, PixelFormat::rgba8888);
    Surface surface(50, 20);
    Canvas canvas(surface);
    canvas.drawImageRect(*image, Rect::fromLTWH(1, 0, 2, 1), Rect::fromLTWH(5, 5, 40, 10), Paint());
    EXPECT_EQ(surface.pixel(10, 10), Color(0xFF00FF00));
    EXPECT_EQ(surface.pixel(40, 10), Color(0xFF0000FF));
    EXPECT_EQ(surface.pixel(3, 10), Color(0));
    EXPECT_EQ(surface.pixel(46, 10), Color(0));

    // A source half past the image's right edge fills only the destination's left half.
    Surface cut(50, 20);
    Canvas cutCanvas(cut);
    cutCanvas.drawImageRect(*image, Rect::fromLTWH(2, 0, 4, 1), Rect::fromLTWH(5, 5, 40, 10), Paint());
    EXPECT_EQ(cut.pixel(10, 10), Color(0xFF0000FF));
    EXPECT_EQ(cut.pixel(20, 10), Color(0xFFFFFFFF));
    EXPECT_EQ(cut.pixel(30, 10), Color(0));
}

TEST(TextPainter, MeasuresWithoutAWindowAndPaintsInsideItsBox)
{
    TextStyle normal;
    normal.fontSize = 16;
    TextPainter regular("Hello", normal);
    regular.layout();
    TextStyle boldStyle = normal;
    boldStyle.fontWeight = FontWeight::bold;
    TextPainter bold("Hello", boldStyle);
    bold.layout();
    EXPECT_GT(regular.width(), 20);
    EXPECT_GT(bold.width(), regular.width());
    // Painted text and the stored text box bounds agree on the size.
    TextMetrics measured = TextMeasurer::shared().measure("Hello", 16, FontWeight::bold);
    EXPECT_EQ(bold.width(), measured.width);
    EXPECT_EQ(bold.height(), measured.height);
    EXPECT_NEAR(regular.height(), 16 * 1.17, 1.0);
    TextPainter twoLines("Hello\nHello", normal);
    twoLines.layout();
    EXPECT_NEAR(twoLines.height(), 2 * regular.height(), 0.5);
    EXPECT_NEAR(twoLines.width(), regular.width(), 0.01);

    Surface surface(100, 40);
    Canvas canvas(surface);
    TextStyle shadowed = boldStyle;
    shadowed.color = Color(0xFFFFFFFF);
    shadowed.shadows = {Shadow {Color(0xFF000000), {0, 6}, 4}};
    TextPainter text("Hello", shadowed);
    text.layout();
    text.paint(canvas, {10, 5});
    int white = 0, shadow = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x) {
            Color c = surface.pixel(x, y);
            // The box, grown by the shadow's offset and the blur's reach (3 sigma, sigma = 4 x 0.57735 + 0.5).
            bool inBox = x >= 1 && x < 10 + text.width() + 9 && y >= 2 && y < 5 + text.height() + 15;
            if (c.alpha() > 0 && !inBox)
                ++outside;
            if (c.alpha() > 200 && c.red() > 240)
                ++white;
            if (c.alpha() > 60 && c.red() < 40 && y > 5 + text.height())
                ++shadow;
        }
    EXPECT_GT(white, 20);
    EXPECT_GT(shadow, 5); // the shadow shows below the text
    EXPECT_EQ(outside, 0);
}

TEST(TextPainter, IconFamiliesDrawAVectorGlyphPerCodePointInAnEmSquare)
{
    TextStyle style;
    style.fontFamily = kToolIconFontFamily;
    style.fontSize = 20;
    TextPainter glyph("\uE8D7", style);
    glyph.layout();
    EXPECT_EQ(glyph.size(), (Size {20, 20}));
    for (char32_t cp : {0xE443, 0xE8D7, 0xF4E0, 0xF291, 0xE12E, 0xE5E4, 0xF8E5, 0xECAF, 0xF47C, 0xF254, 0xF369, 0xF8A1,
             0xF87D, 0xF185, 0xE4E3, 0xE353, 0xE156, 0xF68A, 0xF00D8, 0xF01D4, 0xF0306}) {
        SCOPED_TRACE(static_cast<unsigned>(cp));
        EXPECT_TRUE(hasIconGlyph(cp));
        Surface surface(30, 30);
        Canvas canvas(surface);
        drawIconGlyph(canvas, cp, Rect::fromLTWH(5, 5, 20, 20), Color(0xFF000000));
        int inked = 0, outside = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                if (surface.pixel(x, y).alpha() > 0)
                    (x >= 4 && x <= 25 && y >= 4 && y <= 25 ? inked : outside)++;
        EXPECT_GT(inked, 15);
        EXPECT_EQ(outside, 0);
    }
}

} // namespace
} // namespace inkvane

namespace inkvane {
namespace {

// A layer of the device's size composited over drawn pixels, on the whole target or a band of its rows, everywhere
// or where only some pixels matter, comes out as Cairo paints it there.
TEST(Canvas, ALayerCompositedOverDrawnPixelsIsWhatCairoPaints)
{
    struct Interest {
        char const* name;
        std::optional<Rect> pixels;
    };
    const Interest interests[] = {
        {"everywhere", std::nullopt},
        {"a rectangle of whole pixels", Rect::fromLTRB(17, 41, 93, 77)},
        {"a rectangle reaching past the band", Rect::fromLTRB(0, 10, 160, 150)},
        {"a rectangle of part pixels", Rect::fromLTRB(17.5, 41.25, 93.75, 77.5)},
    };
    const Place places[] = {
        {"whole target", {}, false, false},
        {"band", {}, true, false},
        {"under a clip", {}, false, true},
    };
    for (int layerKind : {1, 2})
        for (Interest const& interest : interests)
            for (Place const& where : places)
                for (int kind = 0; kind < 3; ++kind) {
                    SCOPED_TRACE(std::string(interest.name) + ", " + where.name + ", layer " + std::to_string(layerKind)
                        + ", background " + std::to_string(kind));
                    // The pattern of a background, turned over its diagonal.
                    auto const layer = std::make_unique<Surface>(kPlaceSize, kPlaceSize);
                    for (int y = 0; y < kPlaceSize; ++y)
                        for (int x = 0; x < kPlaceSize; ++x)
                            reinterpret_cast<uint32_t*>(layer->data())[y * kPlaceSize + x]
                                = backgroundPixel(layerKind, y, x);
                    // Cairo's own paint, and the canvas's.
                    auto draw = [&](bool byCairo) {
                        auto surface = backgroundSurface(kind);
                        drawAtPlace(*surface, where, 1, 70, [&](Canvas& canvas) {
                            if (interest.pixels)
                                canvas.setRegionOfInterest(*interest.pixels);
                            if (!byCairo) {
                                canvas.drawSurface(*layer);
                                return;
                            }
                            cairo_t* cr = canvas.cairoContext();
                            cairo_save(cr);
                            cairo_identity_matrix(cr);
                            cairo_set_source_surface(cr, layer->cairoSurface(), 0, 0);
                            if (interest.pixels) {
                                const Rect r = *interest.pixels;
                                cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
                                cairo_clip(cr);
                            }
                            cairo_paint(cr);
                            cairo_restore(cr);
                        });
                        return surface;
                    };
                    auto const cairo = draw(true), blended = draw(false);
                    int changed = 0;
                    for (int y = 0; y < kPlaceSize; ++y)
                        for (int x = 0; x < kPlaceSize; ++x) {
                            const Color pixel = blended->pixel(x, y);
                            ASSERT_EQ(pixel, cairo->pixel(x, y)) << x << "," << y;
                            changed += pixel != Color(backgroundPixel(kind, x, y));
                        }
                    EXPECT_GT(changed, 500);
                }
}

// Rectangles filled beside the pixels that are drawn, or that matter, leave those pixels as a whole paint does: just
// beside them, a pixel or a part of one away, or reaching into them by a part of a pixel; and the shape drawn after
// them comes out the same.
TEST(Canvas, RectanglesBesideTheDrawnPixelsLeaveThemAsAWholePaintDoes)
{
    const std::optional<Rect> interests[] = {std::nullopt, Rect::fromLTRB(40, 50, 100, 90)};
    const Rect rects[] = {Rect::fromLTRB(10, 0, 30, 20), Rect::fromLTRB(0, 0, 1, 1), Rect::fromLTRB(20, 28, 60, 29.5),
        Rect::fromLTRB(20, 28, 60, 30.4), Rect::fromLTRB(101, 60, 120, 70), Rect::fromLTRB(100.3, 60, 120, 70),
        Rect::fromLTRB(99.6, 60, 120, 70), Rect::fromLTRB(50, 90, 60, 91), Rect::fromLTRB(50, 89.2, 60, 100),
        Rect::fromLTRB(0, 131, 160, 140), Rect::fromLTRB(20, 129.5, 60, 140)};
    for (double scale : {1.0, 1.5})
        for (auto const& interest : interests)
            for (Rect const& r : rects) {
                SCOPED_TRACE(
                    "scale " + std::to_string(scale) + (interest ? ", interest" : "") + ", rect " + r.toString());
                auto draw = [&](Canvas& canvas) {
                    canvas.drawRect(r, fill(Color(0xC0206080)));
                    canvas.drawCircle({60, 70}, 25.3, fill(Color(0x80E04020)));
                };
                Surface whole(kPlaceSize, kPlaceSize);
                {
                    Canvas canvas(whole);
                    canvas.scale(scale, scale);
                    draw(canvas);
                }
                Surface banded(kPlaceSize, kPlaceSize);
                drawAtPlace(banded, {"band", {}, true, false}, 1, 0, [&](Canvas& canvas) {
                    if (interest)
                        canvas.setRegionOfInterest(*interest);
                    canvas.scale(scale, scale);
                    draw(canvas);
                });
                const Rect matter = interest.value_or(Rect::fromLTRB(0, 30, kPlaceSize, kPlaceSize - 30));
                for (int y = int(matter.top); y < int(matter.bottom); ++y)
                    for (int x = int(matter.left); x < int(matter.right); ++x)
                        ASSERT_EQ(banded.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
            }
}

TEST(Canvas, SurfaceLayersCopyOntoClearedTargetsAndCompositeOverDrawnOnes)
{
    Surface layer(20, 20);
    {
        Canvas c(layer);
        c.drawRect(Rect::fromLTWH(0, 0, 10, 20), fill(Color(0x800000FF)));
    }
    Surface target(20, 20);
    target.clear(Color(0xFFFF0000));
    target.clear(); // deferred, yet reads see it
    EXPECT_TRUE(target.isClear());
    EXPECT_EQ(target.pixel(15, 5), Color(0));
    {
        Canvas c(target);
        c.drawSurface(layer);
    }
    EXPECT_FALSE(target.isClear());
    EXPECT_EQ(target.pixel(5, 5), layer.pixel(5, 5));
    EXPECT_EQ(target.pixel(15, 5), Color(0));

    // Over red, the half-transparent blue blends; outside a clip nothing changes.
    Surface drawn(20, 20);
    drawn.clear(Color(0xFFFF0000));
    Surface clipped(20, 20);
    {
        Canvas c(drawn);
        c.drawSurface(layer);
        Canvas k(clipped);
        k.clipRect(Rect::fromLTWH(0, 0, 5, 20));
        k.drawSurface(layer);
    }
    EXPECT_EQ(drawn.pixel(5, 5).alpha(), 255);
    EXPECT_GT(drawn.pixel(5, 5).red(), 100);
    EXPECT_GT(drawn.pixel(5, 5).blue(), 100);
    EXPECT_EQ(clipped.pixel(2, 5), layer.pixel(2, 5));
    EXPECT_EQ(clipped.pixel(7, 5), Color(0));
}

} // namespace
} // namespace inkvane
