// Window::present of an overlay onto a private Xvfb server, at 1920x1080 and at 3840x2160: the whole image, and a
// 256x256 damaged region (a stroke being drawn changes only a small part of an overlay). Pixels handed over as a copy
// go through the connection; pixels a painter keeps (the views' way) are read by the server from shared memory.
// Each iteration ends with a round trip, so the time includes the server's work.
#include "platform/appkit/shared_pixels.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/display.hpp"
#include "platform/x11/session.hpp"
#include "testing/xvfb_server.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using inkvane::appkit::SharedPixels;
using inkvane::appkit::Window;

struct Overlay {
    std::shared_ptr<Window> window;
    std::vector<std::uint32_t> copied;
    std::shared_ptr<SharedPixels> shared;
};

std::map<int, Overlay>& overlays()
{
    static std::map<int, Overlay> made;
    return made;
}

// The overlay of the given height (16:9), made on first use.
Overlay& overlay(int height)
{
    auto [it, made] = overlays().try_emplace(height);
    if (made) {
        int const width = height * 16 / 9;
        it->second.window = Window::create({0, 0, double(width), double(height)}, inkvane::appkit::style::borderless);
        it->second.window->orderFront(nullptr);
        it->second.copied.assign(std::size_t(width) * height, 0x80402010u);
        it->second.shared = SharedPixels::create(width, height);
        std::fill(it->second.shared->data(), it->second.shared->data() + std::size_t(width) * height, 0x80402010u);
    }
    return it->second;
}

void roundTrip()
{
    // A query that needs a reply from the server, after every request sent before it.
    benchmark::DoNotOptimize(inkvane::x11::queryScale());
}

void BM_PresentCopiedWhole(benchmark::State& state)
{
    Overlay& o = overlay(int(state.range(0)));
    int const width = int(state.range(0)) * 16 / 9, height = int(state.range(0));
    for (auto _ : state) {
        o.window->present(o.copied.data(), width, height, width * 4);
        roundTrip();
    }
    state.SetBytesProcessed(state.iterations() * width * height * 4);
}
BENCHMARK(BM_PresentCopiedWhole)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

void BM_PresentCopiedDamage256(benchmark::State& state)
{
    Overlay& o = overlay(int(state.range(0)));
    int const width = int(state.range(0)) * 16 / 9, height = int(state.range(0));
    o.window->present(o.copied.data(), width, height, width * 4);
    int x = 0;
    for (auto _ : state) {
        o.window->present(o.copied.data(), width, height, width * 4, inkvane::PixelRect::fromXYWH(x, 400, 256, 256));
        x = (x + 37) % (width - 256);
        roundTrip();
    }
}
BENCHMARK(BM_PresentCopiedDamage256)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

void BM_PresentSharedWhole(benchmark::State& state)
{
    Overlay& o = overlay(int(state.range(0)));
    for (auto _ : state) {
        o.window->present(o.shared);
        roundTrip();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(o.shared->byteSize()));
}
BENCHMARK(BM_PresentSharedWhole)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

void BM_PresentSharedDamage256(benchmark::State& state)
{
    Overlay& o = overlay(int(state.range(0)));
    o.window->present(o.shared);
    int x = 0;
    for (auto _ : state) {
        o.window->present(o.shared, inkvane::PixelRect::fromXYWH(x, 400, 256, 256));
        x = (x + 37) % (o.shared->width() - 256);
        roundTrip();
    }
}
BENCHMARK(BM_PresentSharedDamage256)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    inkvane::testing::XvfbServer server;
    if (!server.start(3840, 2160)) {
        std::fprintf(stderr, "bench_present: %s\n", server.error().c_str());
        return 1;
    }
    if (!inkvane::x11::hasDisplay())
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (auto& [height, o] : overlays())
        o.window->close();
    overlays().clear();
    return 0;
}
