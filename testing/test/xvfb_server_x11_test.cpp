#include "testing/xvfb_server.hpp"

#include <gtest/gtest.h>

using inkvane::PixelRect;
using inkvane::testing::XvfbServer;

TEST(XvfbServer, StartsAndSetsMonitors)
{
    XvfbServer server;
    ASSERT_TRUE(server.start(2560, 1024)) << server.error();
    EXPECT_EQ(server.run("xdpyinfo >/dev/null 2>&1"), 0);
    ASSERT_TRUE(server.setMonitors({PixelRect::fromXYWH(0, 0, 1280, 1024), PixelRect::fromXYWH(1280, 0, 1280, 1024)}))
        << server.error();
    EXPECT_EQ(server.run("test \"$(xrandr --listmonitors | head -1)\" = 'Monitors: 2'"), 0);
}

TEST(XvfbServer, StartsAManagedDesktop)
{
    XvfbServer server;
    ASSERT_TRUE(server.start(1280, 720, inkvane::testing::Desktop::managed)) << server.error();
    // openbox answers EWMH; picom owns the compositing selection (start() waited for both).
    EXPECT_EQ(server.run("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"), 0);
    EXPECT_EQ(server.run("xprop -root _NET_SUPPORTED | grep -q _NET_WM_STATE_ABOVE"), 0);

    // The same server, bare and managed again: the window manager's traces go with it.
    ASSERT_TRUE(server.setDesktop(inkvane::testing::Desktop::bare));
    EXPECT_NE(server.run("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"), 0);
    ASSERT_TRUE(server.setDesktop(inkvane::testing::Desktop::managed)) << server.error();
    EXPECT_EQ(server.run("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"), 0);
}

TEST(XvfbServer, StartsTheReparentingDesktops)
{
    XvfbServer server;
    ASSERT_TRUE(server.start(1280, 720, inkvane::testing::Desktop::icewm)) << server.error();
    EXPECT_EQ(server.run("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"), 0);
    EXPECT_EQ(server.run("xprop -root _NET_SUPPORTED | grep -q _NET_CLIENT_LIST"), 0);
    ASSERT_TRUE(server.setDesktop(inkvane::testing::Desktop::i3)) << server.error();
    EXPECT_EQ(server.run("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"), 0);
    ASSERT_TRUE(server.setDesktop(inkvane::testing::Desktop::bare));
    EXPECT_NE(server.run("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"), 0);
}
