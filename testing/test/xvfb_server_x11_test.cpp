#include "testing/xvfb_server.hpp"

#include <gtest/gtest.h>

using inkvane::testing::Monitor;
using inkvane::testing::XvfbServer;

TEST(XvfbServer, StartsAndSetsMonitors)
{
    XvfbServer server;
    ASSERT_TRUE(server.start(2560, 1024)) << server.error();
    EXPECT_EQ(server.run("xdpyinfo >/dev/null 2>&1"), 0);
    ASSERT_TRUE(server.setMonitors({{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}})) << server.error();
    EXPECT_EQ(server.run("test \"$(xrandr --listmonitors | head -1)\" = 'Monitors: 2'"), 0);
}
