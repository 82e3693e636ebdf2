#include "screenwarden.h"

#include "display_lists.hpp"
#include "testing/command_output.hpp"
#include "testing/xvfb_server.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

using inkvane::PixelRect;
using inkvane::testing::XvfbServer;

class ScreenwardenX11 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.start(3200, 1200)) << m_server.error(); }
    XvfbServer m_server;
};

TEST_F(ScreenwardenX11, DisplaysFollowTheMonitorsAddedAndRemoved)
{
    ASSERT_TRUE(m_server.setMonitors({PixelRect::fromXYWH(0, 0, 1920, 1080), PixelRect::fromXYWH(1920, 0, 1280, 1024)}))
        << m_server.error();
    std::vector<display_info_t> const two {{0, 0, 0, 1920, 1080, 1, 1.0}, {1, 1920, 0, 1280, 1024, 0, 1.0}};
    ASSERT_EQ(screenwarden_init(), 0);
    EXPECT_EQ(DeliveredLists::current(), two);
    screenwarden_set_callback(DeliveredLists::callback);

    ASSERT_TRUE(m_server.setMonitors({PixelRect::fromXYWH(0, 0, 1920, 1080), PixelRect::fromXYWH(1920, 0, 1280, 1024),
        PixelRect::fromXYWH(0, 1080, 800, 120)}));
    std::vector<display_info_t> three = two;
    three.push_back({2, 0, 1080, 800, 120, 0, 1.0});
    EXPECT_TRUE(DeliveredLists::until(three));
    EXPECT_EQ(DeliveredLists::current(), three);

    ASSERT_TRUE(
        m_server.setMonitors({PixelRect::fromXYWH(0, 0, 1920, 1080), PixelRect::fromXYWH(1920, 0, 1280, 1024)}));
    EXPECT_TRUE(DeliveredLists::until(two));
}

TEST_F(ScreenwardenX11, PlainCProgramLoadsTheLibraryAlone)
{
    ASSERT_TRUE(
        m_server.setMonitors({PixelRect::fromXYWH(0, 0, 1920, 1080), PixelRect::fromXYWH(1920, 100, 1280, 1024)}))
        << m_server.error();
    std::string const output = inkvane::testing::outputOf(SCREENWARDEN_PROBE " " SCREENWARDEN_LIBRARY);
    EXPECT_EQ(output,
        "layout 32 0 4 8 12 16 20 24\n"
        "count 2\n"
        "0 0 0 1920 1080 1 1.0\n"
        "1 1920 100 1280 1024 0 1.0\n");
}
