#include "logic/window_v2/services/dialog_positioning_service.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/runtime/frame_scheduler.hpp"
#include "engine/widgets/binding.hpp"
#include "logic/window_v2/services/test/manual_ticker.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

using testing_support::ManualTickerProvider;

// Casement is never initialised here: reading a window's frame gives nothing, so an animation starts at (0, 0).
TEST(DialogPositioningService, TheSpringStepsAFixedTimeAndSnapsWithinOneAndAHalfPoints)
{
    DialogPositioningService service;
    ManualTickerProvider provider;
    service.setupDialogAnimation(provider);
    service.startDialogFollowAnimation(5, {100, 0});
    EXPECT_EQ(provider.starts, 1);
    EXPECT_TRUE(provider.last->isActive());

    provider.last->fire();
    EXPECT_DOUBLE_EQ(service.velocity().dx, 288.0);
    EXPECT_DOUBLE_EQ(service.currentPosition().dx, 4.608);
    EXPECT_EQ(service.velocity().dy, 0.0);

    // A new target while running keeps position and velocity.
    service.startDialogFollowAnimation(6, {100, 0});
    EXPECT_EQ(provider.starts, 1);
    EXPECT_EQ(service.animatingWindowNumber(), 6);
    EXPECT_DOUBLE_EQ(service.currentPosition().dx, 4.608);

    for (int i = 0; i < 300 && service.currentPosition() != Offset {100, 0}; ++i)
        provider.last->fire();
    EXPECT_EQ(service.currentPosition(), (Offset {100, 0}));
    EXPECT_EQ(service.velocity(), Offset::zero());

    service.stopDialogAnimation();
    EXPECT_FALSE(provider.last->isActive());
    EXPECT_EQ(service.animatingWindowNumber(), std::nullopt);
    provider.last->fire(); // nothing animates
    EXPECT_EQ(service.currentPosition(), (Offset {100, 0}));
    service.cleanupDialogAnimation();
    pumpUntil([] { return true; });
}

TEST(FrameSchedulerTicker, TicksOnceAFrameWhileActive)
{
    WidgetsBinding::ensureInitialized(); // the engine's frames run on the frame scheduler, as in the application
    auto& frames = FrameScheduler::instance();
    std::vector<std::chrono::microseconds> elapsed;
    FrameSchedulerTickerProvider provider;
    auto ticker = provider.createTicker([&](std::chrono::microseconds e) {
        elapsed.push_back(e);
        EXPECT_TRUE(frames.inFrame());
    });
    ticker->start();
    ticker->start(); // no second tick a frame
    std::uint64_t const first = frames.frameCount();
    ASSERT_TRUE(pumpUntil([&] { return elapsed.size() >= 3; }));
    EXPECT_EQ(elapsed.size(), frames.frameCount() - first);
    EXPECT_EQ(elapsed.front().count(), 0);
    EXPECT_GT(elapsed.back(), elapsed.front());

    ticker->stop();
    EXPECT_FALSE(ticker->isActive());
    std::size_t const ticks = elapsed.size();
    std::uint64_t const stopped = frames.frameCount();
    frames.scheduleFrame();
    ASSERT_TRUE(pumpUntil([&] { return frames.frameCount() > stopped; }));
    EXPECT_EQ(elapsed.size(), ticks);
}

TEST(DialogPositioningService, WithoutAButtonOffsetTheDialogIsCentredOnTheToolbarSixteenPointsAway)
{
    DialogPositioningService service;
    Rect const toolbar = Rect::fromLTWH(100, 100, 600, 48);
    EXPECT_EQ(service.calculateDialogPositionForToolbar(Tools::text, toolbar, Size {200, 100}), (Offset {300, 164}));
    EXPECT_EQ(service.calculateDialogPositionForToolbar(Tools::text, toolbar), (Offset {175, 164}))
        << "the 450 x 500 default";
    service.setDialogSize({300, 200}, Tools::text);
    EXPECT_EQ(service.getDialogSize(Tools::text), (Size {300, 200}));
    service.setToolbarVertical(true);
    EXPECT_EQ(
        service.calculateDialogPositionForToolbar(Tools::text, Rect::fromLTWH(100, 100, 48, 600)), (Offset {164, 300}));
    EXPECT_EQ(service.getToolButtonOffset(Tools::text), std::nullopt);
}

TEST(DialogPositioningService, FramesConvertBetweenNativeAndDisplayRelative)
{
    CasementDisplayInfo const display {.x = 1920, .y = 56, .width = 1280, .height = 1024};
    // A 300 x 200 frame whose top touches the display's top, 20 points in.
    Rect const rect = DialogPositioningService::convertFrameToTopLeft({1940, 880, 300, 200}, display);
    EXPECT_EQ(rect, Rect::fromLTWH(20, 0, 300, 200));
    EXPECT_EQ(
        DialogPositioningService::convertPositionToNative(rect.topLeft(), rect.size(), display), (Offset {1940, 880}));
}

} // namespace
} // namespace inkvane
