#include "platform/appkit/application.hpp"
#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/connection.hpp"
#include "testing/xvfb_server.hpp"

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace inkvane::appkit;

TEST(WindowX11, PresentedPixelsReachTheArgbWindow)
{
    inkvane::testing::XvfbServer server;
    ASSERT_TRUE(server.start(800, 600)) << server.error();
    auto* conn = inkvane::x11::Connection::shared();
    ASSERT_NE(conn, nullptr);
    ASSERT_NE(conn->argbVisual(), 0u);

    auto w = Window::create({10, 10, 40, 30}, style::borderless);
    w->orderFront(nullptr);
    std::vector<std::uint32_t> pixels(40 * 30, 0x80800000u); // half-transparent red, premultiplied
    pixels[0] = 0xFF00FF00u;
    w->present(pixels.data(), 40, 30, 40 * 4);
    conn->sync();
    auto id = static_cast<xcb_window_t>(w->windowNumber());
    auto* image = xcb_get_image_reply(
        conn->xcb(), xcb_get_image(conn->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0, 40, 30, ~0u), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->depth, 32);
    auto const* got = reinterpret_cast<std::uint32_t const*>(xcb_get_image_data(image));
    EXPECT_EQ(got[0], 0xFF00FF00u);
    EXPECT_EQ(got[40 * 30 - 1], 0x80800000u);
    free(image);
    EXPECT_EQ(w->contents()->pixels[1], 0x80800000u);

    // Unmapped and mapped again, the window repaints its kept contents on exposure.
    w->orderOut();
    w->orderFront(nullptr);
    auto firstPixel = [&] {
        auto* reply = xcb_get_image_reply(
            conn->xcb(), xcb_get_image(conn->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, 0, 0, 1, 1, ~0u), nullptr);
        std::uint32_t value = reply ? *reinterpret_cast<std::uint32_t const*>(xcb_get_image_data(reply)) : 0;
        free(reply);
        return value;
    };
    EXPECT_TRUE(inkvane::dispatch::runUntil([&] { return firstPixel() == 0xFF00FF00u; }, 5s));
    w->close();
}
