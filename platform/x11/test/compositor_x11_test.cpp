#include "platform/x11/compositor.hpp"
#include "testing/xvfb_server.hpp"

#include <cstring>
#include <limits>
#include <utility>

#include <gtest/gtest.h>
#include <xcb/shape.h>

namespace x11 = inkvane::x11;
using inkvane::PixelRect;

TEST(X11Compositor, AreasBeyondXsCoordinatesGiveNoImageAndAreasPartlyOffTheScreenDo)
{
    inkvane::testing::XvfbServer server;
    ASSERT_TRUE(server.start(320, 240)) << server.error();
    constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
    struct Case {
        PixelRect area;
        bool image;
    };
    Case const cases[] = {
        {PixelRect::fromXYWH(kMin + 10, kMin + 10, 64, 48), false},
        {PixelRect::fromXYWH(kMax - 10, 0, 64, 48), false},
        {PixelRect::fromXYWH(0, 0, kMax, 48), false},
        {PixelRect::fromXYWH(-40000, 0, 64, 48), false},
        {PixelRect::fromXYWH(0, 0, 0, 48), false},
        {PixelRect::fromXYWH(-32, -24, 64, 48), true},
        {PixelRect::fromXYWH(300, 200, 64, 48), true},
    };
    for (auto const& c : cases) {
        for (bool cursor : {false, true}) {
            auto const pixels = x11::composeDesktop(c.area, {}, cursor);
            EXPECT_EQ(pixels != nullptr, c.image) << c.area.x() << "," << c.area.y() << " " << c.area.width() << "x"
                                                  << c.area.height() << (cursor ? " with the pointer" : "");
            if (pixels) {
                EXPECT_EQ(pixels->width(), c.area.width());
                EXPECT_EQ(pixels->height(), c.area.height());
            }
        }
    }
}

// A shaped window shows only inside its shape, whatever its pixels hold outside it, and the desktop shows around it,
// as on the screen: the root's colour where no window's shape stands.
TEST(X11Compositor, ShapedWindowsShowOnlyInsideTheirShapeWithTheDesktopAroundThem)
{
    inkvane::testing::XvfbServer server;
    ASSERT_TRUE(server.start(320, 240)) << server.error();
    ASSERT_EQ(server.run("xsetroot -solid '#208040'"), 0);
    ASSERT_TRUE(x11::prepareCapture());
    xcb_connection_t* peer = xcb_connect(server.display().c_str(), nullptr);
    auto const* screen = xcb_setup_roots_iterator(xcb_get_setup(peer)).data;
    // Red all over the screen, shown as a 20-pixel square only.
    xcb_window_t const window = xcb_generate_id(peer);
    std::uint32_t const red = 0xFF0000;
    xcb_create_window(peer, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 320, 240, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &red);
    xcb_map_window(peer, window);
    xcb_rectangle_t const square {100, 100, 20, 20};
    xcb_shape_rectangles(
        peer, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 1, &square);
    free(xcb_get_input_focus_reply(peer, xcb_get_input_focus(peer), nullptr));

    auto const pixels = x11::composeDesktop(PixelRect::fromXYWH(0, 0, 320, 240), {}, false);
    ASSERT_NE(pixels, nullptr);
    auto rgbAt = [&](int x, int y) {
        std::uint32_t bgra;
        std::memcpy(&bgra, pixels->data() + static_cast<std::size_t>(y) * pixels->stride() + x * 4, 4);
        return bgra & 0xFFFFFF;
    };
    EXPECT_EQ(rgbAt(110, 110), 0xFF0000u);
    for (auto [x, y] : {std::pair {50, 50}, {99, 110}, {120, 119}, {300, 220}})
        EXPECT_EQ(rgbAt(x, y), 0x208040u) << x << "," << y;

    // The window alone: its pixels inside its shape, nothing outside it.
    auto const alone = x11::composeWindow(window);
    ASSERT_NE(alone, nullptr);
    auto argbAt = [&](int x, int y) {
        std::uint32_t bgra;
        std::memcpy(&bgra, alone->data() + static_cast<std::size_t>(y) * alone->stride() + x * 4, 4);
        return bgra;
    };
    EXPECT_EQ(argbAt(110, 110), 0xFFFF0000u);
    EXPECT_EQ(argbAt(50, 50), 0u);
    xcb_disconnect(peer);
}
