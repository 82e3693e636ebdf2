// The whole program in this process (its entry point, every window, the bundle's native libraries) on a private X
// server, with the pen selected. Another client moves the pointer through XTest with the button held, as a pen or a
// mouse does, at 125 moves a second; each move reaches the program as the server sends it (its raw event and its core
// event), through the event monitors and the window's pointer handlers, and the frames it asks for are drawn.
//
// The CPU column is the main thread's time per move: the delivery of the move, the turns of the loop it takes and the
// frames drawn meanwhile. The program logs lines at every move: run with standard output sent elsewhere
// (--benchmark_out=FILE --benchmark_out_format=console >/dev/null) to see the figures alone.
#include "engine/foundation/event_loop.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "engine/runtime/frame_scheduler.hpp"
#include "logic/main.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/connection.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <benchmark/benchmark.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace inkvane;
using namespace std::chrono_literals;

namespace {

constexpr auto kMovePeriod = std::chrono::microseconds(8000);

struct Program;
Program& program();

struct Program {
    testing::XvfbServer server;
    testing::TemporaryFolder home {"inkvane-bench-input"};
    std::unique_ptr<testing::PeerClient> peer;
    // Moves the pointer without waiting for the server: a request written, as little of the measured thread's time as a
    // move can take.
    xcb_connection_t* mover = nullptr;
    xcb_window_t moverRoot = 0;
    appkit::Rect overlay;
    bool ready = false;

    Program()
    {
        if (!server.start(1920, 1080)) {
            std::fprintf(stderr, "bench_input: %s\n", server.error().c_str());
            return;
        }
        // The program in this process is never taken down, so neither is its server object: the server is stopped
        // when the process ends, or each run would leave one behind.
        std::atexit([] { program().server.stop(); });
        setenv("HOME", home.path().c_str(), 1);
        setExecutableDirectory(INKVANE_BENCH_BIN_DIR);
        inkvane::main();
        auto overlayWindow = []() -> std::shared_ptr<appkit::Window> {
            for (auto const& w : windowManager().windows())
                if (w.displayIndex && w.controller && w.controller->window()
                    && w.controller->window()->alphaValue() == 1.0)
                    return w.controller->window();
            return nullptr;
        };
        if (!pumpUntil([&] { return overlayWindow() != nullptr; }, 20s)) {
            std::fprintf(stderr, "bench_input: no overlay window was shown\n");
            return;
        }
        WindowV2State::instance().setTool(Tools::draw);
        // The overlay window takes the pointer once the pen is chosen.
        if (!pumpUntil(
                [&] {
                    auto const w = overlayWindow();
                    return w && !w->ignoresMouseEvents();
                },
                20s)) {
            std::fprintf(stderr, "bench_input: the overlay window lets the pointer through\n");
            return;
        }
        auto const px = appkit::DisplaySpace::current().toPixels(overlayWindow()->frame());
        overlay = {px.x, px.y, px.width, px.height};
        peer = std::make_unique<testing::PeerClient>();
        mover = xcb_connect(server.display().c_str(), nullptr);
        moverRoot = xcb_setup_roots_iterator(xcb_get_setup(mover)).data->root;
        ready = !xcb_connection_has_error(mover);
    }
};

Program& program()
{
    static Program& instance = *new Program;
    return instance;
}

// Runs the loop for a while, as the program does between moves.
void pumpFor(std::chrono::steady_clock::duration time)
{
    auto const until = std::chrono::steady_clock::now() + time;
    pumpUntil([&] { return std::chrono::steady_clock::now() >= until; },
        std::chrono::duration_cast<std::chrono::milliseconds>(time) + 1s);
}

std::size_t activePoints()
{
    auto const& stroke = WindowV2State::instance().activeStroke;
    return stroke ? stroke->points.size() : 0;
}

// Strokes of 400 moves, a wave across the window; the press and the release between strokes are not timed. Paced, the
// moves come as a pen's do and the figure is the main thread's whole time per move. Delivered, each move is timed from
// its request to the end of the turn that hands it to the window's handler; the frame it asks for (and the log's write,
// if one falls due) runs untimed before the next move, so that the figure is the delivery's alone. Handled, the move's
// events are read from the server untimed as well (the waits and wake-ups of the machine left out), and the figure is
// the program's own work on them: the event handlers, the monitors, the window's pointer handlers and their tasks.
enum class Mode { delivered, paced, handled };

void BM_PenMoveDelivered(benchmark::State& state)
{
    Program& p = program();
    if (!p.ready) {
        state.SkipWithError("the program did not start");
        return;
    }
    auto const mode = static_cast<Mode>(state.range(0));
    bool const paced = mode == Mode::paced;
    state.SetLabel(paced              ? "125 moves a second, with their frames"
            : mode == Mode::delivered ? "the delivery alone"
                                      : "the handling of the move's events, read beforehand");
    auto point = [&](int i) {
        double const t = (i % 400) / 400.0;
        return std::pair {int(p.overlay.x + 100 + (p.overlay.width - 200) * t),
            int(p.overlay.y + p.overlay.height / 2 + 200 * std::sin(i * 0.05))};
    };
    auto press = [&] {
        p.peer->movePointer(point(0).first, point(0).second);
        p.peer->pressButton();
        pumpUntil([] { return activePoints() > 0; });
    };
    auto release = [&] {
        p.peer->releaseButton();
        pumpUntil([] { return activePoints() == 0; });
    };
    press();
    auto const frames = FrameScheduler::instance().frameCount();
    int move = 0;
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (++move % 400 == 0) {
            state.PauseTiming();
            release();
            press();
            next = std::chrono::steady_clock::now();
            state.ResumeTiming();
        }
        std::size_t const before = activePoints();
        auto const [x, y] = point(move);
        if (mode == Mode::handled)
            state.PauseTiming();
        xcb_test_fake_input(
            p.mover, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, p.moverRoot, std::int16_t(x), std::int16_t(y), 0);
        xcb_flush(p.mover);
        if (mode == Mode::handled) {
            // The server has made the move's events once the mover's round trip is back; the program's own round trip
            // then reads them into its queue, where the loop's next turn finds them.
            free(xcb_get_input_focus_reply(p.mover, xcb_get_input_focus(p.mover), nullptr));
            x11::Connection::shared()->sync();
            state.ResumeTiming();
        }
        if (paced) {
            // The rest of the move's period: the move, when the loop reads it (after a frame that drew moves, at the
            // next tick), the frame it asked for, and whatever else the loop does meanwhile.
            next += kMovePeriod;
            pumpFor(next - std::chrono::steady_clock::now());
            continue;
        }
        if (!pumpUntil([&] { return activePoints() != before; }, 5s)) {
            state.SkipWithError("a move was not delivered");
            break;
        }
        // Until no frame is left to draw (one may ask for another) and input is read at once again.
        state.PauseTiming();
        auto const idle = [] { return !FrameScheduler::instance().hasScheduledFrame(); };
        for (pumpUntil(idle); pumpFor(2ms), !idle();)
            pumpUntil(idle);
        if (auto const held = FrameScheduler::instance().holdInputUntil())
            pumpFor(*held - std::chrono::steady_clock::now());
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(
        double(FrameScheduler::instance().frameCount() - frames), benchmark::Counter::kAvgIterations);
    release();
}
BENCHMARK(BM_PenMoveDelivered)->Arg(0)->Iterations(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PenMoveDelivered)->Arg(1)->Iterations(800)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PenMoveDelivered)->Arg(2)->Iterations(800)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
