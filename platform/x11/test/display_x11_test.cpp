#include "platform/appkit/screen.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/display.hpp"
#include "testing/xvfb_server.hpp"

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using inkvane::testing::XvfbServer;
namespace x11 = inkvane::x11;
using inkvane::PixelRect;

// One server for the whole program: the shared connection is opened once per process.
class X11Display : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new XvfbServer;
        ASSERT_TRUE(s_server->start(2560, 1024)) << s_server->error();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    static XvfbServer* s_server;
};

XvfbServer* X11Display::s_server = nullptr;

TEST_F(X11Display, MonitorsPrimaryFirstAndScreensInBottomLeftPoints)
{
    ASSERT_NE(x11::Connection::shared(), nullptr);
    ASSERT_TRUE(
        s_server->setMonitors({PixelRect::fromXYWH(1280, 0, 1280, 1024), PixelRect::fromXYWH(0, 124, 1280, 900)}))
        << s_server->error();
    auto monitors = x11::queryMonitors();
    ASSERT_GE(monitors.size(), 2u);
    EXPECT_TRUE(monitors[0].primary);
    EXPECT_EQ(monitors[0].rect, PixelRect::fromXYWH(1280, 0, 1280, 1024));

    auto screens = inkvane::appkit::Screen::screens();
    ASSERT_EQ(screens.size(), monitors.size());
    EXPECT_EQ(screens[0]->frame(), (inkvane::appkit::Rect {0, 0, 1280, 1024}));
    bool found = false;
    for (auto const& s : screens)
        found = found || s->frame() == inkvane::appkit::Rect {-1280, 0, 1280, 900};
    EXPECT_TRUE(found);
    EXPECT_EQ(x11::queryScale(), 1.0);
}

// The space that input handling reads from the kept readings is the one asked afresh, once the events have told of
// each change of the monitors, and stays so while it is read again from what was kept.
TEST_F(X11Display, KeptDisplaySpaceFollowsEveryChangeOfTheMonitors)
{
    using inkvane::appkit::DisplaySpace;
    ASSERT_NE(x11::Connection::shared(), nullptr);
    auto const px = PixelRect::fromXYWH;
    std::vector<std::vector<PixelRect>> const layouts = {
        {px(0, 0, 2560, 1024)},
        {px(1280, 0, 1280, 1024), px(0, 124, 1280, 900)},
        {px(0, 100, 1280, 924), px(1280, 0, 1280, 1024)},
        {px(0, 0, 1280, 1024)},
    };
    auto same
        = [](DisplaySpace const& a, DisplaySpace const& b) { return a.primary == b.primary && a.scale == b.scale; };
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        SCOPED_TRACE("layout " + std::to_string(i));
        ASSERT_TRUE(s_server->setMonitors(layouts[i])) << s_server->error();
        auto const now = DisplaySpace::current();
        auto const& primary = layouts[i].front();
        EXPECT_EQ(now.primary, primary);
        ASSERT_TRUE(inkvane::dispatch::runUntil([&] { return same(DisplaySpace::cached(), now); }, 5s));
        EXPECT_TRUE(same(DisplaySpace::cached(), now));
        auto const monitors = x11::cachedMonitors();
        ASSERT_FALSE(monitors.empty());
        EXPECT_EQ(x11::cachedFirstMonitor(), monitors.front().rect);
    }
}

TEST_F(X11Display, ScaleFromXftDpiAndEventsReachEveryHandler)
{
    ASSERT_EQ(
        s_server->run("xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER \"$(printf 'Xft.dpi:\t192\n')\""), 0);
    EXPECT_EQ(x11::queryScale(), 2.0);
    s_server->run("xprop -root -remove RESOURCE_MANAGER");

    auto* conn = x11::Connection::shared();
    ASSERT_NE(conn, nullptr);
    bool seen = false;
    // A handler that fails keeps the event from none of those after it.
    auto failing
        = conn->addEventHandler([](xcb_generic_event_t const&) { throw std::runtime_error("handler failed"); });
    auto id = conn->addEventHandler([&](xcb_generic_event_t const& e) {
        if ((e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            seen = true;
    });
    std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(conn->xcb(), conn->root(), XCB_CW_EVENT_MASK, &mask);
    auto atom = conn->atom("INKVANE_TEST");
    EXPECT_EQ(atom, conn->atom("INKVANE_TEST"));
    EXPECT_EQ(conn->check(xcb_change_property_checked(
                  conn->xcb(), XCB_PROP_MODE_REPLACE, conn->root(), atom, XCB_ATOM_CARDINAL, 32, 0, nullptr)),
        0);
    EXPECT_TRUE(inkvane::dispatch::runUntil([&] { return seen; }, 5s));
    conn->removeEventHandler(id);
    conn->removeEventHandler(failing);
    // A request on a window that does not exist reports BadWindow (3).
    EXPECT_EQ(conn->check(xcb_map_window_checked(conn->xcb(), 0x1fffffe)), 3);
}
