// Window::present of a 1920x1080 overlay onto a private Xvfb server: the whole image, and a 256x256 damaged region
// (a stroke being drawn changes only a small part of an overlay). Each iteration ends with a round trip, so the time
// includes the server's work.
#include "platform/appkit/window.hpp"
#include "platform/x11/display.hpp"
#include "platform/x11/session.hpp"
#include "testing/xvfb_server.hpp"

#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::shared_ptr<inkvane::appkit::Window> g_window;
std::vector<std::uint32_t> g_pixels(kWidth * kHeight, 0x80402010u);

void roundTrip()
{
    // A query that needs a reply from the server, after every request sent before it.
    benchmark::DoNotOptimize(inkvane::x11::queryScale());
}

void BM_PresentWhole(benchmark::State& state)
{
    for (auto _ : state) {
        g_window->present(g_pixels.data(), kWidth, kHeight, kWidth * 4);
        roundTrip();
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_PresentWhole)->Unit(benchmark::kMillisecond);

void BM_PresentDamage256(benchmark::State& state)
{
    g_window->present(g_pixels.data(), kWidth, kHeight, kWidth * 4);
    int x = 0;
    for (auto _ : state) {
        g_window->present(g_pixels.data(), kWidth, kHeight, kWidth * 4, inkvane::x11::PixelRect{x, 400, 256, 256});
        x = (x + 37) % (kWidth - 256);
        roundTrip();
    }
}
BENCHMARK(BM_PresentDamage256)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    inkvane::testing::XvfbServer server;
    if (!server.start(kWidth, kHeight)) {
        std::fprintf(stderr, "bench_present: %s\n", server.error().c_str());
        return 1;
    }
    if (!inkvane::x11::hasDisplay())
        return 1;
    g_window = inkvane::appkit::Window::create({0, 0, kWidth, kHeight}, inkvane::appkit::style::borderless);
    g_window->orderFront(nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    g_window->close();
    g_window.reset();
    return 0;
}
