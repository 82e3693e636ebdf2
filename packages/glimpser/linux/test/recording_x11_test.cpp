// Recordings of a real X server's desktop and windows, read back from the MP4 files with a decoder.
#include "glimpser_x11_fixture.hpp"
#include "output_folder.hpp"

#include "platform/dispatch/run_loop.hpp"
#include "platform/media/asset_writer.hpp"
#include "platform/screencapture/stream.hpp"
#include "testing/desktop_test.hpp"
#include "testing/video_file.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace inkvane::glimpser_test;
using namespace std::chrono_literals;

namespace {

using inkvane::testing::decodeVideo;
using inkvane::testing::nearColour;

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
        auto const video = decodeVideo(path);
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

    auto const video = decodeVideo(path);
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
    auto const video = decodeVideo(path);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, AV_CODEC_ID_H264);
    EXPECT_EQ(video->width, 96);
    EXPECT_EQ(video->height, 64);
    ASSERT_GE(video->frames, 1);
    EXPECT_TRUE(nearColour(video->at(10, 10), kGreen)) << "the covered corner shows the window itself";
    EXPECT_TRUE(nearColour(video->at(80, 50), kGreen));
    EXPECT_TRUE(nearColour(video->at(95, 63), kGreen)) << "the repeated corner";
}

TEST_F(GlimpserRecording, NarrowAndTallRegionsAndWindowsAreRecorded)
{
    // The tallest video there is, a few pixels wide: its frames end where the capture memory ends.
    constexpr int kTall = 16384;
    m_helper.window({0, 0, 8, 480, kRed & 0xFFFFFF});
    xcb_window_t const window = m_helper.window({600, 0, 4, kTall, kRed & 0xFFFFFF});
    std::string const path = m_folder.file("narrow.mp4");
    struct Case {
        int width;
        bool wholeWindow;
    };
    Case const cases[] = {{1, false}, {2, false}, {3, false}, {4, false}, {6, false}, {4, true}};
    for (auto const& c : cases) {
        std::string const what = (c.wholeWindow ? "the window, " : "a region, ") + std::to_string(c.width) + " wide";
        ASSERT_EQ(c.wholeWindow ? capture_start_recording_window(window, path.c_str())
                                : capture_start_recording(0, 0, c.width, kTall, path.c_str(), nullptr, 0),
            1)
            << what << ": " << lastError();
        awaitFrames();
        ASSERT_EQ(capture_stop_recording(), 1) << what << ": " << lastError();
        auto const video = decodeVideo(path);
        ASSERT_TRUE(video) << what;
        EXPECT_EQ(video->width, (c.width + 1) & ~1) << what;
        EXPECT_EQ(video->height, kTall) << what;
        ASSERT_GE(video->frames, 3) << what;
        EXPECT_TRUE(nearColour(video->at(0, 0), kRed)) << what;
        if (c.wholeWindow) {
            EXPECT_TRUE(nearColour(video->at(0, kTall - 1), kRed)) << what << ": the window's last row";
        }
    }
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
    auto const video = decodeVideo(path);
    ASSERT_TRUE(video);
    EXPECT_FALSE(hasRed(video->firstFrame)) << "the recording";
    EXPECT_TRUE(nearColour(video->at(250, 200), kBlue));
    EXPECT_TRUE(nearColour(video->at(350, 200), video->at(500, 400)));
}

INSTANTIATE_TEST_SUITE_P(Desktops, GlimpserDesktops,
    ::testing::Values(inkvane::testing::Desktop::bare, inkvane::testing::Desktop::managed),
    inkvane::testing::desktopParamName);
