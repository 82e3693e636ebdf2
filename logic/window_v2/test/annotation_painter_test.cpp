#include "logic/window_v2/annotation_painter.hpp"

#include "logic/window_v2/services/window_v2_state.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/surface.hpp"
#include "logic/window_v2/test/test_images.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

namespace inkvane {

void PrintTo(Color const& c, std::ostream* os) { *os << std::hex << "0x" << c.value; }

namespace {

constexpr Color kRed {0xFFFF0000};

StrokePtr make(Stroke s) { return std::make_shared<const Stroke>(std::move(s)); }

WindowV2AnnotationPainter::Fields fieldsFor(std::vector<StrokePtr> strokes, Offset origin = {})
{
    auto list = std::make_shared<PaintedStrokes>();
    StrokeId id = 0;
    for (auto& s : strokes) {
        Rect bounds = s->bounds();
        list->push_back({id++, std::move(s), bounds});
    }
    WindowV2AnnotationPainter::Fields f;
    f.strokes = list;
    f.windowOrigin = origin;
    return f;
}

std::unique_ptr<Surface> render(
    WindowV2AnnotationPainter::Fields const& fields, int w = 200, int h = 100, double scale = 1)
{
    auto surface = std::make_unique<Surface>(w, h);
    Canvas canvas(*surface);
    canvas.scale(scale, scale);
    WindowV2AnnotationPainter(fields).paint(canvas, {static_cast<double>(w), static_cast<double>(h)});
    return surface;
}

bool inked(Surface const& s, int x, int y) { return s.pixel(x, y).alpha() > 0; }

Stroke line(double length, double y, double width, StrokePattern pattern)
{
    return {
        .tool = Tools::line, .color = kRed, .width = width, .points = {{0, y}, {length, y}}, .strokePattern = pattern};
}

TEST(WindowV2AnnotationPainter, DashesFallWhereTheFittedPatternPutsThem)
{
    // Lines along y = 10, 30, 50, 70 of the worked lengths, 2 wide with round caps (1 beyond each dash end),
    // drawn at 4 pixels per point; probes are in points.
    auto s = render(
        fieldsFor({make(line(100, 10, 2, StrokePattern::dashed)), make(line(103, 30, 2, StrokePattern::dashed)),
            make(line(7, 50, 2, StrokePattern::dashed)), make(line(10, 70, 2, StrokePattern::dashed))}),
        440, 320, 4);
    struct Probe {
        double x, y;
        bool ink;
    };
    for (Probe p : {Probe {2, 10, true}, Probe {7, 10, false}, Probe {12, 10, true}, Probe {97, 10, false},
             Probe {2.5, 30, false}, Probe {7, 30, true}, Probe {12, 30, false}, Probe {101, 30, true},
             Probe {2, 50, true}, Probe {5.75, 50, false}, // [1, 4.5]; the plain pattern would reach 6
             Probe {2, 70, true}, Probe {7, 70, false}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(inked(*s, static_cast<int>(p.x * 4), static_cast<int>(p.y * 4)), p.ink);
    }
}

TEST(WindowV2AnnotationPainter, DashedMarksKeepGapsAtEveryOfferedWidth)
{
    // At every width the options offer, the clear runs along the middle of a dashed mark's ink (away from its ends)
    // are at least one pixel long and, once the width passes the plain pattern's gap, about one width long.
    struct Mark {
        char const* what;
        Stroke stroke;
        int probeY; // the row along the ink's middle, for a mark along y = 30
        int from, to; // the columns probed
    };
    for (int width = 1; width <= 20; ++width) {
        double const w = width;
        std::vector<Offset> penPoints;
        for (double x = 20; x <= 620; x += 3)
            penPoints.push_back({x, 30});
        const Mark marks[] = {
            {"line", line(620, 30, w, StrokePattern::dashed), 30, 40, 580},
            {"arrow shaft",
                {.tool = Tools::arrows,
                    .color = kRed,
                    .width = w,
                    .points = {{0, 30}, {620, 30}},
                    .strokePattern = StrokePattern::dashed},
                30, 40, 540},
            {"shape border",
                {.tool = Tools::shapes,
                    .color = kRed,
                    .width = w,
                    .startPosition = Offset {20, 30},
                    .endPosition = Offset {620, 90},
                    .shapeKind = ShapeKind::square,
                    .borderPattern = BorderPattern::dashed},
                30, 60, 580},
            // The pen's outline runs half a width above and below the points; its upper side is probed.
            {"pen",
                {.tool = Tools::draw,
                    .color = kRed,
                    .width = w,
                    .points = penPoints,
                    .pressures = std::vector<double>(penPoints.size(), 0.5),
                    .strokePattern = StrokePattern::dashed},
                30 - static_cast<int>(std::lround(w / 2)), 60, 580},
        };
        for (Mark const& m : marks) {
            SCOPED_TRACE(std::string(m.what) + " at width " + std::to_string(width));
            auto s = render(fieldsFor({make(m.stroke)}), 640, 120);
            std::vector<int> gaps;
            int run = 0;
            bool seenInk = false;
            for (int x = m.from; x < m.to; ++x) {
                if (inked(*s, x, m.probeY)) {
                    if (seenInk && run > 0)
                        gaps.push_back(run);
                    seenInk = true;
                    run = 0;
                } else {
                    ++run;
                }
            }
            if (gaps.size() < 3) {
                ADD_FAILURE() << "hardly any gaps: " << gaps.size();
                continue;
            }
            int const shortest = *std::min_element(gaps.begin(), gaps.end());
            EXPECT_GE(shortest, std::max(1, static_cast<int>(0.8 * w) - 2));
        }
    }
}

TEST(WindowV2AnnotationPainter, ArrowheadsAreOpenWingsOfTheClampedSize)
{
    for (auto [width, size] : {std::pair {2.0, 15.0}, {10.0, 40.0}, {20.0, 50.0}, {5.0, 20.0}})
        EXPECT_EQ(StrokePainter::arrowheadSize(width), size);

    // Width 2: heads of 15. Wings end at the tip − 15·(cos(θ ∓ π/5), sin(θ ∓ π/5)).
    auto s = render(fieldsFor({make({.tool = Tools::arrows,
        .color = kRed,
        .width = 2,
        .points = {{20, 50}, {120, 50}},
        .strokePattern = StrokePattern::dashed,
        .twoSidedArrow = true})}));
    struct Probe {
        int x, y;
        bool ink;
    };
    for (Probe p : {Probe {107, 58, true}, Probe {107, 41, true}, // wings at the end
             Probe {107, 62, false}, // a head of 20 would reach here
             Probe {110, 46, false}, // between wing and shaft: the head is not filled
             Probe {32, 58, true}, Probe {32, 41, true}, // the start's head (two-sided)
             Probe {60, 50, true}, Probe {67, 50, false}}) { // a dash and a gap of the shaft
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(inked(*s, p.x, p.y), p.ink);
    }
}

TEST(WindowV2AnnotationPainter, FilledShapeIgnoresItsDashedBorderAndStarOverflowsFlatRectangles)
{
    // A filled square with a dashed border pattern and a border 10 wide: filled, with no border outside it.
    auto square = render(fieldsFor({make({.tool = Tools::shapes,
        .color = kRed,
        .width = 10,
        .startPosition = Offset {120, 80},
        .endPosition = Offset {20, 20},
        .shapeKind = ShapeKind::square,
        .fillStyle = ShapeFillStyle::fill,
        .borderPattern = BorderPattern::dashed})}));
    EXPECT_EQ(square->pixel(70, 50), kRed);
    EXPECT_EQ(square->pixel(21, 21), kRed);
    EXPECT_FALSE(inked(*square, 17, 50));
    EXPECT_FALSE(inked(*square, 70, 17));

    // A star dragged over 100 x 40 has an outer radius of 50: drawn in a window 50 points lower, its centre is at
    // (50, 70) and its top tip at (50, 20), above the rectangle.
    auto star = render(fieldsFor({make({.tool = Tools::shapes,
                                     .color = kRed,
                                     .width = 2,
                                     .startPosition = Offset {0, 0},
                                     .endPosition = Offset {100, 40},
                                     .shapeKind = ShapeKind::star,
                                     .fillStyle = ShapeFillStyle::fill})},
                           {0, -50}),
        200, 140);
    auto at = [](double radius, double degrees) {
        double a = degrees * M_PI / 180;
        return std::pair {static_cast<int>(50 + radius * std::cos(a)), static_cast<int>(70 + radius * std::sin(a))};
    };
    struct Probe {
        double radius, degrees;
        bool ink;
    };
    for (Probe p : {Probe {45, -90, true}, Probe {45, -18, true}, Probe {45, 126, true}, Probe {30, -54, false},
             Probe {30, 90, false}, Probe {15, -54, true}, Probe {55, -90, false}}) {
        auto [x, y] = at(p.radius, p.degrees);
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(inked(*star, x, y), p.ink);
    }
}

TEST(WindowV2AnnotationPainter, ShapesFallBackToToolOptionsAndNeedBothPositions)
{
    auto f = fieldsFor({make({.tool = Tools::shapes,
                            .color = kRed,
                            .width = 4,
                            .startPosition = Offset {20, 20},
                            .endPosition = Offset {80, 80}}),
        make({.tool = Tools::shapes,
            .color = kRed,
            .width = 4,
            .points = {{150, 50}, {160, 60}},
            .startPosition = Offset {150, 50}})});
    f.toolOptions.shapes.shape = ShapeKind::circle;
    f.toolOptions.shapes.fillStyle = ShapeFillStyle::fill;
    auto s = render(f);
    EXPECT_EQ(s->pixel(50, 50), kRed); // filled, from the options
    EXPECT_FALSE(inked(*s, 22, 22)); // a circle, so the corner stays clear
    EXPECT_FALSE(inked(*s, 155, 55)); // no end position: nothing, even with points
}

TEST(WindowV2AnnotationPainter, PenClickIsADotAndStrokesShiftByTheWindowOrigin)
{
    auto s = render(fieldsFor({make({.tool = Tools::draw,
                                   .color = kRed,
                                   .width = 10,
                                   .points = {{1050, 50}, {1050.001, 50.001}},
                                   .pressures = {0.5, 0.5}}),
                                  make(line(1200, 80, 4, StrokePattern::solid))},
        {1000, 0}));
    EXPECT_EQ(s->pixel(50, 50), kRed);
    EXPECT_FALSE(inked(*s, 50, 58));
    EXPECT_FALSE(inked(*s, 42, 50));
    EXPECT_EQ(s->pixel(150, 80), kRed); // the line from desktop x 0 to 1200 crosses the window
}

TEST(WindowV2AnnotationPainter, OnlyTheHoveredStoredTextBoxIsOutlined)
{
    Stroke box {
        .tool = Tools::text, .color = Color(0xFFFFFFFF), .points = {{10, 10}}, .pressures = {0.5}, .text = "Hi"};
    Stroke other = box;
    other.points = {{110, 10}};
    auto f = fieldsFor({make(box), make(other)});
    f.textEditMarker = 1;
    f.activeStroke = make({.tool = Tools::text, .color = Color(0xFFFFFFFF), .points = {{60, 60}}, .text = "Hi"});
    auto s = render(f);
    // The outline runs 4 outside each box's left edge, 2 wide.
    EXPECT_FALSE(inked(*s, 6, 20));
    EXPECT_EQ(s->pixel(106, 20), Color(0x4DFFFFFF));
    EXPECT_FALSE(inked(*s, 56, 70));
    // The box background is the default translucent black.
    EXPECT_EQ(s->pixel(11, 30), Color(0xCC000000));
}

TEST(WindowV2AnnotationPainter, RepaintsOnVersionListOrActiveStrokeIdentity)
{
    auto base = fieldsFor({make(line(10, 10, 2, StrokePattern::solid))});
    base.activeStroke = make(line(20, 20, 2, StrokePattern::solid));
    WindowV2AnnotationPainter old(base);
    auto sameList = base;
    auto newVersion = base;
    newVersion.version = 1;
    auto copiedList = base;
    copiedList.strokes = std::make_shared<PaintedStrokes>(*base.strokes);
    auto equalActive = base;
    equalActive.activeStroke = make(*base.activeStroke);
    auto otherOrigin = base;
    otherOrigin.windowOrigin = {5, 5};
    EXPECT_FALSE(WindowV2AnnotationPainter(sameList).shouldRepaint(old));
    EXPECT_TRUE(WindowV2AnnotationPainter(newVersion).shouldRepaint(old));
    EXPECT_TRUE(WindowV2AnnotationPainter(copiedList).shouldRepaint(old));
    EXPECT_TRUE(WindowV2AnnotationPainter(equalActive).shouldRepaint(old));
    EXPECT_FALSE(WindowV2AnnotationPainter(otherOrigin).shouldRepaint(old));
}

bool samePixels(Surface const& a, Surface const& b)
{
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.data() + static_cast<size_t>(a.stride()) * y, b.data() + static_cast<size_t>(b.stride()) * y,
                static_cast<size_t>(a.width()) * 4))
            return false;
    return true;
}

// Paints a window of the size in points at the scale twice, straight and through the cache, and tells whether both
// give the same pixels.
bool cachedPaintMatches(WindowV2AnnotationPainter::Fields f, AnnotationRasterCache& cache, Size size, double scale = 1)
{
    int const w = static_cast<int>(std::ceil(size.width * scale)), h = static_cast<int>(std::ceil(size.height * scale));
    Surface direct(w, h), viaCache(w, h);
    Canvas a(direct), b(viaCache);
    a.scale(scale, scale);
    b.scale(scale, scale);
    f.rasterCache = nullptr;
    WindowV2AnnotationPainter(f).paint(a, size);
    f.rasterCache = &cache;
    WindowV2AnnotationPainter(f).paint(b, size);
    return samePixels(direct, viaCache);
}

// The strokes but those whose index is removed, each with its index as its id.
std::shared_ptr<PaintedStrokes> listWithout(std::vector<StrokePtr> const& strokes, std::vector<StrokeId> const& removed)
{
    auto list = std::make_shared<PaintedStrokes>();
    for (size_t i = 0; i < strokes.size(); ++i)
        if (std::find(removed.begin(), removed.end(), static_cast<StrokeId>(i)) == removed.end())
            list->push_back({static_cast<StrokeId>(i), strokes[i], strokes[i]->bounds()});
    return list;
}

TEST(WindowV2AnnotationPainter, RasterCacheGivesTheSamePixelsAsPaintingEverything)
{
    std::vector<StrokePtr> strokes = {
        make({.tool = Tools::draw,
            .color = Color(0x80FF0000),
            .width = 6,
            .points = {{10, 10}, {60, 40}, {120, 20}, {180, 70}},
            .pressures = {0.2, 0.5, 0.9, 0.4}}),
        make({.tool = Tools::hightlight, .color = Color(0x66FFFF00), .width = 20, .points = {{20, 80}, {180, 30}}}),
        make({.tool = Tools::shapes,
            .color = Color(0xFF00FF00),
            .width = 3,
            .startPosition = Offset {30, 30},
            .endPosition = Offset {90, 90},
            .shapeKind = ShapeKind::circle,
            .borderPattern = BorderPattern::dashed}),
        make({.tool = Tools::arrows, .color = Color(0xFF0000FF), .width = 4, .points = {{150, 90}, {60, 10}}}),
        make({.tool = Tools::text, .color = Color(0xFFFFFFFF), .points = {{100, 40}}, .text = "Cached"}),
    };
    AnnotationRasterCache cache;
    auto paintBoth = [&](std::vector<StrokePtr> list, Offset origin, double scale) {
        auto f = fieldsFor(std::move(list), origin);
        f.activeStroke = make(line(150, 50, 3, StrokePattern::dashed));
        f.textEditMarker = 4;
        return cachedPaintMatches(f, cache, {200, 100}, scale);
    };
    std::vector<StrokePtr> firstThree(strokes.begin(), strokes.begin() + 3);
    EXPECT_TRUE(paintBoth({}, {}, 2));
    EXPECT_TRUE(paintBoth(firstThree, {}, 2)); // appended to the empty raster
    EXPECT_EQ(cache.rebuildCount(), 1);
    EXPECT_TRUE(paintBoth(strokes, {}, 2)); // two strokes appended: drawn onto the raster
    EXPECT_EQ(cache.rebuildCount(), 1);
    EXPECT_EQ(cache.strokesDrawn(), 5);
    EXPECT_TRUE(paintBoth(strokes, {}, 2)); // nothing new
    EXPECT_EQ(cache.strokesDrawn(), 5);
    EXPECT_TRUE(paintBoth(firstThree, {}, 2)); // undo: redrawn where the two went
    EXPECT_EQ(cache.rebuildCount(), 1);
    EXPECT_EQ(cache.regionRedrawCount(), 1);
    EXPECT_TRUE(paintBoth(firstThree, {10, 5}, 2)); // another origin
    EXPECT_TRUE(paintBoth(firstThree, {10, 5}, 1)); // another scale
    EXPECT_EQ(cache.rebuildCount(), 3);
}

TEST(WindowV2AnnotationPainter, RasterCacheRedrawsOnlyWhereStrokesWentOrCameBack)
{
    // Overlapping translucent and opaque strokes over a 600 x 400 window; the removed ones are small.
    std::vector<StrokePtr> strokes;
    for (int i = 0; i < 6; ++i)
        strokes.push_back(make({.tool = Tools::draw,
            .color = Color(0x80FF0000 + 0x2000 * i),
            .width = 8,
            .points = {{20.0 + 90 * i, 30}, {80.0 + 90 * i, 200}, {50.0 + 90 * i, 380}},
            .pressures = {0.3, 0.8, 0.5}}));
    strokes.insert(strokes.begin(),
        make({.tool = Tools::draw, .color = Color(0x8000FFFF), .width = 6, .points = {{200, 20}, {260, 40}}}));
    strokes.insert(strokes.begin() + 3,
        make({.tool = Tools::shapes,
            .color = Color(0xFF00FF00),
            .width = 3,
            .startPosition = Offset {60, 150},
            .endPosition = Offset {140, 230},
            .shapeKind = ShapeKind::star,
            .borderPattern = BorderPattern::dashed}));
    strokes.push_back(
        make({.tool = Tools::arrows, .color = Color(0xC00000FF), .width = 5, .points = {{300, 100}, {380, 140}}}));
    strokes.push_back(
        make({.tool = Tools::hightlight, .color = Color(0x66FFFF00), .width = 20, .points = {{0, 190}, {600, 210}}}));
    strokes.push_back(make({.tool = Tools::text, .color = Color(0xFFFFFFFF), .points = {{400, 300}}, .text = "Hover"}));

    AnnotationRasterCache cache;
    std::optional<StrokeId> marker;
    // Paints the strokes but the removed ones (ids stay their indices), straight and through the cache.
    auto same = [&](std::vector<StrokeId> const& removed) {
        WindowV2AnnotationPainter::Fields f;
        f.strokes = listWithout(strokes, removed);
        f.windowOrigin = {10, -5};
        f.textEditMarker = marker;
        return cachedPaintMatches(f, cache, {600, 400});
    };
    EXPECT_TRUE(same({}));
    EXPECT_TRUE(same({3})); // the star, between two pen strokes, under the highlight
    EXPECT_TRUE(same({3, 8})); // and the arrow
    EXPECT_TRUE(same({})); // both back in their places
    EXPECT_TRUE(same({0})); // the first stroke
    EXPECT_TRUE(same({0, 9})); // the highlight, across the window's whole width
    marker = 10; // hovering the text box outlines it
    EXPECT_TRUE(same({0, 9}));
    marker = std::nullopt;
    EXPECT_TRUE(same({0, 9}));
    EXPECT_EQ(cache.rebuildCount(), 1);
    EXPECT_EQ(cache.regionRedrawCount(), 7);
    EXPECT_TRUE(same({0, 1, 9})); // a pen stroke from top to bottom: only in its own columns
    EXPECT_EQ(cache.rebuildCount(), 1);
    EXPECT_EQ(cache.regionRedrawCount(), 8);

    // Down to one small stroke, then none, then another: nothing removed may come back.
    std::vector<StrokeId> all(strokes.size());
    std::iota(all.begin(), all.end(), 0);
    auto allBut = [&](StrokeId keep) {
        std::vector<StrokeId> removed;
        for (StrokeId id : all)
            if (id != keep)
                removed.push_back(id);
        return removed;
    };
    EXPECT_TRUE(same(allBut(0)));
    EXPECT_TRUE(same(all));
    EXPECT_TRUE(same(allBut(3)));
    EXPECT_TRUE(same({}));
    EXPECT_EQ(cache.rebuildCount(), 1);

    // A filled shape over the whole window leaves: most of the raster changes, and it is drawn afresh.
    const StrokeId cover = static_cast<StrokeId>(strokes.size());
    strokes.push_back(make({.tool = Tools::shapes,
        .color = Color(0x4000FF00),
        .width = 2,
        .startPosition = Offset {0, -10},
        .endPosition = Offset {620, 400},
        .fillStyle = ShapeFillStyle::fill}));
    EXPECT_TRUE(same({}));
    EXPECT_TRUE(same({cover}));
    EXPECT_EQ(cache.rebuildCount(), 2);
}

TEST(WindowV2AnnotationPainter, RasterCacheRedrawsAStrokeWhereverItMeetsAnErasedOne)
{
    // A pen stroke bent round a line meets it near the top and near the bottom only: it is redrawn in both places
    // and nowhere between, through repeated erases and undos.
    Stroke bent {.tool = Tools::draw, .color = Color(0xC02196F3), .width = 10};
    auto to = [&](Offset end) {
        const Offset from = bent.points.empty() ? end : bent.points.back();
        for (int i = 1; i <= 20; ++i) {
            bent.points.push_back(from + (end - from) * (i / 20.0));
            bent.pressures.push_back(0.7);
        }
    };
    for (Offset p : {Offset {60, 40}, Offset {300, 40}, Offset {300, 460}, Offset {60, 460}})
        to(p);
    std::vector<StrokePtr> strokes = {
        make(bent),
        make({.tool = Tools::line,
            .color = Color(0xFFF44336),
            .width = 13,
            .points = {{110, 10}, {110, 490}},
            .strokePattern = StrokePattern::solid}),
        make({.tool = Tools::hightlight, .color = Color(0x66FFFF00), .width = 30, .points = {{60, 470}, {140, 430}}}),
    };
    AnnotationRasterCache cache;
    for (int round = 0; round < 2; ++round) {
        for (bool withLine : {true, false}) {
            WindowV2AnnotationPainter::Fields f;
            f.strokes = listWithout(strokes, withLine ? std::vector<StrokeId> {} : std::vector<StrokeId> {1});
            EXPECT_TRUE(cachedPaintMatches(f, cache, {1200, 900}, 1.0)) << "round " << round << ", line " << withLine;
        }
    }
    EXPECT_EQ(cache.rebuildCount(), 1);
    EXPECT_EQ(cache.regionRedrawCount(), 3);
}

TEST(WindowV2AnnotationPainter, RasterCacheAfterEraseAndUndoMatchesAFullPaintAtEveryScale)
{
    // Each mark lies between overlapping translucent strokes and reaches as far as it can past the box it is
    // indexed by: wide pressed pens and highlighters, caps, arrowheads, miters, stars, stacked accents above a text
    // box and a box's background. It is erased, then brought back by an undo, and the cached raster must equal
    // painting everything, pixel for pixel, at device scales that put region edges between pixels or not.
    std::vector<Offset> scribble;
    for (double t = 0; t <= 1; t += 0.05)
        scribble.push_back({60 + 180 * t, 100 + 60 * std::sin(t * 9)});
    // Thin dashes of changing pressure crossing every row the marks reach, so that a redrawn region's edges cut them.
    Stroke zigzag {.tool = Tools::draw, .color = Color(0x80B98F40), .width = 3, .strokePattern = StrokePattern::dashed};
    for (int i = 0; i <= 24; ++i) {
        zigzag.points.push_back({10 + 11.7 * i, i % 2 ? 5.3 : 195.1});
        zigzag.pressures.push_back(0.2 + 0.03 * i);
    }
    auto pen = [&](double width, double pressure, StrokePattern pattern) {
        return Stroke {.tool = Tools::draw,
            .color = Color(0xC02196F3),
            .width = width,
            .points = scribble,
            .pressures = std::vector<double>(scribble.size(), pressure),
            .strokePattern = pattern};
    };
    auto shape = [](ShapeKind kind, double width, Offset a, Offset b, ShapeFillStyle fill, BorderPattern border) {
        return Stroke {.tool = Tools::shapes,
            .color = Color(0xE04CAF50),
            .width = width,
            .startPosition = a,
            .endPosition = b,
            .shapeKind = kind,
            .fillStyle = fill,
            .borderPattern = border};
    };
    auto text = [](std::string t, double size, bool bold, std::optional<Color> background) {
        return Stroke {.tool = Tools::text,
            .color = Color(0xFFFFFFFF),
            .points = {{70, 90}},
            .pressures = {0.5},
            .text = std::move(t),
            .fontSize = size,
            .isBold = bold,
            .backgroundColor = background};
    };
    const std::pair<char const*, Stroke> marks[] = {
        {"pen pressed hard", pen(20, 1.0, StrokePattern::solid)},
        {"pen dashed", pen(20, 0.9, StrokePattern::dashed)},
        {"pen click",
            {.tool = Tools::draw, .color = Color(0xFFF44336), .width = 20, .points = {{150, 30}}, .pressures = {1.0}}},
        {"highlighter",
            {.tool = Tools::hightlight, .color = Color(0x66FFFF00), .width = 50, .points = {{40, 60}, {250, 150}}}},
        {"line dashed", line(260, 120, 13, StrokePattern::dashed)},
        {"arrow two-sided",
            {.tool = Tools::arrows,
                .color = Color(0xFF0000FF),
                .width = 20,
                .points = {{90, 160}, {210, 40}},
                .twoSidedArrow = true}},
        {"arrow dashed",
            {.tool = Tools::arrows,
                .color = Color(0xFF0000FF),
                .width = 7,
                .points = {{40, 100}, {260, 110}},
                .strokePattern = StrokePattern::dashed}},
        {"flat star", shape(ShapeKind::star, 20, {70, 95}, {230, 105}, ShapeFillStyle::stroke, BorderPattern::solid)},
        {"flat diamond",
            shape(ShapeKind::diamond, 20, {60, 90}, {240, 120}, ShapeFillStyle::stroke, BorderPattern::solid)},
        {"square dashed",
            shape(ShapeKind::square, 17, {80, 50}, {220, 150}, ShapeFillStyle::stroke, BorderPattern::dashed)},
        {"circle filled",
            shape(ShapeKind::circle, 20, {120, 60}, {200, 180}, ShapeFillStyle::fill, BorderPattern::solid)},
        {"text with stacked accents",
            text("Zu\u0300\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030a"
                 "\u030b\u030c\u0300\u0301\u0302\u0303 jf",
                48, true, std::nullopt)},
        {"text on a background", text("Agjy\nqp", 72, false, Color(0xCC203040))},
    };
    for (double scale : {1.0, 1.25, 2.0}) {
        for (auto const& [what, mark] : marks) {
            SCOPED_TRACE(std::string(what) + " at scale " + std::to_string(scale));
            std::vector<StrokePtr> strokes = {
                make({.tool = Tools::hightlight,
                    .color = Color(0x66FF00FF),
                    .width = 40,
                    .points = {{0, 20}, {300, 180}}}),
                make(pen(8, 0.5, StrokePattern::solid)),
                make(mark),
                make({.tool = Tools::draw,
                    .color = Color(0x80FF8000),
                    .width = 6,
                    .points = {{20, 190}, {150, 10}, {290, 190}},
                    .pressures = {0.3, 0.8, 0.4}}),
                make(zigzag),
            };
            AnnotationRasterCache cache;
            auto same = [&](bool withMark) {
                WindowV2AnnotationPainter::Fields f;
                f.strokes = listWithout(strokes, withMark ? std::vector<StrokeId> {} : std::vector<StrokeId> {2});
                f.windowOrigin = {7.3, -3.1};
                // The marks fill the top left of a window eight times their area, so that they are redrawn in regions.
                return cachedPaintMatches(f, cache, {800, 600}, scale);
            };
            EXPECT_TRUE(same(true));
            EXPECT_TRUE(same(false)) << "erased";
            EXPECT_TRUE(same(true)) << "undone";
            EXPECT_EQ(cache.rebuildCount(), 1);
        }
    }
}

TEST(WindowV2AnnotationPainter, RasterCacheMatchesWhenOneStrokeLeavesAndAnotherComesBackAtOnce)
{
    // Found by a random search: with the line from (317, 327) gone and the one from (218, 222) back, the outlined
    // diamond between them meets the damage in two bands of rows apart from each other, and clipping it to both
    // at once rounded some of its edge pixels apart by a level or two.
    const std::vector<StrokePtr> strokes = {
        make({.tool = Tools::line,
            .color = Color(0x80D06F3C),
            .width = 12.9,
            .points = {{316.7, 326.7}, {247.5, 348.1}}}),
        make({.tool = Tools::shapes,
            .color = Color(0x8095E8FE),
            .width = 18.68,
            .startPosition = Offset {261.7, 285.5},
            .endPosition = Offset {239.1, 326.3},
            .shapeKind = ShapeKind::diamond,
            .fillStyle = ShapeFillStyle::stroke}),
        make({.tool = Tools::line,
            .color = Color(0x801166C8),
            .width = 19.4,
            .points = {{218.5, 222.3}, {178.3, 211.4}}}),
    };
    AnnotationRasterCache cache;
    for (std::vector<StrokeId> const& removed : std::vector<std::vector<StrokeId>> {{}, {2}, {0}}) {
        WindowV2AnnotationPainter::Fields f;
        f.strokes = listWithout(strokes, removed);
        f.windowOrigin = {-34.18, -0.15};
        EXPECT_TRUE(cachedPaintMatches(f, cache, {500, 400}, 2)) << removed.size() << " removed";
    }
    EXPECT_EQ(cache.rebuildCount(), 1);
}

TEST(WindowV2AnnotationPainter, ScreenshotOverlaysLieUnderTheAnnotationsAsTheStateSays)
{
    WindowV2State state;
    auto f = fieldsFor({make(line(200, 10, 4, StrokePattern::solid))});
    f.screenshotState = &state;
    AnnotationRasterCache cache;
    f.rasterCache = &cache; // not used while a screenshot is active
    const Color dim(0x80000000);
    // White ink where the hint goes, left of where the selection will be.
    auto hintInk = [](Surface const& s) {
        int n = 0;
        for (int y = 50; y < 70; ++y)
            for (int x = 0; x < 140; ++x)
                n += s.pixel(x, y) == Color(0xFFFFFFFF);
        return n;
    };

    // Interactive mode before any hover or drag: the hint only.
    state.startScreenshotToolMode();
    auto hint = render(f, 200, 100);
    EXPECT_GT(hintInk(*hint), 10);
    EXPECT_EQ(hint->pixel(5, 95), Color(0));

    // Hovering a window: the spotlight, shifted by the window origin.
    f.windowOrigin = {1000, 0};
    state.hoveredWindowRect = Rect::fromLTWH(1020, 20, 40, 40);
    auto spot = render(f, 200, 100);
    EXPECT_EQ(spot->pixel(40, 40), Color(0));
    EXPECT_EQ(spot->pixel(100, 40), dim);

    // A drag: the selection replaces spotlight and hint; strokes are drawn over the dimmed surround.
    state.selectionStart = Offset {1150, 30};
    state.selectionEnd = Offset {1190, 60};
    f.strokes = fieldsFor({make(line(1200, 80, 4, StrokePattern::solid))}).strokes;
    auto drag = render(f, 200, 100);
    EXPECT_EQ(drag->pixel(40, 40), dim);
    EXPECT_EQ(drag->pixel(185, 57), Color(0));
    EXPECT_EQ(hintInk(*drag), 0);
    EXPECT_EQ(drag->pixel(100, 80), kRed);
    EXPECT_EQ(cache.rebuildCount(), 0);
}

TEST(WindowV2AnnotationPainter, CapturedImageOfAWindowAtOriginHundredWithScaleTwo)
{
    WindowV2State state;
    state.capturedImage = columnImage(2000, 1200, 200, 1800);
    state.setScreenshotMode(WindowV2ScreenshotMode::immediateCapture);
    auto f = fieldsFor({}, {100, 0});
    f.screenshotState = &state;
    f.displayScale = 2;
    auto s = render(f, 800, 600);
    for (auto [x, y] : {std::pair {0, 0}, {799, 599}, {400, 300}}) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
        EXPECT_EQ(s->pixel(x, y), Color(0xFF00FF00));
    }
}

} // namespace
} // namespace inkvane
