// Painting an overlay window of 3840 x 2160 points at a device pixel ratio of 1, with 100, 1,000 or 5,000 stored
// strokes (mostly freehand strokes of 100 points, with lines, arrows, dashed shapes and text boxes) and a freehand
// stroke being drawn. Each measured paint clears the window's surface first, as a frame does.
//   BM_FullPaint/<stored>                       everything drawn from the strokes
//   BM_RasterRebuild/<stored>                   the window's raster of the stored strokes drawn from scratch, as the
//                                               first paint or a change of what shapes every stroke draws it
//   BM_PointerMove/<stored>/<active points>/<cache>  the paint after one more point of the active stroke;
//                                               cache 1: stored strokes come from the window's raster cache
//   BM_PenMoveDamage/<stored>/<active points>        the repaint of the region a pen move names, as the view does
//                                               it, with the raster cache, over 400 moves of a stroke being drawn
//                                               that starts with that many points; counter pixels: the region's
//                                               area
//   BM_PenMoveRegion/<active points>                 the naming of that region alone: the outline of the stroke being
//                                               drawn brought up to date and compared with the one painted last
//                                               (the paints between are not timed)
//   BM_EraseOrUndo/<stored>/<cache>/<erased>/<frame>  the paint after one freehand stroke in the middle of the
//                                               list left it or came back (every other iteration), as an eraser
//                                               hit, an undo or a redo does; erased 100: a stroke of 100 points
//                                               (about 150 x 210 pixels), 400: one of 400 points (about 350 x 810);
//                                               frame 0: the whole window is painted, 1: only the region the
//                                               painter names, as a view that repaints its damage does; counter drawn:
//                                               strokes drawn again per paint, from their kept coverage or afresh (the
//                                               strokes that meet the erased one, more the denser the window: about
//                                               285 among 5,000); ids rise along the list, as the store gives them
//   BM_PenMoveRepaint/<stored>/<active points>/<cold>  the whole repaint of one pen move's damage as the overlay's
//                                               view does it: the stroke's and the drawn cursor's regions joined,
//                                               painted on the kept band, compared with the shown pixels and the
//                                               changed ones copied there (no present), over 400 moves; cold 1: the
//                                               processor's caches are filled with other data between moves (untimed);
//                                               counters pixels: the region's area, changed: the changed box's,
//                                               faults: page faults a move
//   BM_CursorMove                               the repaint of the drawn cursor's region (the pen's cross with its
//                                               blurred halo, the size ring, the badge with its blurred glow and
//                                               glyph) as the pointer moves by whole pixels, pressed
//   BM_CursorMoveBand/<scale %>                 the same repaint as a window that repaints its damage paints it: on
//                                               a band of the region's rows with the region as the pixels that
//                                               matter, at a device pixel ratio of 1, 1.5 or 2 (the pointer moves by
//                                               whole device pixels)
#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "engine/runtime/region_painter.hpp"
#include "logic/models/tool_options.hpp"
#include "logic/widgets/custom_cursor_overlay.hpp"
#include "logic/window_v2/annotation_painter.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <sys/resource.h>

namespace inkvane {
namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

std::vector<Offset> randomWalk(std::mt19937& rng, int count)
{
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), turn(-0.35, 0.35);
    Offset p {x(rng), y(rng)};
    double heading = x(rng);
    std::vector<Offset> points;
    for (int i = 0; i < count; ++i) {
        heading += turn(rng);
        p = p + Offset {std::cos(heading) * 4, std::sin(heading) * 4};
        points.push_back(p);
    }
    return points;
}

std::shared_ptr<const PaintedStrokes> scene(int count)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), pressure(0.2, 0.9);
    auto list = std::make_shared<PaintedStrokes>();
    const Color colors[] = {Color(0xFFF44336), Color(0xFF2196F3), Color(0xFF4CAF50), Color(0xFFFFEB3B)};
    for (int i = 0; i < count; ++i) {
        Color color = colors[i % 4];
        Stroke s;
        switch (i % 50) {
        case 10:
        case 30:
            s = {.tool = Tools::line,
                .color = color,
                .width = 4,
                .points = {{x(rng), y(rng)}, {x(rng), y(rng)}},
                .strokePattern = i % 20 ? StrokePattern::solid : StrokePattern::dashed};
            break;
        case 20:
        case 40:
            s = {.tool = Tools::arrows,
                .color = color,
                .width = 4,
                .points = {{x(rng), y(rng)}, {x(rng), y(rng)}},
                .twoSidedArrow = i % 40 == 0};
            break;
        case 25: {
            Offset a {x(rng), y(rng)};
            s = {.tool = Tools::shapes,
                .color = color,
                .width = 4,
                .startPosition = a,
                .endPosition = a + Offset {200, 150},
                .shapeKind = static_cast<ShapeKind>(i % 4),
                .fillStyle = ShapeFillStyle::stroke,
                .borderPattern = BorderPattern::dashed};
            break;
        }
        case 45:
            s = {.tool = Tools::text,
                .color = Color(0xFFFFFFFF),
                .points = {{x(rng), y(rng)}},
                .pressures = {0.5},
                .text = "Note " + std::to_string(i)};
            break;
        default: {
            s = {.tool = i % 10 == 9 ? Tools::hightlight : Tools::draw,
                .color = color,
                .width = i % 10 == 9 ? 20.0 : 4.0,
                .points = randomWalk(rng, 100)};
            for (size_t k = 0; k < s.points.size(); ++k)
                s.pressures.push_back(pressure(rng));
            break;
        }
        }
        auto stroke = std::make_shared<const Stroke>(std::move(s));
        list->push_back({i, stroke, stroke->bounds()});
    }
    return list;
}

std::shared_ptr<Stroke> activeStroke(int points)
{
    std::mt19937 rng(11);
    auto s = std::make_shared<Stroke>(
        Stroke {.tool = Tools::draw, .color = Color(0xFFF44336), .width = 4, .points = randomWalk(rng, points)});
    s->pressures.assign(s->points.size(), 0.5);
    return s;
}

// One frame of the window: its surface cleared, then painted.
void paintFrame(Surface& surface, WindowV2AnnotationPainter::Fields const& fields)
{
    surface.clear();
    Canvas canvas(surface);
    WindowV2AnnotationPainter(fields).paint(canvas, {kWidth, kHeight});
    benchmark::DoNotOptimize(surface.data());
}

// A frame that repaints the damage only: the region the painter names against the previous one is cleared and
// painted, the rest of the window kept.
void paintDamage(
    Surface& surface, WindowV2AnnotationPainter::Fields const& fields, WindowV2AnnotationPainter::Fields const& before)
{
    const WindowV2AnnotationPainter painter(fields);
    auto const region = painter.repaintRegion(WindowV2AnnotationPainter(before), {kWidth, kHeight});
    const Rect damage = region ? Rect::fromLTRB(std::floor(region->left), std::floor(region->top),
                            std::ceil(region->right), std::ceil(region->bottom))
                               : Rect::fromLTWH(0, 0, kWidth, kHeight);
    Canvas canvas(surface);
    canvas.clipRect(damage);
    canvas.clearRect(damage);
    painter.paint(canvas, {kWidth, kHeight});
    benchmark::DoNotOptimize(surface.data());
}

void BM_FullPaint(benchmark::State& state)
{
    WindowV2AnnotationPainter::Fields fields;
    fields.strokes = scene(static_cast<int>(state.range(0)));
    fields.activeStroke = activeStroke(100);
    Surface surface(kWidth, kHeight);
    for (auto _ : state)
        paintFrame(surface, fields);
}

void BM_RasterRebuild(benchmark::State& state)
{
    WindowV2AnnotationPainter::Fields fields;
    fields.strokes = scene(static_cast<int>(state.range(0)));
    Surface surface(kWidth, kHeight);
    for (auto _ : state) {
        AnnotationRasterCache cache;
        fields.rasterCache = &cache;
        paintFrame(surface, fields);
    }
}

void BM_PointerMove(benchmark::State& state)
{
    WindowV2AnnotationPainter::Fields fields;
    fields.strokes = scene(static_cast<int>(state.range(0)));
    auto active = activeStroke(static_cast<int>(state.range(1)));
    fields.activeStroke = active;
    AnnotationRasterCache cache;
    if (state.range(2))
        fields.rasterCache = &cache;
    Surface surface(kWidth, kHeight);
    paintFrame(surface, fields); // the frame before the move
    const Offset next = active->points.back() + Offset {3, 2};
    for (auto _ : state) {
        // The move appends a point in place and bumps the version; the window paints anew.
        active->points.push_back(next);
        active->pressures.push_back(0.5);
        ++fields.version;
        paintFrame(surface, fields);
        active->points.pop_back();
        active->pressures.pop_back();
    }
    state.counters["rebuilds"] = cache.rebuildCount();
}

void BM_EraseOrUndo(benchmark::State& state)
{
    auto full = std::make_shared<PaintedStrokes>(*scene(static_cast<int>(state.range(0))));
    // The same stroke whatever the count, so that only the count changes along a row.
    std::mt19937 rng(13);
    Stroke walk {.tool = Tools::draw,
        .color = Color(0xFF2196F3),
        .width = 4,
        .points = randomWalk(rng, static_cast<int>(state.range(2)))};
    walk.pressures.assign(walk.points.size(), 0.5);
    auto erasedStroke = std::make_shared<const Stroke>(std::move(walk));
    auto const middle = full->begin() + static_cast<std::ptrdiff_t>(full->size() / 2);
    full->insert(middle, {0, erasedStroke, erasedStroke->bounds()});
    // Ids rise along the list, as the store gives them.
    for (size_t i = 0; i < full->size(); ++i)
        (*full)[i].id = static_cast<StrokeId>(i);
    auto fewer = std::make_shared<PaintedStrokes>(*full);
    fewer->erase(fewer->begin() + static_cast<std::ptrdiff_t>(full->size() / 2));
    WindowV2AnnotationPainter::Fields fields;
    fields.strokes = full;
    fields.activeStroke = nullptr;
    AnnotationRasterCache cache;
    if (state.range(1))
        fields.rasterCache = &cache;
    Surface surface(kWidth, kHeight);
    paintFrame(surface, fields);
    const int64_t drawnBefore = cache.strokesDrawn();
    bool erased = false;
    for (auto _ : state) {
        erased = !erased;
        auto const before = fields;
        fields.strokes = erased ? fewer : full;
        if (state.range(3))
            paintDamage(surface, fields, before);
        else
            paintFrame(surface, fields);
    }
    state.counters["rebuilds"] = cache.rebuildCount();
    state.counters["regions"] = cache.regionRedrawCount();
    state.counters["drawn"] = benchmark::Counter(
        static_cast<double>(cache.strokesDrawn() - drawnBefore), benchmark::Counter::kAvgIterations);
}

// Paints the damage (in device pixels) as a window's view repaints a region: on a band of the window's full width and
// the damage's rows, cleared there, with the damage as the pixels that matter.
template <typename PaintFn> void paintOnBand(Surface& band, Rect const& damage, PaintFn paint)
{
    int const top = static_cast<int>(damage.top), rows = static_cast<int>(damage.height());
    auto* words = reinterpret_cast<std::uint32_t*>(band.data());
    for (int row = 0; row < rows; ++row)
        std::fill_n(words + static_cast<size_t>(row) * kWidth + static_cast<int>(damage.left),
            static_cast<int>(damage.width()), 0u);
    Surface part(words, kWidth, std::max(rows, 1), Surface::Borrowed::asTheyAre);
    Canvas canvas(part, DevicePart {0, top, kWidth, kHeight});
    canvas.setRegionOfInterest(damage);
    paint(canvas);
    benchmark::DoNotOptimize(band.data());
}

// A pen move as a window that repaints its damage paints it: the region the painter names, on a band of the
// window's full width and the region's rows, with the region as the pixels that matter; the stroke being drawn grows
// by a point a move along a path that keeps coming back across the window (so that its end crosses rows its earlier
// part covers, as a long stroke's does).
// Draws a stroke of `points` points on the stored strokes of the scene, a point a move, repainting each move's region
// on a band as the view does; `timesPaint` false leaves the paints out of the time.
// The stored strokes of the scene and a stroke of `points` points being drawn on them, which grows by a point along a
// path that keeps coming back across the window; `wholePixels` rounds its points as pointer events give them.
struct PenStroke {
    PenStroke(int stored, int64_t points, bool wholePixels)
        : wholePixels(wholePixels)
    {
        fields.strokes = scene(stored);
        fields.activeStroke = active;
        fields.rasterCache = &cache;
        for (int64_t i = 0; i < points; ++i)
            addPoint();
    }
    PenStroke(PenStroke const&) = delete;
    PenStroke& operator=(PenStroke const&) = delete;

    void addPoint()
    {
        double const t = static_cast<double>(active->points.size());
        Offset point {400 + 1500 * (1 + std::sin(t * 0.0021)), 1000 + 250 * std::sin(t * 0.05)};
        if (wholePixels)
            point = {std::round(point.dx), std::round(point.dy)};
        active->points.push_back(point);
        active->pressures.push_back(0.5);
    }

    bool const wholePixels;
    std::shared_ptr<Stroke> active
        = std::make_shared<Stroke>(Stroke {.tool = Tools::draw, .color = Color(0xFFF44336), .width = 4});
    AnnotationRasterCache cache;
    WindowV2AnnotationPainter::Fields fields;
};

void penMoves(benchmark::State& state, int stored, int64_t points, bool timesPaint)
{
    PenStroke pen(stored, points, false);
    auto& fields = pen.fields;
    Surface surface(kWidth, kHeight);
    paintFrame(surface, fields);
    Surface band(kWidth, kHeight);
    double area = 0;
    int64_t moves = 0;
    for (auto _ : state) {
        auto const before = fields;
        pen.addPoint();
        ++fields.version;
        const WindowV2AnnotationPainter painter(fields);
        auto const region = painter.repaintRegion(WindowV2AnnotationPainter(before), {kWidth, kHeight});
        const Rect damage = region
            ? Rect::fromLTRB(std::max(std::floor(region->left), 0.0), std::max(std::floor(region->top), 0.0),
                std::min(std::ceil(region->right), double(kWidth)),
                std::min(std::ceil(region->bottom), double(kHeight)))
            : Rect::fromLTWH(0, 0, kWidth, kHeight);
        if (!timesPaint)
            state.PauseTiming();
        paintOnBand(band, damage, [&](Canvas& canvas) { painter.paint(canvas, {kWidth, kHeight}); });
        if (!timesPaint)
            state.ResumeTiming();
        area += damage.width() * damage.height();
        ++moves;
    }
    state.counters["pixels"] = moves ? area / static_cast<double>(moves) : 0;
}

void BM_PenMoveDamage(benchmark::State& state)
{
    penMoves(state, static_cast<int>(state.range(0)), state.range(1), true);
}

void BM_PenMoveRegion(benchmark::State& state) { penMoves(state, 0, state.range(0), false); }

// More than the processor's caches hold: written between two pen moves, it leaves them as the other processes' work
// between two pen reports does.
constexpr size_t kEvicting = size_t {64} << 20;

long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The pen's path of BM_PenMoveDamage in whole pixels, as pointer events give it, with the drawn cursor following
// the stroke's end as in the overlay.
void BM_PenMoveRepaint(benchmark::State& state)
{
    PenStroke pen(static_cast<int>(state.range(0)), state.range(1), true);
    auto& fields = pen.fields;
    auto const& active = pen.active;
    CursorPainter::Fields cursor {.position = active->points.back(),
        .tool = Tools::draw,
        .toolOptions = std::make_shared<ToolOptions>(),
        .isPointerDown = true};
    const Size size {kWidth, kHeight};
    auto paintBoth = [&](Canvas& canvas) {
        WindowV2AnnotationPainter(fields).paint(canvas, size);
        CursorPainter(cursor).paint(canvas, size);
    };
    Surface shown(kWidth, kHeight);
    {
        Canvas canvas(shown);
        paintBoth(canvas);
    }
    RegionPainter painter;
    double area = 0, changed = 0;
    int64_t moves = 0;
    std::vector<std::uint64_t> elsewhere(state.range(2) ? kEvicting / sizeof(std::uint64_t) : 0);
    long const faultsBefore = minorFaults();
    for (auto _ : state) {
        if (!elsewhere.empty()) {
            state.PauseTiming();
            for (auto& word : elsewhere)
                word += 1;
            benchmark::DoNotOptimize(elsewhere.data());
            state.ResumeTiming();
        }
        auto const before = fields;
        const CursorPainter cursorBefore(cursor);
        pen.addPoint();
        ++fields.version;
        cursor.position = active->points.back();
        const Rect stroke = WindowV2AnnotationPainter(fields)
                                .repaintRegion(WindowV2AnnotationPainter(before), size)
                                .value_or(Rect::fromLTWH(0, 0, kWidth, kHeight));
        const Rect region
            = stroke.expandToInclude(CursorPainter(cursor).repaintRegion(cursorBefore, size).value_or(Rect::zero()));
        const PixelRect box
            = PixelRect::fromLTRB(static_cast<int>(std::floor(region.left)), static_cast<int>(std::floor(region.top)),
                static_cast<int>(std::ceil(region.right)), static_cast<int>(std::ceil(region.bottom)));
        const PixelRect done = painter.repaint(shown, box, Color(0x00000000), paintBoth);
        benchmark::DoNotOptimize(shown.data());
        area += double(box.width()) * box.height();
        changed += double(done.width()) * done.height();
        ++moves;
    }
    state.counters["pixels"] = moves ? area / static_cast<double>(moves) : 0;
    state.counters["changed"] = moves ? changed / static_cast<double>(moves) : 0;
    state.counters["faults"]
        = moves ? static_cast<double>(minorFaults() - faultsBefore) / static_cast<double>(moves) : 0;
}

void BM_CursorMove(benchmark::State& state)
{
    CursorPainter::Fields fields {.position = {900, 700},
        .tool = Tools::draw,
        .toolOptions = std::make_shared<ToolOptions>(),
        .isPointerDown = true};
    Surface surface(kWidth, kHeight);
    int64_t move = 0;
    for (auto _ : state) {
        const CursorPainter before(fields);
        ++move;
        fields.position = {900.0 + static_cast<double>(move % 600), 700 + 250 * std::sin(move * 0.05)};
        fields.position.dy = std::round(fields.position.dy);
        const CursorPainter painter(fields);
        const Rect damage = painter.repaintRegion(before, {kWidth, kHeight}).value_or(Rect::zero());
        Canvas canvas(surface);
        canvas.clipRect(damage);
        canvas.clearRect(damage);
        painter.paint(canvas, {kWidth, kHeight});
        benchmark::DoNotOptimize(surface.data());
    }
}

void BM_CursorMoveBand(benchmark::State& state)
{
    double const ratio = static_cast<double>(state.range(0)) / 100;
    CursorPainter::Fields fields {.position = {900 / ratio, 700 / ratio},
        .tool = Tools::draw,
        .toolOptions = std::make_shared<ToolOptions>(),
        .isPointerDown = true,
        .scale = ratio};
    Surface band(kWidth, kHeight);
    int64_t move = 0;
    for (auto _ : state) {
        const CursorPainter before(fields);
        ++move;
        double const x = 900.0 + static_cast<double>(move % 600), y = std::round(700 + 250 * std::sin(move * 0.05));
        fields.position = {x / ratio, y / ratio};
        const CursorPainter painter(fields);
        const Rect logical = painter.repaintRegion(before, {kWidth, kHeight}).value_or(Rect::zero());
        const Rect damage = Rect::fromLTRB(std::floor(logical.left * ratio), std::floor(logical.top * ratio),
            std::ceil(logical.right * ratio), std::ceil(logical.bottom * ratio));
        paintOnBand(band, damage, [&](Canvas& canvas) {
            canvas.scale(ratio, ratio);
            painter.paint(canvas, {kWidth / ratio, kHeight / ratio});
        });
    }
}

BENCHMARK(BM_FullPaint)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RasterRebuild)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PenMoveDamage)
    ->ArgsProduct({{0, 1000}, {100, 1000, 5000}})
    ->ArgNames({"stored", "active"})
    ->Iterations(400) // the stroke grows by as many points
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PenMoveRegion)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->ArgName("active")
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PenMoveRepaint)
    ->ArgsProduct({{0, 1000}, {100}, {0, 1}})
    ->ArgNames({"stored", "active", "cold"})
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CursorMoveBand)->Arg(100)->Arg(150)->Arg(200)->ArgName("scale")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerMove)
    ->ArgsProduct({{100, 1000, 5000}, {100, 1000}, {0, 1}})
    ->ArgNames({"stored", "active", "cache"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EraseOrUndo)
    ->ArgsProduct({{100, 1000, 5000}, {0, 1}, {100, 400}, {0}})
    ->ArgsProduct({{100, 1000, 5000}, {1}, {100, 400}, {1}})
    ->ArgNames({"stored", "cache", "erased", "frame"})
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace inkvane

BENCHMARK_MAIN();
