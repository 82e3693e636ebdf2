#include "platform/dispatch/run_loop.hpp"
#include "platform/dispatch/semaphore.hpp"
#include "platform/screencapture/stream.hpp"
#include "platform/x11/session.hpp"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace sc = inkvane::screencapture;
namespace dispatch = inkvane::dispatch;

namespace {

// Adds an output to the stream from inside its sample handler, then reports the sample.
class ReentrantOutput final : public sc::StreamOutput {
public:
    void didOutputSampleBuffer(sc::Stream& stream, sc::SampleBuffer const& sample, sc::OutputType) override
    {
        stream.addStreamOutput(
            std::make_shared<ReentrantOutput>(), sc::OutputType::audio, [](dispatch::Task) {}, nullptr);
        if (sample.imageBuffer && sample.imageBuffer->width() == 64)
            delivered.signal();
    }
    dispatch::Semaphore delivered;
};

void await(std::function<void(sc::Stream::Completion)> const& call)
{
    dispatch::Semaphore done;
    call([&](std::optional<sc::Error> error) {
        EXPECT_FALSE(error) << error->localizedDescription;
        done.signal();
    });
    ASSERT_TRUE(done.wait(5s));
}

// Captures a 64 x 48 display into an output that the stream calls at once, until a frame of that size arrives.
void deliverAFrame(sc::StreamConfiguration configuration)
{
    configuration.width = 64;
    configuration.height = 48;
    configuration.minimumFrameInterval = {1, 60};
    auto stream = sc::Stream::create(sc::ContentFilter(sc::Display {1, {0, 0, 64, 48}, 64, 48}, {}), configuration);
    auto output = std::make_shared<ReentrantOutput>();
    ASSERT_TRUE(stream->addStreamOutput(
        output, sc::OutputType::screen, [](dispatch::Task task) { task(); }, nullptr));
    await([&](auto completion) { stream->startCapture(completion); });
    EXPECT_TRUE(output->delivered.wait(5s));
    await([&](auto completion) { stream->stopCapture(completion); });
}

} // namespace

TEST(Stream, AQueueThatRunsTheSampleAtOnceMayCallBackIntoTheStream)
{
    inkvane::x11::forceHeadless();
    deliverAFrame({});
}

TEST(Stream, SourceRectanglesOfAnySizeGiveFramesOfTheConfiguredSize)
{
    inkvane::x11::forceHeadless();
    double const nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    inkvane::appkit::Rect const rects[]
        = {{nan, nan, nan, nan}, {-inf, inf, inf, -inf}, {-1e300, 1e300, 1e300, 1e300}, {-3e9, -3e9, 3e9, 3e9}};
    for (auto const& rect : rects) {
        sc::StreamConfiguration configuration;
        configuration.sourceRect = rect;
        deliverAFrame(configuration);
    }
}

TEST(Stream, FramesAnOutputCannotTakeAreCountedAndReported)
{
    inkvane::x11::forceHeadless();
    setenv("INKVANE_DEBUG", "capture", 1);
    sc::StreamConfiguration configuration;
    configuration.width = 16;
    configuration.height = 16;
    configuration.minimumFrameInterval = {1, 60};
    configuration.queueDepth = 2;
    auto stream = sc::Stream::create(sc::ContentFilter(sc::Display {1, {0, 0, 16, 16}, 16, 16}, {}), configuration);
    // An output whose queue never gets to its samples.
    std::vector<dispatch::Task> held;
    std::mutex mutex;
    auto output = std::make_shared<ReentrantOutput>();
    ASSERT_TRUE(stream->addStreamOutput(
        output, sc::OutputType::screen,
        [&](dispatch::Task task) {
            std::lock_guard lock(mutex);
            held.push_back(std::move(task));
        },
        nullptr));
    auto const delivered = sc::deliveredFrameCount(), dropped = sc::droppedFrameCount();
    ::testing::internal::CaptureStderr();
    await([&](auto completion) { stream->startCapture(completion); });
    ASSERT_TRUE(dispatch::runUntil([&] { return sc::droppedFrameCount() >= dropped + 3; }, 5s));
    await([&](auto completion) { stream->stopCapture(completion); });
    std::string const log = ::testing::internal::GetCapturedStderr();
    unsetenv("INKVANE_DEBUG");
    EXPECT_EQ(sc::deliveredFrameCount() - delivered, 2u) << "the queue depth";
    auto const lost = sc::droppedFrameCount() - dropped;
    EXPECT_EQ(log,
        "[capture] A stream dropped " + std::to_string(lost) + " of " + std::to_string(lost + 2)
            + " frames: its output could not keep up.\n");
}
