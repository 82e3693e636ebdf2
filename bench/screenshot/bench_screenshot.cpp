#include "engine/painting/image.hpp"
#include "logic/window_v2/services/screenshot_pixels.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace inkvane;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

CaptureResult desktopFrame()
{
    CaptureResult frame {.width = kWidth, .height = kHeight, .stride = kWidth * 4};
    frame.pixels.resize(std::size_t(frame.stride) * kHeight);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i)
        frame.pixels[i] = std::uint8_t(i % 4 == 3 ? 255 : (i * 7) % 251);
    return frame;
}

void BM_DesktopFrameToRgba(benchmark::State& state)
{
    CaptureResult const frame = desktopFrame();
    for (auto _ : state)
        benchmark::DoNotOptimize(bgraToRgba(frame));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(frame.pixels.size()));
}
BENCHMARK(BM_DesktopFrameToRgba)->Unit(benchmark::kMillisecond);

void BM_CropHalfTheDesktop(benchmark::State& state)
{
    auto const rgba = bgraToRgba(desktopFrame());
    PixelRect const half {kWidth / 4, kHeight / 4, kWidth * 3 / 4, kHeight * 3 / 4};
    for (auto _ : state)
        benchmark::DoNotOptimize(cropRgba(rgba, kWidth, half));
}
BENCHMARK(BM_CropHalfTheDesktop)->Unit(benchmark::kMillisecond);

void BM_EncodeDesktopPng(benchmark::State& state)
{
    auto const rgba = bgraToRgba(desktopFrame());
    for (auto _ : state)
        benchmark::DoNotOptimize(Image::fromPixels(rgba, kWidth, kHeight, PixelFormat::rgba8888)->encodePng());
}
BENCHMARK(BM_EncodeDesktopPng)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
