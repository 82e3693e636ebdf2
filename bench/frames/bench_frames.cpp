// A frame of the engine with one 1920x1080 overlay view: with nothing dirty (the continuous frames of an idle
// overlay), with a 64x64 region dirty (a stroke being drawn), and with the whole view dirty, once changing a small
// spot and once changing nothing (a repaint that presents nothing).
#include "engine/painting/canvas.hpp"
#include "engine/runtime/frame_scheduler.hpp"
#include "engine/runtime/view.hpp"
#include "engine/runtime/window_controller.hpp"
#include "platform/x11/session.hpp"

#include <memory>

#include <benchmark/benchmark.h>

namespace {

using namespace inkvane;

struct Overlay {
    Overlay()
        : controller({1920, 1080}, "Drawing Window 0")
    {
        controller.view().setOnPaint([this](Canvas& canvas, Size) {
            Paint paint;
            paint.color = Color(0xFFE53935);
            canvas.drawCircle({spot, 500}, 8, paint);
        });
        FrameScheduler::instance().drawFrame();
    }
    RegularWindowController controller;
    double spot = 100;
};

Overlay& overlay()
{
    static Overlay& instance = *new Overlay;
    return instance;
}

void BM_FrameNothingDirty(benchmark::State& state)
{
    auto& o = overlay();
    for (auto _ : state)
        FrameScheduler::instance().drawFrame();
    benchmark::DoNotOptimize(o.controller.view().presentCount());
}
BENCHMARK(BM_FrameNothingDirty);

void BM_FrameDirtyRegion64(benchmark::State& state)
{
    auto& o = overlay();
    for (auto _ : state) {
        o.spot = o.spot > 1800 ? 100 : o.spot + 4;
        o.controller.view().markNeedsPaint(Rect::fromLTWH(o.spot - 32, 468, 64, 64));
        FrameScheduler::instance().drawFrame();
    }
}
BENCHMARK(BM_FrameDirtyRegion64)->Unit(benchmark::kMicrosecond);

void BM_FrameWholeViewDirty(benchmark::State& state)
{
    auto& o = overlay();
    bool const changes = state.range(0) != 0;
    for (auto _ : state) {
        if (changes)
            o.spot = o.spot > 1800 ? 100 : o.spot + 4;
        o.controller.view().markNeedsPaint();
        FrameScheduler::instance().drawFrame();
    }
    state.SetLabel(changes ? "a spot moves" : "no pixel changes");
}
BENCHMARK(BM_FrameWholeViewDirty)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    x11::forceHeadless();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
