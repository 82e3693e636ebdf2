// Recordings of a real X server's desktop and windows, read back from the MP4 files with a decoder.
#include "glimpser_x11_fixture.hpp"
#include "output_folder.hpp"

#include "platform/dispatch/run_loop.hpp"
#include "platform/media/asset_writer.hpp"
#include "platform/screencapture/stream.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

using namespace inkvane::glimpser_test;
using namespace std::chrono_literals;

namespace {

// What a decoder makes of an MP4 file: its streams, the first stream's codec, size and duration, and its frames.
struct Video {
    unsigned streams = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    int width = 0;
    int height = 0;
    double seconds = 0;
    int frames = 0;
    std::vector<std::uint32_t> firstFrame; // 0xAARRGGBB, row by row
    std::vector<std::uint32_t> centres; // each frame's centre pixel, in presentation order
    std::vector<double> times; // each frame's presentation time, seconds

    std::uint32_t at(int x, int y) const { return firstFrame[static_cast<std::size_t>(y) * width + x]; }
};

void keep(Video& video, AVFrame const* frame, AVRational timeBase)
{
    ++video.frames;
    // The converter writes whole vectors: rows padded to 64 bytes and a spare row keep it inside the buffer.
    int const stride = (frame->width * 4 + 63) & ~63;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(stride) * (frame->height + 1));
    SwsContext* toBgra = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    std::uint8_t* planes[4] = {bgra.data(), nullptr, nullptr, nullptr};
    int const strides[4] = {stride, 0, 0, 0};
    sws_scale(toBgra, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(toBgra);
    std::uint32_t centre;
    std::memcpy(&centre, &bgra[static_cast<std::size_t>(frame->height / 2) * stride + (frame->width / 2) * 4], 4);
    video.centres.push_back(centre);
    video.times.push_back(static_cast<double>(frame->best_effort_timestamp) * av_q2d(timeBase));
    if (video.frames > 1)
        return;
    video.firstFrame.resize(static_cast<std::size_t>(frame->width) * frame->height);
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(&video.firstFrame[static_cast<std::size_t>(y) * frame->width],
            &bgra[static_cast<std::size_t>(y) * stride], static_cast<std::size_t>(frame->width) * 4);
}

std::optional<Video> decode(std::string const& path)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> format(&opened, avformat_close_input);
    if (avformat_find_stream_info(opened, nullptr) < 0 || opened->nb_streams == 0)
        return std::nullopt;
    Video video;
    video.streams = opened->nb_streams;
    AVStream const* stream = opened->streams[0];
    AVCodecParameters const* parameters = stream->codecpar;
    video.codec = parameters->codec_id;
    video.profile = parameters->profile;
    video.width = parameters->width;
    video.height = parameters->height;
    video.seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    AVCodec const* codec = avcodec_find_decoder(parameters->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!codec || avcodec_parameters_to_context(decoder.get(), parameters) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
            keep(video, frame.get(), stream->time_base);
    };
    while (av_read_frame(opened, packet.get()) >= 0) {
        if (packet->stream_index == 0 && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return video;
}

// Each channel within 16 of the expected value: the colours went through 4:2:0 and a lossy encoder.
::testing::AssertionResult nearColour(std::uint32_t actual, std::uint32_t expected)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int const a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > 16)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// The colours of consecutive runs of equal colours (within the lossy tolerance).
std::vector<std::uint32_t> runs(std::vector<std::uint32_t> const& colours, std::vector<std::uint32_t> const& palette)
{
    std::vector<std::uint32_t> result;
    for (auto colour : colours) {
        std::uint32_t named = colour;
        for (auto p : palette) {
            if (nearColour(colour, p))
                named = p;
        }
        if (result.empty() || result.back() != named)
            result.push_back(named);
    }
    return result;
}

constexpr std::uint32_t kGreen = 0xFF00FF00;
constexpr std::uint32_t kYellow = 0xFFFFFF00;

// Records until the writers have taken a few more frames, then stops.
class GlimpserRecording : public GlimpserX11 {
protected:
    static void awaitFrames()
    {
        auto const target = inkvane::media::appendedFrameCount() + 3;
        ASSERT_TRUE(inkvane::dispatch::runUntil([&] { return inkvane::media::appendedFrameCount() >= target; }, 20s));
    }

    OutputFolder m_folder;
};

} // namespace

TEST_F(GlimpserRecording, RegionRecordingDecodesAsH264OfTheRegion)
{
    // The region's left half lies over the red window, its right half over the blue wallpaper.
    xcb_window_t const red = m_helper.window({40, 40, 120, 80, kRed & 0xFFFFFF});
    struct Case {
        char const* what;
        std::vector<std::int32_t> excluded;
        std::uint32_t left;
    };
    Case const cases[] = {
        {"nothing excluded", {}, kRed},
        {"an id of no window", {0x7FFFFFF}, kRed},
        {"the window excluded", {static_cast<std::int32_t>(red)}, kBlue},
    };
    std::string const path = m_folder.file("region.mp4");
    OutputFolder::write(path, "an older file");
    for (auto const& c : cases) {
        ASSERT_EQ(capture_start_recording(
                      100, 40, 120, 80, path.c_str(), c.excluded.data(), static_cast<std::int32_t>(c.excluded.size())),
            1)
            << c.what << ": " << lastError();
        awaitFrames();
        ASSERT_EQ(capture_stop_recording(), 1) << c.what << ": " << lastError();
        EXPECT_EQ(m_folder.names(), std::vector<std::string> {"region.mp4"}) << c.what << ": no partial file is left";
        auto const video = decode(path);
        ASSERT_TRUE(video) << c.what;
        EXPECT_EQ(video->streams, 1u) << c.what;
        EXPECT_EQ(video->codec, AV_CODEC_ID_H264) << c.what;
        EXPECT_EQ(video->profile, FF_PROFILE_H264_HIGH) << c.what;
        EXPECT_EQ(video->width, 120) << c.what;
        EXPECT_EQ(video->height, 80) << c.what;
        ASSERT_GE(video->frames, 1) << c.what;
        EXPECT_TRUE(nearColour(video->at(20, 40), c.left)) << c.what;
        EXPECT_TRUE(nearColour(video->at(100, 40), kBlue)) << c.what;
    }
}

TEST_F(GlimpserRecording, StoppingWritesEveryCapturedFrameAndTheLastOneLastsAFrame)
{
    std::vector<std::uint32_t> const colours = {kRed, kGreen, kYellow, kBlue, 0xFFFF00FF};
    xcb_window_t const window = m_helper.window({0, 0, 320, 240, colours[0] & 0xFFFFFF});
    std::string const path = m_folder.file("changes.mp4");
    auto const deliveredBefore = inkvane::screencapture::deliveredFrameCount();
    auto const droppedBefore = inkvane::screencapture::droppedFrameCount();
    auto const started = std::chrono::steady_clock::now();
    ASSERT_EQ(capture_start_recording(0, 0, 320, 240, path.c_str(), nullptr, 0), 1) << lastError();
    for (auto colour : colours) {
        m_helper.setColour(window, colour & 0xFFFFFF);
        // Two more frames: the second was captured wholly after the change.
        auto const target = inkvane::screencapture::deliveredFrameCount() + 2;
        ASSERT_TRUE(
            inkvane::dispatch::runUntil([&] { return inkvane::screencapture::deliveredFrameCount() >= target; }, 20s));
    }
    // At once after the last change's frame: it may still wait for the writer.
    ASSERT_EQ(capture_stop_recording(), 1) << lastError();
    double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    auto const delivered = inkvane::screencapture::deliveredFrameCount() - deliveredBefore;
    auto const dropped = inkvane::screencapture::droppedFrameCount() - droppedBefore;

    auto const video = decode(path);
    ASSERT_TRUE(video);
    EXPECT_EQ(static_cast<std::uint64_t>(video->frames), delivered)
        << "every frame handed to the writer is in the file (" << dropped << " dropped for speed)";
    EXPECT_EQ(runs(video->centres, colours), colours) << "each change, in order, and the last one last";
    ASSERT_GE(video->times.size(), 2u);
    double const lastFrame = video->seconds - (video->times.back() - video->times.front());
    EXPECT_NEAR(lastFrame, 1.0 / 30, 0.002) << "the last frame shows for a frame time";
    EXPECT_LE(video->seconds, wall + 1.0 / 30) << "the file is no longer than the recording and its last frame";
}

TEST_F(GlimpserRecording, WindowRecordingShowsTheWindowAloneAtItsSize)
{
    // An odd size: H.264 in 4:2:0 takes even sizes only, so the last column and row are repeated.
    xcb_window_t const green = m_helper.window({400, 300, 95, 63, kGreen & 0xFFFFFF});
    m_helper.window({380, 280, 60, 60, kYellow & 0xFFFFFF}); // covers the window's top-left corner
    std::string const path = m_folder.file("window.mp4");
    ASSERT_EQ(capture_start_recording_window(green, path.c_str()), 1) << lastError();
    awaitFrames();
    ASSERT_EQ(capture_stop_recording(), 1) << lastError();
    auto const video = decode(path);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, AV_CODEC_ID_H264);
    EXPECT_EQ(video->width, 96);
    EXPECT_EQ(video->height, 64);
    ASSERT_GE(video->frames, 1);
    EXPECT_TRUE(nearColour(video->at(10, 10), kGreen)) << "the covered corner shows the window itself";
    EXPECT_TRUE(nearColour(video->at(80, 50), kGreen));
    EXPECT_TRUE(nearColour(video->at(95, 63), kGreen)) << "the repeated corner";
}

TEST_F(GlimpserRecording, AFailedFinishIsAFailureAndKeepsTheExistingFile)
{
    std::string const path = m_folder.file("kept.mp4");
    OutputFolder::write(path, "an older file");
    ASSERT_EQ(capture_start_recording(0, 0, 64, 48, path.c_str(), nullptr, 0), 1) << lastError();
    awaitFrames();
    // The new file, written beside the old one, vanishes before it is complete.
    for (auto const& name : m_folder.names()) {
        if (name != "kept.mp4")
            std::remove(m_folder.file(name).c_str());
    }
    EXPECT_EQ(capture_stop_recording(), 0);
    EXPECT_EQ(lastError().rfind("Failed to stop recording: ", 0), 0u) << lastError();
    EXPECT_EQ(capture_is_recording(), 0) << "the recording is over all the same";
    EXPECT_EQ(OutputFolder::read(path), "an older file");
    EXPECT_EQ(m_folder.names(), std::vector<std::string> {"kept.mp4"});
}

namespace {

// A server of either kind of desktop per test, with no wallpaper published on the root.
class GlimpserDesktops : public ::testing::TestWithParam<inkvane::testing::Desktop> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start(640, 480, GetParam())) << m_server.error();
        m_helper.emplace();
        ASSERT_EQ(capture_init(), 0) << lastError();
    }
    void TearDown() override
    {
        capture_dispose();
        m_helper.reset();
    }

    inkvane::testing::XvfbServer m_server;
    std::optional<HelperClient> m_helper;
    OutputFolder m_folder;
};

bool hasRed(std::vector<std::uint32_t> const& pixels)
{
    return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return nearColour(p, kRed); });
}

} // namespace

TEST_P(GlimpserDesktops, AnExcludedWindowLeavesNoTraceWithoutAWallpaper)
{
    // A compositing manager paints a background of its own over the root's colour.
    if (GetParam() == inkvane::testing::Desktop::bare)
        m_helper->setRootColour(0x00FF00);
    m_helper->window({100, 100, 200, 200, kBlue & 0xFFFFFF, false, {}, {}, true, true});
    // Left half over the blue window, right half over the bare desktop.
    xcb_window_t const red = m_helper->window({200, 150, 200, 100, kRed & 0xFFFFFF, false, {}, {}, true, true});
    std::int64_t const id = red;
    ExcludeList const exclude {&id, 1};

    CaptureFrame const* frame = capture_frame_ex(&exclude, 0);
    ASSERT_NE(frame, nullptr) << lastError();
    std::vector<std::uint32_t> still;
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x)
            still.push_back(pixel(frame, x, y));
    EXPECT_FALSE(hasRed(still)) << "the still capture";
    EXPECT_TRUE(near(pixel(frame, 250, 200), kBlue)) << "the window under it";
    EXPECT_TRUE(near(pixel(frame, 350, 200), pixel(frame, 500, 400))) << "the desktop under it";

    std::string const path = m_folder.file("excluded.mp4");
    std::int32_t const ids[] = {static_cast<std::int32_t>(red)};
    ASSERT_EQ(capture_start_recording(0, 0, 640, 480, path.c_str(), ids, 1), 1) << lastError();
    auto const target = inkvane::media::appendedFrameCount() + 2;
    ASSERT_TRUE(inkvane::dispatch::runUntil([&] { return inkvane::media::appendedFrameCount() >= target; }, 20s));
    ASSERT_EQ(capture_stop_recording(), 1) << lastError();
    auto const video = decode(path);
    ASSERT_TRUE(video);
    EXPECT_FALSE(hasRed(video->firstFrame)) << "the recording";
    EXPECT_TRUE(nearColour(video->at(250, 200), kBlue));
    EXPECT_TRUE(nearColour(video->at(350, 200), video->at(500, 400)));
}

INSTANTIATE_TEST_SUITE_P(Desktops, GlimpserDesktops,
    ::testing::Values(inkvane::testing::Desktop::bare, inkvane::testing::Desktop::managed),
    [](auto const& info) { return inkvane::testing::desktopName(info.param); });
