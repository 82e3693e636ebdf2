// The MPEG-4 writer encoding BGRA frames the way a recording feeds it: each frame a different part of a desktop
// picture (the view scrolls), timed 1/30 s apart; the time per frame is the encode time of a live recording, which
// keeps up while it stays under 33 ms. Then whole recordings of a real X server through the capture library: the
// share of the frames the stream offered that the file holds (written_pct) says whether it kept up.
#include "glimpser.h"

#include "bench/common/desktop_fixture.hpp"

#include "platform/media/asset_writer.hpp"
#include "platform/screencapture/stream.hpp"
#include "testing/xvfb_server.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <png.h>
#include <xcb/xcb.h>

extern "C" {
#include <libavformat/avformat.h>
}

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
        if (!png_image_begin_read_from_file(&image, inkvane::bench::desktopFixture("bench_media").c_str()))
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

// A 2-second region recording of a desktop picture on a private X server while a window moves over it, through the
// library's exports: frames the stream captured, frames it dropped because the writer was still busy, frames in the
// file, the file's duration beside the wall-clock time between start and stop, and how long the stop took.
class RecordingDesktop {
public:
    static RecordingDesktop& shared()
    {
        static RecordingDesktop desktop;
        return desktop;
    }
    bool ready() const { return m_ready; }
    std::string const& error() const { return m_error; }

    // Moves a window across the screen until stopMoving().
    void startMoving()
    {
        m_moving = true;
        m_mover = std::thread([this] {
            xcb_connection_t* c = xcb_connect(nullptr, nullptr);
            xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
            xcb_window_t const w = xcb_generate_id(c);
            std::uint32_t const values[] = {0x3366CC, 1};
            xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 640, 400, 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                values);
            xcb_map_window(c, w);
            for (int step = 0; m_moving; ++step) {
                std::uint32_t const position[]
                    = {static_cast<std::uint32_t>((step * 24) % 3000), static_cast<std::uint32_t>((step * 12) % 1600)};
                xcb_configure_window(c, w, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
                std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
            xcb_disconnect(c);
        });
    }
    void stopMoving()
    {
        m_moving = false;
        if (m_mover.joinable())
            m_mover.join();
    }

private:
    RecordingDesktop()
    {
        if (!m_server.start(3840, 2160)) {
            m_error = m_server.error();
            return;
        }
        // imagemagick's display sets the root picture and then ends with status 1 all the same.
        m_server.run("display -window root '" + inkvane::bench::desktopFixture("bench_media") + "'");
        m_ready = capture_init() == 0;
        if (!m_ready)
            m_error = "capture_init failed";
    }

    inkvane::testing::XvfbServer m_server;
    bool m_ready = false;
    std::string m_error;
    std::atomic<bool> m_moving {false};
    std::thread m_mover;
};

struct FileVideo {
    int frames = 0;
    double seconds = 0;
};

std::optional<FileVideo> readBack(std::string const& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    FileVideo video;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        AVStream const* stream = format->streams[0];
        video.seconds = stream->duration * av_q2d(stream->time_base);
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++video.frames;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return video;
}

void BM_Record2s(benchmark::State& state)
{
    auto& desktop = RecordingDesktop::shared();
    if (!desktop.ready()) {
        state.SkipWithError(desktop.error().c_str());
        return;
    }
    int const width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    std::string const path = (std::filesystem::temp_directory_path() / "bench_media_recording.mp4").string();
    double captured = 0, dropped = 0, written = 0, duration = 0, wall = 0, stop = 0;
    for (auto _ : state) {
        desktop.startMoving();
        auto const deliveredBefore = sc::deliveredFrameCount(), droppedBefore = sc::droppedFrameCount();
        if (capture_start_recording(0, 0, width, height, path.c_str(), nullptr, 0) != 1) {
            desktop.stopMoving();
            state.SkipWithError("the recording did not start");
            return;
        }
        auto const started = std::chrono::steady_clock::now();
        std::this_thread::sleep_until(started + std::chrono::seconds(2));
        auto const stopping = std::chrono::steady_clock::now();
        int const stopped = capture_stop_recording();
        auto const done = std::chrono::steady_clock::now();
        desktop.stopMoving();
        auto const video = readBack(path);
        if (stopped != 1 || !video) {
            state.SkipWithError("the recording did not stop with a readable file");
            return;
        }
        auto const droppedNow = static_cast<double>(sc::droppedFrameCount() - droppedBefore);
        dropped += droppedNow;
        captured += static_cast<double>(sc::deliveredFrameCount() - deliveredBefore) + droppedNow;
        written += video->frames;
        duration += video->seconds;
        wall += std::chrono::duration<double>(stopping - started).count();
        stop += std::chrono::duration<double>(done - stopping).count();
        state.SetIterationTime(std::chrono::duration<double>(done - started).count());
    }
    std::remove(path.c_str());
    auto const n = static_cast<double>(state.iterations());
    state.counters["captured"] = captured / n;
    state.counters["dropped"] = dropped / n;
    state.counters["written"] = written / n;
    state.counters["written_pct"] = captured > 0 ? 100 * written / captured : 0;
    state.counters["file_s"] = duration / n;
    state.counters["wall_s"] = wall / n;
    state.counters["stop_s"] = stop / n;
}

} // namespace

BENCHMARK(BM_AppendFrame)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime() // the encoder's and the converter's threads too
    ->UseRealTime();

BENCHMARK(BM_Record2s)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

BENCHMARK_MAIN();
