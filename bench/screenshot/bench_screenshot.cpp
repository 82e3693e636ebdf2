// A screenshot's pixel work on the desktop fixture: the captured frame (BGRA, as the capture library hands it over)
// made the desktop image, and that image encoded as PNG, whole and a large crop. The encoding that screenshots used
// before (libspng's one zlib stream, RGBA) is measured beside it. File sizes are reported as counters. The floor of a
// full-screen shot: the fixture shown on a private 4K X server, captured by the capture library into its kept
// segment and encoded straight from there, with nothing of the app around it.
#include "glimpser.h"

#include "bench/common/desktop_fixture.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/png_encoder.hpp"
#include "logic/window_v2/services/screenshot_pixels.hpp"
#include "testing/xvfb_server.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <benchmark/benchmark.h>
#include <spng.h>

namespace {

using namespace inkvane;

// The fixture as the capture library delivers a frame: B, G, R, A bytes (opaque), rows without padding.
CaptureResult const& desktopFrame()
{
    static CaptureResult const frame = [] {
        CaptureResult f;
        std::string const& path = bench::desktopFixture("bench_screenshot");
        FILE* file = std::fopen(path.c_str(), "rb");
        std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
        spng_ihdr ihdr {};
        std::size_t size = 0;
        if (!file || spng_set_png_file(ctx.get(), file) != 0 || spng_get_ihdr(ctx.get(), &ihdr) != 0
            || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0) {
            std::fprintf(stderr, "bench_screenshot: cannot read %s\n", path.c_str());
            std::exit(1);
        }
        f.pixels.resize(size);
        spng_decode_image(ctx.get(), f.pixels.data(), size, SPNG_FMT_RGBA8, 0);
        std::fclose(file);
        for (std::size_t i = 0; i < size; i += 4)
            std::swap(f.pixels[i], f.pixels[i + 2]);
        f.width = static_cast<int>(ihdr.width);
        f.height = static_cast<int>(ihdr.height);
        f.stride = f.width * 4;
        return f;
    }();
    return frame;
}

// The frame's pixels become the image's: the time is that of checking it (the frame is copied outside the timing, so
// the count is fixed: left to choose it, the library would copy 33 MB tens of thousands of times to fill its time).
void BM_DesktopImageFromFrame(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CaptureResult frame = desktopFrame();
        state.ResumeTiming();
        benchmark::DoNotOptimize(desktopImage(std::move(frame)));
    }
}
BENCHMARK(BM_DesktopImageFromFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_EncodeDesktopPng(benchmark::State& state)
{
    auto const image = desktopImage(desktopFrame());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto png = image->encodePng();
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(png);
    }
    state.counters["file_KB"] = double(bytes) / 1024;
}
BENCHMARK(BM_EncodeDesktopPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodeHalfTheDesktopPng(benchmark::State& state)
{
    auto const image = desktopImage(desktopFrame());
    for (auto _ : state)
        benchmark::DoNotOptimize(image->encodePng(
            PixelRect::fromXYWH(image->width() / 4, image->height() / 4, image->width() / 2, image->height() / 2)));
}
BENCHMARK(BM_EncodeHalfTheDesktopPng)->Unit(benchmark::kMillisecond)->UseRealTime();

// What screenshots did before: RGBA in one zlib stream at libspng's default level, on one thread.
void BM_EncodeDesktopPngOneZlibStream(benchmark::State& state)
{
    auto const rgba = desktopImage(desktopFrame())->toRawRgba();
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
        spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
        spng_ihdr ihdr {};
        ihdr.width = std::uint32_t(desktopFrame().width);
        ihdr.height = std::uint32_t(desktopFrame().height);
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
        spng_set_ihdr(ctx.get(), &ihdr);
        spng_encode_image(ctx.get(), rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
        std::size_t length = 0;
        int error = 0;
        void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
        bytes = length;
        std::free(buffer);
    }
    state.counters["file_KB"] = double(bytes) / 1024;
}
BENCHMARK(BM_EncodeDesktopPngOneZlibStream)->Unit(benchmark::kMillisecond)->Iterations(3);

// The capture library's desktop frame (the main display) encoded where it lies. The first capture makes the segment
// and is left out.
void BM_CaptureAndEncodeDesktopFloor(benchmark::State& state)
{
    static inkvane::testing::XvfbServer server;
    static bool const ready = [] {
        if (!server.start(3840, 2160))
            return false;
        // imagemagick's display sets the root picture and then ends with status 1 all the same.
        server.run("display -window root '" + bench::desktopFixture("bench_screenshot") + "'");
        return capture_init() == 0 && capture_frame_ex(nullptr, 0);
    }();
    if (!ready) {
        state.SkipWithError("no 4K X server with the fixture");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        CaptureFrame const* frame = capture_frame_ex(nullptr, 0);
        if (!frame) {
            state.SkipWithError("capture failed");
            return;
        }
        auto png = encodePng({frame->data, frame->width, frame->height, std::size_t(frame->stride)});
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(png);
    }
    state.counters["file_KB"] = double(bytes) / 1024;
}
BENCHMARK(BM_CaptureAndEncodeDesktopFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
