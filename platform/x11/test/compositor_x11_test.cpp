#include "platform/x11/compositor.hpp"
#include "testing/xvfb_server.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace x11 = inkvane::x11;

TEST(X11Compositor, AreasBeyondXsCoordinatesGiveNoImageAndAreasPartlyOffTheScreenDo)
{
    inkvane::testing::XvfbServer server;
    ASSERT_TRUE(server.start(320, 240)) << server.error();
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    struct Case {
        x11::PixelRect area;
        bool image;
    };
    Case const cases[] = {
        {{kMin + 10, kMin + 10, 64, 48}, false},
        {{kMax - 10, 0, 64, 48}, false},
        {{0, 0, kMax, 48}, false},
        {{-40000, 0, 64, 48}, false},
        {{0, 0, 0, 48}, false},
        {{-32, -24, 64, 48}, true},
        {{300, 200, 64, 48}, true},
    };
    for (auto const& c : cases) {
        for (bool cursor : {false, true}) {
            auto const pixels = x11::composeDesktop(c.area, {}, cursor);
            EXPECT_EQ(pixels != nullptr, c.image) << c.area.x << "," << c.area.y << " " << c.area.width << "x"
                                                  << c.area.height << (cursor ? " with the pointer" : "");
            if (pixels) {
                EXPECT_EQ(pixels->width(), c.area.width);
                EXPECT_EQ(pixels->height(), c.area.height);
            }
        }
    }
}
