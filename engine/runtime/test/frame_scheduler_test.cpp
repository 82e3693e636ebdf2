#include "engine/runtime/frame_scheduler.hpp"

#include "runtime_testing.hpp"

#include "engine/painting/canvas.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/session.hpp"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace inkvane;
using namespace inkvane::testing;

class FrameSchedulerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x11::forceHeadless(); }
    FrameScheduler& scheduler = FrameScheduler::instance();
};

TEST_F(FrameSchedulerTest, AFrameRunsItsPhasesInOrderAndAFailingCallbackDoesNotStopIt)
{
    // Persistent callbacks stay for the process: they hold their state themselves.
    auto order = std::make_shared<std::vector<std::string>>();
    RegularWindowController window({40, 30}, "Phases");
    window.view().setOnPaint([order](Canvas&, Size) { order->push_back("paint"); });
    scheduler.addPersistentFrameCallback([order](auto) { order->push_back("persistent"); });
    scheduler.addPostFrameCallback([order](auto) { order->push_back("post-frame"); });
    scheduler.scheduleFrameCallback([](auto) { throw std::runtime_error("an animation fails"); });
    scheduler.scheduleFrameCallback([order](auto) { order->push_back("transient"); });
    int cancelled = scheduler.scheduleFrameCallback([order](auto) { order->push_back("cancelled"); });
    scheduler.cancelFrameCallback(cancelled);
    ASSERT_TRUE(pumpUntil([&] { return order->size() >= 4; }));
    EXPECT_EQ(std::vector<std::string>(order->begin(), order->begin() + 4),
        (std::vector<std::string> {"transient", "persistent", "paint", "post-frame"}));
}

TEST_F(FrameSchedulerTest, FramesRunOnlyWhileSomethingAsksForThem)
{
    // A post-frame callback alone brings a frame.
    bool ran = false;
    scheduler.addPostFrameCallback([&](auto) { ran = true; });
    EXPECT_TRUE(scheduler.hasScheduledFrame());
    ASSERT_TRUE(pumpUntil([&] { return ran; }));
    EXPECT_FALSE(scheduler.hasScheduledFrame());

    // A callback that asks for the next frame from inside each frame keeps them coming, one at a time, while they
    // draw; a frame that draws nothing ends them until something else asks.
    RegularWindowController window({40, 30}, "Forced");
    auto drawing = std::make_shared<int>(3);
    auto const start = scheduler.frameCount();
    scheduler.addPersistentFrameCallback([drawing, &window](auto) {
        if ((*drawing)-- > 0)
            window.view().markNeedsPaint();
        FrameScheduler::instance().scheduleForcedFrame();
    });
    scheduler.scheduleFrame();
    auto const settled = [&] { return !scheduler.hasScheduledFrame() && !scheduler.inFrame(); };
    ASSERT_TRUE(pumpUntil([&] { return *drawing < 0 && settled(); }));
    EXPECT_EQ(scheduler.frameCount() - start, 4u) << "three frames that drew, and the idle one after them";
    window.view().markNeedsPaint();
    ASSERT_TRUE(pumpUntil([&] { return scheduler.frameCount() - start > 4 && settled(); }));
    EXPECT_EQ(scheduler.frameCount() - start, 6u) << "a change brings frames back for as long as they draw";
}

TEST_F(FrameSchedulerTest, AScheduledFrameRunsWithATurnNearItsTickAndNotLongBefore)
{
    using Clock = std::chrono::steady_clock;
    auto const spinUntil = [](Clock::time_point t) {
        while (Clock::now() < t) {}
    };
    // The loop turns in between without sleeping, as it does for input that comes faster than frames.
    scheduler.drawFrame();
    auto const start = scheduler.frameCount();
    scheduler.scheduleFrame();
    ASSERT_TRUE(scheduler.hasScheduledFrame());
    auto const tick = scheduler.scheduledFor();
    auto const early = tick - FrameScheduler::kFrameEarly;
    spinUntil(early - FrameScheduler::kFrameEarly);
    dispatch::runOnce(std::chrono::milliseconds(0));
    if (Clock::now() < early) {
        EXPECT_EQ(scheduler.frameCount(), start) << "a turn long before the tick leaves the frame for later";
    }
    spinUntil(early + FrameScheduler::kFrameEarly / 2);
    dispatch::runOnce(std::chrono::milliseconds(0));
    EXPECT_EQ(scheduler.frameCount(), start + 1) << "a turn within reach of the tick draws the frame";
    EXPECT_FALSE(scheduler.hasScheduledFrame());

    // The frame's timer is gone with it: no second frame comes at the tick.
    bool asked = false;
    dispatch::mainAfter(std::chrono::milliseconds(40), [&] { asked = true; });
    ASSERT_TRUE(pumpUntil([&] { return asked; }));
    EXPECT_EQ(scheduler.frameCount(), start + 1);
}

TEST_F(FrameSchedulerTest, AfterAFrameThatDrewPointerMovesInputWaitsForTheNextTickAndDrawsInIt)
{
    using Clock = std::chrono::steady_clock;
    RegularWindowController window({40, 30}, "Paced");
    auto order = std::make_shared<std::vector<std::string>>();
    window.view().setOnPaint([order](Canvas&, Size) { order->push_back("paint"); });
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // A stand-in for the X connection: each byte read is a pointer move (as a view notes it) that changes the view.
    auto const readMove = [&] {
        char byte;
        if (read(fds[0], &byte, 1) != 1)
            return;
        order->push_back("input");
        scheduler.noteMotion();
        window.view().markNeedsPaint();
    };
    auto const input = dispatch::addPollSource({.fd = fds[0], .read = readMove});
    auto const settled = [&] { return !scheduler.hasScheduledFrame() && !scheduler.inFrame(); };
    ASSERT_TRUE(pumpUntil(settled));

    struct Case {
        char const* name;
        bool motion;
    };
    for (auto const& c : {Case {"a frame without pointer moves", false}, Case {"a frame with pointer moves", true}}) {
        SCOPED_TRACE(c.name);
        if (c.motion)
            scheduler.noteMotion();
        window.view().markNeedsPaint();
        auto const frames = scheduler.frameCount();
        ASSERT_TRUE(pumpUntil([&] { return scheduler.frameCount() > frames && settled(); }));
        auto const tick = Clock::now() + FrameScheduler::kFramePeriod;
        order->clear();
        ASSERT_EQ(write(fds[1], "x", 1), 1);
        dispatch::runOnce(std::chrono::milliseconds(0));
        if (!c.motion) {
            EXPECT_EQ(*order, std::vector<std::string> {"input"}) << "input waits only after pointer moves";
        } else if (Clock::now() < tick - FrameScheduler::kFrameEarly) {
            EXPECT_TRUE(order->empty()) << "input read before the next tick";
        }
        ASSERT_TRUE(pumpUntil([&] { return order->size() >= 2 && settled(); }));
        // The frame that follows the input draws it: the input is read before the frame, not after it.
        EXPECT_EQ(*order, (std::vector<std::string> {"input", "paint"}));
    }
    dispatch::removePollSource(input);
    close(fds[0]);
    close(fds[1]);
}
