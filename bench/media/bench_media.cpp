// The MPEG-4 writer encoding BGRA frames the way a recording feeds it: each frame a different part of a desktop
// picture (the view scrolls), timed 1/30 s apart. A recording keeps up while one frame takes less than 33 ms.
#include "platform/media/asset_writer.hpp"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>

namespace {

namespace media = inkvane::media;
namespace sc = inkvane::screencapture;

struct Picture {
    std::vector<std::uint8_t> bgra;
    int width = 0;
    int height = 0;
};

Picture const& desktop()
{
    static Picture const picture = [] {
        Picture p;
        png_image image {};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, INKVANE_BENCH_DESKTOP))
            return p;
        image.format = PNG_FORMAT_BGRA;
        p.bgra.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, p.bgra.data(), 0, nullptr))
            return Picture {};
        p.width = static_cast<int>(image.width);
        p.height = static_cast<int>(image.height);
        return p;
    }();
    return picture;
}

void BM_AppendFrame(benchmark::State& state)
{
    int const width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    Picture const& picture = desktop();
    if (picture.width < width || picture.height < height) {
        state.SkipWithError("the desktop picture is missing or too small");
        return;
    }
    std::string const path = (std::filesystem::temp_directory_path() / "bench_media.mp4").string();
    auto writer = media::AssetWriter::create(path, media::FileType::mpeg4, nullptr);
    auto input = std::make_shared<media::AssetWriterInput>(
        media::MediaType::video, media::VideoSettings {media::VideoCodec::h264, width, height, 10'000'000});
    input->setExpectsMediaDataInRealTime(true);
    media::AssetWriterInputPixelBufferAdaptor adaptor(input, {sc::kPixelFormat32Bgra, width, height});
    writer->addInput(input);
    if (!writer->startWriting()) {
        state.SkipWithError("the writer did not start");
        return;
    }
    writer->startSession({0, 30});
    std::size_t const stride = static_cast<std::size_t>(picture.width) * 4;
    std::int64_t frame = 0;
    for (auto _ : state) {
        // Scroll through the picture so that every frame differs from the one before.
        int const x = static_cast<int>((frame * 8) % (picture.width - width + 1));
        int const y = static_cast<int>((frame * 4) % (picture.height - height + 1));
        std::shared_ptr<std::uint8_t const> pixels(
            std::shared_ptr<void>(), picture.bgra.data() + static_cast<std::size_t>(y) * stride + x * 4);
        sc::PixelBuffer const buffer(width, height, stride, pixels);
        if (!adaptor.append(buffer, {frame++, 30})) {
            state.SkipWithError("append failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    writer->cancelWriting();
}

} // namespace

BENCHMARK(BM_AppendFrame)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
