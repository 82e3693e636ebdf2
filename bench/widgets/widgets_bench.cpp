#include "engine/foundation/value_notifier.hpp"
#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "engine/runtime/region_painter.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/material.hpp"
#include "engine/widgets/widget_view.hpp"
#include "logic/window_v2/drawing_window_content.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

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
        ink.onTap = [] {};
        ink.hoverColor = Color(0x33FFFFFF);
        FlexConfig stretch;
        stretch.mainAxisSize = MainAxisSize::min;
        stretch.crossAxisAlignment = CrossAxisAlignment::stretch;
        buttons.push_back(make<Padding>(EdgeInsets::only(0, 0, 4, 0),
            make<DecoratedBox>(d,
                make<IntrinsicHeight>(make<Row>(stretch,
                    WidgetList {make<InkWell>(ink,
                        make<Padding>(
                            EdgeInsets::all(6), make<Icon>(IconData {0xE8D7u + static_cast<char32_t>(i)}, 20.0)))})))));
    }
    FlexConfig row;
    row.mainAxisSize = MainAxisSize::min;
    return make<UnconstrainedBox>(make<IntrinsicWidth>(make<IntrinsicHeight>(make<Padding>(
                                      EdgeInsets::all(8), make<IntrinsicHeight>(make<Row>(row, buttons))))),
        Alignment::topLeft());
}

std::chrono::microseconds next()
{
    static std::chrono::microseconds t {0};
    return t += std::chrono::microseconds(16667);
}

void BM_IdleFrame(benchmark::State& state)
{
    WidgetView view({0, 1.0, {800, 60}}, toolbar(0));
    WidgetsBinding::instance().handleFrame(next());
    for (auto _ : state)
        WidgetsBinding::instance().handleFrame(next());
}
BENCHMARK(BM_IdleFrame);

void BM_RebuildAndLayoutFrame(benchmark::State& state)
{
    ValueNotifier<int> selected(0);
    WidgetView view({0, 1.0, {800, 60}},
        make<ValueListenableBuilder<int>>(selected, [](BuildContext&, int s, WidgetRef const&) { return toolbar(s); }));
    WidgetsBinding::instance().handleFrame(next());
    for (auto _ : state) {
        selected.setValue((selected.value() + 1) % 18);
        WidgetsBinding::instance().handleFrame(next());
    }
}
BENCHMARK(BM_RebuildAndLayoutFrame);

void BM_PaintToolbar(benchmark::State& state)
{
    WidgetView view({0, 2.0, {800, 60}}, toolbar(3));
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

// Pointer moves over the toolbar's buttons, as the mouse makes them: within one button (nothing entered or left:
// the common case, which a pen stroke over an overlay window is too), and from one button to the next at every move.
// The frames their hover highlights ask for are not drawn.
void BM_HoverToolbar(benchmark::State& state)
{
    WidgetView view({0, 1.0, {800, 60}}, toolbar(0));
    WidgetsBinding::instance().handleFrame(next());
    bool const across = state.range(0) != 0;
    int move = 0;
    for (auto _ : state) {
        // A button is 6 + 20 + 6 points wide with 4 after it, from 8 points in.
        double const x = across ? 24.0 + 36 * (move % 18) : 16.0 + move % 16;
        ++move;
        PointerEvent e;
        e.type = PointerEventType::hover;
        e.position = {x, 26};
        view.dispatchPointerEvent(e);
    }
    state.SetLabel(across ? "a button entered and one left each move" : "within one button");
}
BENCHMARK(BM_HoverToolbar)->Arg(0)->Arg(1);

// A 3840 x 2160 overlay window with the pen tool selected, and the pen moves over it: strokes of 400 moves, as in
// the whole-process measurement, with the press and release between them. At whole pixels, the moves are where
// pointer events from the server put them.
class PenWindow {
public:
    explicit PenWindow(bool wholePixels = false)
        : m_registry(std::make_shared<WindowManager>())
        , m_surface(3840, 2160)
        , m_wholePixels(wholePixels)
    {
        m_shared.setWindowPosition(1, {0, 0});
        KeyedWindow window {.title = "Drawing Window 0", .displayIndex = 0};
        m_registry->add(window);
        m_view.emplace(ViewData {0, 1.0, {3840, 2160}}, make<DrawingWindowContent>(window, m_registry, &m_shared));
        m_view->onPaintNeeded = [this](std::optional<Rect> region) { m_damage = region; };
        frame();
        m_shared.setTool(Tools::draw);
        frame();
        pointer(PointerEventType::down, {100, 100}, kPrimaryButton);
    }
    ~PenWindow()
    {
        pointer(PointerEventType::up, {100, 100}, 0);
        frame();
    }

    // The next pen move's event, without the frame it asks for. Where the pen lifts and goes down again first, each
    // of the two comes with its frame, and afterFrame after it.
    void move(std::function<void()> const& afterFrame = {})
    {
        if (++m_move % 400 == 0) {
            for (bool const down : {false, true}) {
                pointer(down ? PointerEventType::down : PointerEventType::up, {100, 100}, down ? kPrimaryButton : 0);
                frame();
                if (afterFrame)
                    afterFrame();
            }
        }
        double const x = (m_move % 400) * 2.5;
        pointer(PointerEventType::move, {100.0 + (m_wholePixels ? std::round(x) : x), 100.0 + (m_move % 7)},
            kPrimaryButton);
    }
    void frame() { WidgetsBinding::instance().handleFrame(next()); }
    WidgetView& view() { return *m_view; }
    // The region the last frame named since it was last taken: none, the whole window, or a rectangle.
    std::optional<std::optional<Rect>> takeDamage() { return std::exchange(m_damage, std::nullopt); }
    // Paints the region the last frames named, as the program does after each frame.
    void repaint()
    {
        auto const damage = takeDamage();
        if (!damage)
            return;
        Canvas canvas(m_surface);
        if (*damage)
            canvas.clipRect(**damage);
        m_view->paint(canvas);
    }

private:
    void pointer(PointerEventType type, Offset at, int buttons)
    {
        PointerEvent e;
        e.type = type;
        e.position = at;
        e.buttons = buttons;
        e.kind = PointerDeviceKind::stylus;
        e.pressure = 0.6;
        e.pressureMin = 0;
        m_view->dispatchPointerEvent(e);
    }

    WindowV2State m_shared;
    std::shared_ptr<WindowManager> m_registry;
    std::optional<WidgetView> m_view;
    Surface m_surface;
    bool m_wholePixels;
    std::optional<std::optional<Rect>> m_damage;
    int m_move = 0;
};

// A pen move over the overlay window: the move event (a point more in the active stroke, the drawn cursor moved) and
// the frame that follows, which rebuilds the window's widgets, lays them out and names the region to repaint. The
// repaint of that region follows each frame, as in the program, but is not timed. The window logs four lines a move:
// run with standard output sent elsewhere (--benchmark_out=FILE --benchmark_out_format=console >/dev/null) to see
// the figures alone.
void BM_PenMoveFrame(benchmark::State& state)
{
    PenWindow window;
    window.frame();
    window.repaint();
    for (auto _ : state) {
        window.move();
        window.frame();
        state.PauseTiming();
        window.repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PenMoveFrame);

// The repaint that follows each frame of BM_PenMoveFrame, as the overlay's view does it: the region the frame names
// (the stroke's end and the drawn cursor), in whole pixels, painted on the kept band and the changed pixels copied
// into the shown ones. Only the repaint is timed; counter pixels: the region's area.
void BM_PenMoveRepaintInWindow(benchmark::State& state)
{
    PenWindow window(true);
    Surface shown(3840, 2160);
    RegionPainter painter;
    double area = 0;
    auto repaint = [&] {
        auto const damage = window.takeDamage();
        if (!damage)
            return;
        const Rect r = damage->value_or(Rect::fromLTWH(0, 0, 3840, 2160));
        const PixelRect box
            = PixelRect::fromLTRB(static_cast<int>(std::floor(r.left)), static_cast<int>(std::floor(r.top)),
                static_cast<int>(std::ceil(r.right)), static_cast<int>(std::ceil(r.bottom)));
        painter.repaint(shown, box, Color(0x00000000), [&](Canvas& canvas) { window.view().paint(canvas); });
        area += double(box.width()) * box.height();
    };
    window.frame();
    repaint();
    area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.move(repaint);
        window.frame();
        state.ResumeTiming();
        repaint();
    }
    state.counters["pixels"] = benchmark::Counter(area, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PenMoveRepaintInWindow);

// The repaint's own work around the paint, for a region of a pen move's size (60 x 80 pixels) that moves by 3
// pixels each time over a 3840 x 2160 window: the band cleared, the paint's canvas made, the pixels compared with the
// shown ones and the changed ones copied. The paint draws one small square, so that most rows change, as in a pen
// move's frame.
void BM_RepaintRegionAround(benchmark::State& state)
{
    Surface shown(3840, 2160);
    RegionPainter painter;
    Paint ink;
    ink.color = Color(0xFFE04040);
    int move = 0;
    for (auto _ : state) {
        int const x = 100 + 3 * (move % 1000), y = 400 + (move % 7);
        ++move;
        painter.repaint(shown, PixelRect::fromXYWH(x, y, 60, 80), Color(0x00000000),
            [&](Canvas& canvas) { canvas.drawRect(Rect::fromLTWH(x + 20, y + 10, 24, 60), ink); });
    }
}
BENCHMARK(BM_RepaintRegionAround);

// The widget rebuild alone of a pen move's frame: the window's state and its drawing layer were marked for a build
// by the move (the cursor moved, the active stroke grew). Only the rebuild is timed, by the clock around it (pausing
// the benchmark's timer costs more than the rebuild); the move, the frame's layout and the repaint are not.
void BM_PenMoveRebuild(benchmark::State& state)
{
    PenWindow window;
    window.frame();
    window.repaint();
    for (auto _ : state) {
        window.move();
        auto const start = std::chrono::steady_clock::now();
        BuildOwner::instance().buildScope();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        window.frame();
        window.repaint();
    }
}
BENCHMARK(BM_PenMoveRebuild)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
