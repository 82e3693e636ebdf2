// The annotation model's hot paths: the outline of a pen stroke (computed for every stroke on every paint) and the
// point queries of the text tool and the eraser (run on every pointer move while erasing) on a crowded desktop; and
// what the drawing holds and costs as it grows, with its undo history:
//   storedStrokes/<count>   <count> pen strokes of 5 points committed as the app commits them, one undo step each
//                           (the history keeps the newest 201); timed: one more stroke committed and undone;
//                           counter bytes_per_stroke: the heap in use by then, divided by the count

#include <cmath>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "logic/models/stroke_store.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "stroke_outline/src/get_stroke.hpp"

namespace inkvane {
namespace {

constexpr double kDesktopWidth = 3840;
constexpr double kDesktopHeight = 2160;

// A pen path: a wandering curve sampled about every 3 points, with varying pressure.
std::vector<PointVector> penPath(int count, double x0, double y0, std::mt19937& rng)
{
    std::uniform_real_distribution<double> turn(-0.35, 0.35);
    std::vector<PointVector> points;
    points.reserve(count);
    double x = x0, y = y0, heading = 0;
    for (int i = 0; i < count; ++i) {
        heading += turn(rng);
        x += 3 * std::cos(heading);
        y += 3 * std::sin(heading);
        points.emplace_back(x, y, 0.5 + 0.4 * std::sin(i * 0.05));
    }
    return points;
}

void getStrokeOfLength(benchmark::State& state)
{
    std::mt19937 rng(1);
    int const count = static_cast<int>(state.range(0));
    auto const points = penPath(count, 500, 500, rng);
    StrokeOptions const options = StrokeOptions().copyWith(4);
    for (auto _ : state)
        benchmark::DoNotOptimize(getStroke(points, options));
    state.counters["points_per_us"]
        = benchmark::Counter(static_cast<double>(count) * state.iterations() * 1e-6, benchmark::Counter::kIsRate);
}
BENCHMARK(getStrokeOfLength)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// 10,000 strokes spread over a 4K desktop: 60% freehand of about 100 points, then lines, arrows, shapes and text
// boxes, 10% each.
StrokeStore& crowdedStore()
{
    static StrokeStore store;
    if (store.size() == 0) {
        StrokeStore& s = store;
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> x(0, kDesktopWidth), y(0, kDesktopHeight), len(20, 400);
        for (int i = 0; i < 10000; ++i) {
            Offset const a {x(rng), y(rng)};
            Offset const b = a + Offset {len(rng) - 200, len(rng) - 200};
            Stroke stroke {.tool = Tools::draw, .color = Color(0xFFF44336), .width = 4};
            switch (i % 10) {
            case 6:
                stroke.tool = Tools::line;
                stroke.points = {a, b};
                break;
            case 7:
                stroke.tool = Tools::arrows;
                stroke.points = {a, b};
                stroke.twoSidedArrow = i % 20 == 7;
                break;
            case 8:
                stroke.tool = Tools::shapes;
                stroke.startPosition = a;
                stroke.endPosition = b;
                break;
            case 9:
                stroke.tool = Tools::text;
                stroke.width = 0;
                stroke.points = {a};
                stroke.pressures = {0.5};
                stroke.text = "Note " + std::to_string(i);
                break;
            default:
                for (auto const& p : penPath(100, a.dx, a.dy, rng)) {
                    stroke.points.push_back(p.toOffset());
                    stroke.pressures.push_back(*p.pressure);
                }
            }
            s.addStroke(std::make_shared<Stroke const>(std::move(stroke)));
        }
    }
    return store;
}

std::vector<Offset> queryPoints()
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> x(0, kDesktopWidth), y(0, kDesktopHeight);
    std::vector<Offset> points(4096);
    for (auto& p : points)
        p = {x(rng), y(rng)};
    return points;
}

void findStrokeAt(benchmark::State& state)
{
    StrokeStore& store = crowdedStore();
    auto const points = queryPoints();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store.findStrokeAt(points[i++ % points.size()]));
}
BENCHMARK(findStrokeAt)->Unit(benchmark::kMicrosecond);

void removeWithinRadius(benchmark::State& state)
{
    StrokeStore& store = crowdedStore();
    StrokeStoreSnapshot const full = store.snapshot();
    auto const points = queryPoints();
    std::size_t i = 0;
    double removed = 0;
    for (auto _ : state) {
        std::size_t const before = store.size();
        store.removeWithinRadius(points[i++ % points.size()]);
        removed += static_cast<double>(before - store.size());
        if (store.size() < 9900) {
            state.PauseTiming();
            store.restore(full);
            state.ResumeTiming();
        }
    }
    store.restore(full);
    state.counters["removed_per_call"] = benchmark::Counter(removed, benchmark::Counter::kAvgIterations);
}
BENCHMARK(removeWithinRadius)->Unit(benchmark::kMicrosecond);

double heapInUse()
{
    struct mallinfo2 const m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
}

// The state's log lines, which every commit prints, go nowhere while it lives.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        int const null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
    }

private:
    int m_saved = -1;
};

void commitPenStroke(WindowV2State& state, int k)
{
    Offset const at {80.0 + 95 * (k % 39), 60.0 + 80 * (k / 39 % 26)};
    auto stroke = std::make_shared<Stroke>(Stroke {.tool = Tools::draw, .color = Color(0xFFF44336), .width = 4});
    for (int j = 0; j < 5; ++j) {
        stroke->points.push_back(at + Offset {15.0 * j, 12.0 * (j % 2)});
        stroke->pressures.push_back(0.5);
    }
    state.activeStroke = std::move(stroke);
    state.strokeStartTool = Tools::draw;
    state.finalizeActiveStroke();
}

void storedStrokes(benchmark::State& state)
{
    QuietStdout quiet;
    int const count = static_cast<int>(state.range(0));
    double const heapBefore = heapInUse();
    auto drawing = std::make_unique<WindowV2State>();
    for (int k = 0; k < count; ++k)
        commitPenStroke(*drawing, k);
    state.counters["bytes_per_stroke"] = (heapInUse() - heapBefore) / count;
    for (auto _ : state) {
        commitPenStroke(*drawing, count);
        drawing->undo();
    }
}
BENCHMARK(storedStrokes)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace inkvane

BENCHMARK_MAIN();
