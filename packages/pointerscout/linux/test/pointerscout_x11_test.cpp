#include "pointerscout.h"

#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/session.hpp"
#include "testing/desktop_test.hpp"

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

struct Entry {
    int32_t type;
    double x, y;
    int32_t button;
    bool operator==(Entry const&) const = default;
    friend void PrintTo(Entry const& e, std::ostream* os)
    {
        *os << "(" << e.type << ", " << e.x << ", " << e.y << ", " << e.button << ")";
    }
};

// Collects queued events, pumping the main loop (which reads the raw input) until count have arrived.
std::vector<Entry> collect(std::size_t count)
{
    std::vector<Entry> result;
    inkvane::dispatch::runUntil(
        [&] {
            Entry e {};
            while (pointerscout_get_event(&e.type, &e.x, &e.y, &e.button))
                result.push_back(e);
            return result.size() >= count;
        },
        std::chrono::seconds(5));
    return result;
}

// One 1280x1024 display that holds no window of ours, so every event goes to "another program".
class PointerscoutX11 : public inkvane::testing::DesktopTest {
protected:
    void SetUp() override
    {
        startServer(1280, 1024);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(inkvane::x11::hasDisplay());
    }
    void TearDown() override
    {
        pointerscout_dispose();
        DesktopTest::TearDown();
    }

    // Sends the event as a device would (XTest); sync waits until the server has made it.
    void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0, bool sync = true)
    {
        xcb_test_fake_input(peer(), type, detail, XCB_CURRENT_TIME, peerRoot(), x, y, 0);
        if (sync)
            syncPeer();
    }
};

} // namespace

TEST_P(PointerscoutX11, RealClicksAndDragsAnywhereOnTheDesktopAreQueued)
{
    ASSERT_EQ(pointerscout_init(), 0);
    ASSERT_EQ(pointerscout_start_tracking(), 0);
    struct Step {
        std::uint8_t type, detail;
        std::int16_t x, y;
        Entry expected;
    };
    Step const steps[] = {
        {XCB_MOTION_NOTIFY, 0, 300, 0, {0, 300, 0, 0}}, // the top edge of the only display is y 0
        {XCB_BUTTON_PRESS, 1, 0, 0, {1, 300, 0, 1}},
        {XCB_BUTTON_RELEASE, 1, 0, 0, {2, 300, 0, 1}},
        {XCB_BUTTON_PRESS, 3, 0, 0, {1, 300, 0, 2}},
        {XCB_MOTION_NOTIFY, 0, 310, 20, {0, 310, 20, 2}},
        {XCB_MOTION_NOTIFY, 1, 15, 25, {0, 325, 45, 2}}, // a relative move, as a mouse makes
        {XCB_BUTTON_RELEASE, 3, 0, 0, {2, 325, 45, 2}},
    };
    for (auto const& step : steps) {
        fake(step.type, step.detail, step.x, step.y);
        EXPECT_EQ(collect(1), (std::vector<Entry> {step.expected}));
    }

    // After a stop nothing more arrives.
    ASSERT_EQ(pointerscout_stop_tracking(), 0);
    fake(XCB_MOTION_NOTIFY, 0, 400, 400);
    inkvane::dispatch::runOnce(std::chrono::milliseconds(50));
    EXPECT_EQ(pointerscout_has_event(), 0);
}

// Events that queue up before they are handled keep their own places: a path comes out with its shape.
TEST_P(PointerscoutX11, ABurstOfMovesIsQueuedPointByPoint)
{
    ASSERT_EQ(pointerscout_init(), 0);
    ASSERT_EQ(pointerscout_start_tracking(), 0);
    fake(XCB_MOTION_NOTIFY, 0, 50, 60);
    ASSERT_EQ(collect(1), (std::vector<Entry> {{0, 50, 60, 0}}));
    std::vector<Entry> expected;
    fake(XCB_BUTTON_PRESS, 1, 0, 0, false);
    expected.push_back({1, 50, 60, 1});
    for (int i = 0; i < 40; ++i) {
        auto const x = static_cast<std::int16_t>(100 + 20 * i), y = static_cast<std::int16_t>(900 - 15 * i);
        fake(XCB_MOTION_NOTIFY, 0, x, y, false);
        expected.push_back({0, double(x), double(y), 1});
    }
    fake(XCB_BUTTON_RELEASE, 1); // and a round trip: the whole burst waits before this program reads any of it
    expected.push_back({2, 880, 315, 1});
    EXPECT_EQ(collect(expected.size()), expected);
}

INKVANE_ON_BOTH_DESKTOPS(PointerscoutX11);

namespace {

// Tracking driven from threads of the host's own while the main thread reads the pointer (run under ThreadSanitizer
// too).
class PointerscoutThreadsX11 : public PointerscoutX11 {};

} // namespace

// Started and stopped on several threads while pointer events flow: nothing is torn, and the last call holds.
TEST_P(PointerscoutThreadsX11, TrackingStartedAndStoppedOnOtherThreadsWhileThePointerMoves)
{
    ASSERT_EQ(pointerscout_init(), 0);
    std::atomic<int> running {3};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 30; ++i) {
                pointerscout_start_tracking();
                pointerscout_stop_tracking();
            }
            --running;
        });
    }
    std::int16_t x = 200;
    EXPECT_TRUE(inkvane::dispatch::runUntil(
        [&] {
            fake(XCB_MOTION_NOTIFY, 0, x = static_cast<std::int16_t>(x == 200 ? 210 : 200), 300, false);
            xcb_flush(peer());
            Entry e {};
            while (pointerscout_get_event(&e.type, &e.x, &e.y, &e.button)) {}
            return running == 0;
        },
        std::chrono::seconds(60)));
    for (auto& t : threads)
        t.join();

    // Every move made so far reaches this process and is handled while tracking is off.
    fake(XCB_MOTION_NOTIFY, 0, 600, 400);
    inkvane::x11::Connection::shared()->sync();
    inkvane::dispatch::runOnce(std::chrono::milliseconds(0));
    EXPECT_EQ(pointerscout_has_event(), 0);
    std::thread([] { EXPECT_EQ(pointerscout_start_tracking(), 0); }).join();
    fake(XCB_MOTION_NOTIFY, 0, 500, 300);
    EXPECT_EQ(collect(1), (std::vector<Entry> {{0, 500, 300, 0}}));
}

INKVANE_ON_BOTH_DESKTOPS(PointerscoutThreadsX11);
