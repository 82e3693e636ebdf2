#include "engine/foundation/value_notifier.hpp"
#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/material.hpp"
#include "engine/widgets/widget_view.hpp"

#include <benchmark/benchmark.h>

using namespace inkvane;

namespace {

// A row of 18 rounded buttons with icons, measured by intrinsic boxes, like the toolbar.
WidgetRef toolbar(int selected)
{
    WidgetList buttons;
    for (int i = 0; i < 18; ++i) {
        BoxDecoration d;
        d.color = Color(i == selected ? 0xFF5E5CE6 : 0x00000000);
        d.borderRadius = BorderRadius::all(12);
        InkOptions ink;
        ink.onTap = [] { };
        ink.hoverColor = Color(0x33FFFFFF);
        FlexConfig stretch;
        stretch.mainAxisSize = MainAxisSize::min;
        stretch.crossAxisAlignment = CrossAxisAlignment::stretch;
        buttons.push_back(make<Padding>(EdgeInsets::only(0, 0, 4, 0),
            make<DecoratedBox>(d, make<IntrinsicHeight>(make<Row>(stretch,
                WidgetList { make<InkWell>(ink, make<Padding>(EdgeInsets::all(6), make<Icon>(IconData { 0xE8D7u + static_cast<char32_t>(i) }, 20.0))) })))));
    }
    FlexConfig row;
    row.mainAxisSize = MainAxisSize::min;
    return make<UnconstrainedBox>(make<IntrinsicWidth>(make<IntrinsicHeight>(make<Padding>(EdgeInsets::all(8),
                                      make<IntrinsicHeight>(make<Row>(row, buttons))))),
        Alignment::topLeft());
}

std::chrono::microseconds next()
{
    static std::chrono::microseconds t { 0 };
    return t += std::chrono::microseconds(16667);
}

void BM_IdleFrame(benchmark::State& state)
{
    WidgetView view({ 0, 1.0, { 800, 60 } }, toolbar(0));
    WidgetsBinding::instance().handleFrame(next());
    for (auto _ : state)
        WidgetsBinding::instance().handleFrame(next());
}
BENCHMARK(BM_IdleFrame);

void BM_RebuildAndLayoutFrame(benchmark::State& state)
{
    ValueNotifier<int> selected(0);
    WidgetView view({ 0, 1.0, { 800, 60 } }, make<ValueListenableBuilder<int>>(selected, [](BuildContext&, int s, const WidgetRef&) { return toolbar(s); }));
    WidgetsBinding::instance().handleFrame(next());
    for (auto _ : state) {
        selected.setValue((selected.value() + 1) % 18);
        WidgetsBinding::instance().handleFrame(next());
    }
}
BENCHMARK(BM_RebuildAndLayoutFrame);

void BM_PaintToolbar(benchmark::State& state)
{
    WidgetView view({ 0, 2.0, { 800, 60 } }, toolbar(3));
    WidgetsBinding::instance().handleFrame(next());
    Surface surface(1600, 120);
    for (auto _ : state) {
        surface.clear();
        Canvas canvas(surface);
        canvas.scale(2, 2);
        view.paint(canvas);
    }
}
BENCHMARK(BM_PaintToolbar);

} // namespace

BENCHMARK_MAIN();
