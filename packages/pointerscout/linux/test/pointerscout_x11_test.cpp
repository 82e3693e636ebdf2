#include "pointerscout.h"

#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/session.hpp"
#include "testing/xvfb_server.hpp"

#include <chrono>
#include <ostream>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using inkvane::testing::XvfbServer;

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
            Entry e{};
            while (pointerscout_get_event(&e.type, &e.x, &e.y, &e.button))
                result.push_back(e);
            return result.size() >= count;
        },
        std::chrono::seconds(5));
    return result;
}

class PointerscoutX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(1280, 1024)) << server.error();
        ASSERT_TRUE(inkvane::x11::hasDisplay());
        peer = xcb_connect(server.display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(peer));
    }
    void TearDown() override
    {
        pointerscout_dispose();
        xcb_disconnect(peer);
    }

    void fake(std::uint8_t type, std::uint8_t detail, std::int16_t x = 0, std::int16_t y = 0)
    {
        auto* screen = xcb_setup_roots_iterator(xcb_get_setup(peer)).data;
        xcb_test_fake_input(peer, type, detail, XCB_CURRENT_TIME, screen->root, x, y, 0);
        free(xcb_get_input_focus_reply(peer, xcb_get_input_focus(peer), nullptr)); // round trip
    }

    XvfbServer server;
    xcb_connection_t* peer = nullptr;
};

} // namespace

// The desktop holds no window of ours, so every click goes to "another program".
TEST_F(PointerscoutX11, RealClicksAndDragsAnywhereOnTheDesktopAreQueued)
{
    ASSERT_EQ(pointerscout_init(), 0);
    ASSERT_EQ(pointerscout_start_tracking(), 0);
    // Positions are read when the event is handled, so each step is collected before the next is made.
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
        {XCB_BUTTON_RELEASE, 3, 0, 0, {2, 310, 20, 2}},
    };
    for (auto const& step : steps) {
        fake(step.type, step.detail, step.x, step.y);
        EXPECT_EQ(collect(1), (std::vector<Entry>{step.expected}));
    }

    // After a stop nothing more arrives.
    ASSERT_EQ(pointerscout_stop_tracking(), 0);
    fake(XCB_MOTION_NOTIFY, 0, 400, 400);
    inkvane::dispatch::runOnce(std::chrono::milliseconds(50));
    EXPECT_EQ(pointerscout_has_event(), 0);
}
