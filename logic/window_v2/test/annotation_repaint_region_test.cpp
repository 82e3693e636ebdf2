// The region an overlay window repaints when its annotations change: every pixel that changes between the old
// painter's picture and the new one's lies inside it, and a pen move repaints the stroke's end, not the stroke.
#include "logic/window_v2/annotation_painter.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace inkvane {

namespace {

constexpr int kWidth = 400, kHeight = 240;
constexpr Offset kOrigin {30, 20}; // the window's place on the desktop
constexpr Color kBlue {0xFF2050E0};

struct Picture {
    std::unique_ptr<Surface> pixels;
    std::shared_ptr<WindowV2AnnotationPainter> painter;
};

// Paints the fields as the window does, with the window's raster cache.
Picture paint(WindowV2AnnotationPainter::Fields fields, AnnotationRasterCache& cache)
{
    fields.windowOrigin = kOrigin;
    fields.rasterCache = &cache;
    Picture picture {std::make_unique<Surface>(kWidth, kHeight), std::make_shared<WindowV2AnnotationPainter>(fields)};
    Canvas canvas(*picture.pixels);
    picture.painter->paint(canvas, {kWidth, kHeight});
    return picture;
}

std::shared_ptr<const PaintedStrokes> listOf(std::vector<StrokePtr> const& strokes)
{
    auto list = std::make_shared<PaintedStrokes>();
    StrokeId id = 1;
    for (auto const& s : strokes)
        list->push_back({id++, s, s->bounds()});
    return list;
}

// A wavy pen stroke of n points across the window, in desktop points.
std::shared_ptr<Stroke> pen(int n, Tools tool = Tools::draw, StrokePattern pattern = StrokePattern::solid)
{
    auto stroke = std::make_shared<Stroke>(Stroke {.tool = tool, .color = kBlue, .width = 6});
    if (tool == Tools::draw)
        stroke->strokePattern = pattern;
    for (int i = 0; i < n; ++i) {
        stroke->points.push_back({50 + i * 3.1, 120 + 60 * std::sin(i * 0.09)});
        stroke->pressures.push_back(0.5);
    }
    return stroke;
}

void addPoint(Stroke& stroke)
{
    int const i = static_cast<int>(stroke.points.size());
    stroke.points.push_back({50 + i * 3.1, 120 + 60 * std::sin(i * 0.09)});
    stroke.pressures.push_back(0.5);
}

// Cairo rounds the anti-aliased edge of a shape differently, by up to one of its 15 sub-pixel rows of coverage, when
// other edges in the same pixel row change; a repaint leaves that difference be. Every pixel that changed by more
// lies in the region (window coordinates).
void expectChangesInside(Surface const& before, Surface const& after, Rect region, bool changes = true)
{
    constexpr int kRounding = 255 / 15;
    // Premultiplied, as drawn: a faint pixel's colour is a ratio of small numbers.
    auto word = [](Surface const& s, int x, int y) {
        std::uint32_t w;
        std::memcpy(&w, s.data() + std::size_t(s.stride()) * y + std::size_t(x) * 4, 4);
        return w;
    };
    auto differs = [](std::uint32_t a, std::uint32_t b) {
        for (int shift : {0, 8, 16, 24})
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kRounding)
                return true;
        return false;
    };
    int changed = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!differs(word(before, x, y), word(after, x, y)))
                continue;
            ++changed;
            ASSERT_TRUE(region.contains({x + 0.5, y + 0.5})) << x << "," << y << " outside " << region.toString();
        }
    if (changes) {
        EXPECT_GT(changed, 0) << "the change shows";
    }
}

} // namespace

TEST(AnnotationRepaintRegion, EachChangeRepaintsWhereItChangedThePicture)
{
    struct Case {
        char const* what;
        // Sets up the first fields, and changes them (or the strokes they hold) into the second.
        std::function<WindowV2AnnotationPainter::Fields()> first;
        std::function<WindowV2AnnotationPainter::Fields(WindowV2AnnotationPainter::Fields)> change;
    };
    auto stored = std::make_shared<Stroke>(Stroke {.tool = Tools::shapes,
        .color = kBlue,
        .width = 3,
        .startPosition = Offset {150, 40},
        .endPosition = Offset {260, 90}});
    auto withActive = [](std::shared_ptr<Stroke> active, std::vector<StrokePtr> strokes = {}) {
        WindowV2AnnotationPainter::Fields f;
        f.strokes = listOf(strokes);
        f.activeStroke = std::move(active);
        return f;
    };
    std::shared_ptr<Stroke> drawn;
    auto const accented = std::make_shared<Stroke>(Stroke {.tool = Tools::text,
        .color = Color(0xFFFFFFFF),
        .points = {{80, 140}},
        .pressures = {0.5},
        .text = "Au\u0300\u0301\u0302\u0303\u0304\u0306\u0307\u0308\u030a\u030b\u030c\u0300\u0301\u0302",
        .fontSize = 40});
    Case const cases[] = {
        {"a pen point", [&] { return withActive(drawn = pen(80), {stored}); },
            [&](auto f) {
                addPoint(*drawn); // in place, as the shared state does
                ++f.version;
                return f;
            }},
        {"a highlighter point", [&] { return withActive(drawn = pen(40, Tools::hightlight)); },
            [&](auto f) {
                addPoint(*drawn);
                ++f.version;
                return f;
            }},
        {"a dashed pen point", [&] { return withActive(drawn = pen(40, Tools::draw, StrokePattern::dashed)); },
            [&](auto f) {
                addPoint(*drawn);
                ++f.version;
                return f;
            }},
        {"a line's end",
            [&] {
                return withActive(
                    drawn = std::make_shared<Stroke>(
                        Stroke {.tool = Tools::arrows, .color = kBlue, .width = 4, .points = {{60, 60}, {200, 100}}}));
            },
            [&](auto f) {
                drawn->points.back() = {240, 200};
                ++f.version;
                return f;
            }},
        {"the stroke is stored", [&] { return withActive(drawn = pen(30), {stored}); },
            [&](auto f) {
                f.strokes = listOf({stored, drawn});
                f.activeStroke = nullptr;
                return f;
            }},
        {"a stored stroke is erased",
            [&] {
                return withActive(nullptr, {pen(30), stored});
            },
            [&](auto f) {
                f.strokes = listOf({(*f.strokes)[0].stroke});
                return f;
            }},
        // Marks stacked above the letters reach far above the text box the store indexes it by.
        {"a text box with stacked marks is erased",
            [&] {
                return withActive(nullptr, {stored, accented});
            },
            [&](auto f) {
                f.strokes = listOf({stored});
                return f;
            }},
        {"it comes back", [&] { return withActive(nullptr, {stored}); },
            [&](auto f) {
                f.strokes = listOf({stored, accented});
                return f;
            }},
        // An undo takes the last stroke away and the store gives its id to the next one drawn.
        {"another stroke takes the id of one undone",
            [&] {
                return withActive(nullptr, {stored, accented});
            },
            [&](auto f) {
                f.strokes = listOf({stored, pen(30)});
                return f;
            }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        AnnotationRasterCache cache;
        auto const first = c.first();
        Picture const before = paint(first, cache);
        auto second = c.change(first);
        second.windowOrigin = kOrigin;
        second.rasterCache = &cache;
        WindowV2AnnotationPainter const next(second);
        ASSERT_TRUE(next.shouldRepaint(*before.painter));
        auto const region = next.repaintRegion(*before.painter, {kWidth, kHeight});
        ASSERT_TRUE(region) << "known";
        Picture const after = paint(second, cache);
        // A stored stroke is drawn as the stroke being drawn was.
        expectChangesInside(*before.pixels, *after.pixels, *region, std::string_view(c.what) != "the stroke is stored");
    }
}

TEST(AnnotationRepaintRegion, APenMoveRepaintsTheEndOfTheStrokeWhateverItsLength)
{
    for (int points : {40, 400}) {
        SCOPED_TRACE(points);
        AnnotationRasterCache cache;
        auto stroke = pen(points);
        WindowV2AnnotationPainter::Fields fields;
        fields.activeStroke = stroke;
        Picture const before = paint(fields, cache);
        addPoint(*stroke);
        ++fields.version;
        fields.windowOrigin = kOrigin;
        fields.rasterCache = &cache;
        auto const region = WindowV2AnnotationPainter(fields).repaintRegion(*before.painter, {kWidth, kHeight});
        ASSERT_TRUE(region);
        // The pen is 6 wide and moves 3 points a sample: its end cap and the last few samples.
        EXPECT_LT(region->width(), 40);
        EXPECT_LT(region->height(), 40);
    }
}

// A stroke drawn point by point, the window's painter keeping what it can of its outline between paints: after every
// point the region it names is where the whole outline computed afresh changed since the last one, and it paints the
// bytes that a painter without the window's cache paints. The strokes turn sharply (which revises the end of their
// outline), stay on one point, have points that are not numbers, and move their last point; one cache serves them
// all, as the window's serves stroke after stroke.
TEST(AnnotationRepaintRegion, AStrokeDrawnPointByPointNamesAndPaintsWhatItsWholeOutlineDoes)
{
    double const nan = std::nan("");
    auto wave = [](int i) { return Offset {20 + i * 1.3, 120 + 70 * std::sin(i * 0.05)}; };
    auto zigzag = [](int i) { return Offset {60 + (i % 12 < 6 ? i % 12 : 12 - i % 12) * 25.5, 30 + i * 0.9}; };
    struct Case {
        char const* what;
        Tools tool;
        int points;
        std::function<Offset(int)> at;
        std::function<double(int)> pressure = [](int i) { return 0.3 + 0.5 * std::abs(std::sin(i * 0.07)); };
    };
    Case const cases[] = {
        {"a long wave", Tools::draw, 280, wave},
        {"a highlighted wave", Tools::hightlight, 120, wave},
        {"sharp reversals", Tools::draw, 200, zigzag},
        {"a dot for a while", Tools::draw, 60, [&](int i) { return i < 15 ? wave(0) : wave(i - 15); }},
        {"points that are not numbers", Tools::draw, 120,
            [&](int i) {
                return i == 40 ? Offset {nan, 50} : i == 41 ? Offset {60, nan} : wave(i);
            },
            [&](int i) { return i == 70 ? nan : 0.5; }},
        {"no number to start with", Tools::draw, 40,
            [&](int i) {
                return i == 0 ? Offset {nan, nan} : wave(i);
            }},
    };
    AnnotationRasterCache cache, bandCache;
    for (Case const& c : cases)
        for (bool movesLast : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (movesLast ? ", its last point moved before each new one" : ""));
            auto stroke = std::make_shared<Stroke>(Stroke {.tool = c.tool, .color = kBlue, .width = 6});
            WindowV2AnnotationPainter::Fields fields;
            fields.activeStroke = stroke;
            std::vector<PointVector> outline;
            std::shared_ptr<WindowV2AnnotationPainter> painted;
            for (int i = 0; i < c.points; ++i) {
                if (movesLast && !stroke->points.empty())
                    stroke->points.back() = stroke->points.back() + Offset {0.5, -0.25};
                stroke->points.push_back(c.at(i));
                stroke->pressures.push_back(c.pressure(i));
                ++fields.version;
                std::vector<PointVector> const whole
                    = getStroke(stroke->pointVectors(), fields.strokeOptions.copyWith(stroke->width));
                Rect moved = Rect::fromLTWH(0, 0, kWidth, kHeight);
                if (painted) {
                    WindowV2AnnotationPainter::Fields next = fields;
                    next.windowOrigin = kOrigin;
                    next.rasterCache = &cache;
                    auto const region = WindowV2AnnotationPainter(next).repaintRegion(*painted, {kWidth, kHeight});
                    auto const change = outlineChange(outline, whole);
                    ASSERT_TRUE(region);
                    Rect const expected = change && !change->isEmpty() ? change->shift(-kOrigin) : Rect::zero();
                    ASSERT_TRUE(*region == expected)
                        << i << ": " << region->toString() << " instead of " << expected.toString();
                    moved = *region;
                }
                outline = whole;
                Picture const picture = paint(fields, cache);
                WindowV2AnnotationPainter::Fields afresh = fields;
                afresh.windowOrigin = kOrigin;
                Surface expected(kWidth, kHeight);
                Canvas canvas(expected);
                WindowV2AnnotationPainter(afresh).paint(canvas, {kWidth, kHeight});
                std::size_t const bytes = std::size_t(expected.stride()) * kHeight;
                ASSERT_EQ(std::memcmp(picture.pixels->data(), expected.data(), bytes), 0) << i;
                // The move's region as the window repaints it, on a band of its rows with the region as the pixels
                // that matter: what the painter keeps between paints must cull as the whole outline does there.
                Rect const damage = Rect::fromLTRB(std::max(0.0, std::floor(moved.left)),
                    std::max(0.0, std::floor(moved.top)), std::min(double(kWidth), std::ceil(moved.right)),
                    std::min(double(kHeight), std::ceil(moved.bottom)));
                std::vector<std::unique_ptr<Surface>> bands;
                for (AnnotationRasterCache* kept : {&bandCache, static_cast<AnnotationRasterCache*>(nullptr)}) {
                    WindowV2AnnotationPainter::Fields band = afresh;
                    band.rasterCache = kept;
                    bands.push_back(std::make_unique<Surface>(kWidth, std::max(1, int(damage.height()))));
                    Canvas onBand(*bands.back(), DevicePart {0, int(damage.top), kWidth, kHeight});
                    if (!damage.isEmpty())
                        onBand.setRegionOfInterest(damage);
                    WindowV2AnnotationPainter(band).paint(onBand, {kWidth, kHeight});
                }
                ASSERT_EQ(std::memcmp(bands[0]->data(), bands[1]->data(),
                              std::size_t(bands[0]->stride()) * std::size_t(bands[0]->height())),
                    0)
                    << i << " on the band of " << damage.toString();
                painted = picture.painter;
            }
        }
}

TEST(AnnotationRepaintRegion, NothingRepaintsWithoutAChangeAndEverythingForAnotherPlace)
{
    AnnotationRasterCache cache;
    WindowV2AnnotationPainter::Fields fields;
    fields.strokes = listOf({pen(30)});
    Picture const before = paint(fields, cache);
    fields.windowOrigin = kOrigin;
    fields.rasterCache = &cache;
    ++fields.version;
    auto const same = WindowV2AnnotationPainter(fields).repaintRegion(*before.painter, {kWidth, kHeight});
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->isEmpty());
    fields.windowOrigin = kOrigin + Offset {1, 0};
    EXPECT_FALSE(WindowV2AnnotationPainter(fields).repaintRegion(*before.painter, {kWidth, kHeight}));
}

} // namespace inkvane
