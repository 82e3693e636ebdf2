#include "packages/glimpser/lib/glimpser.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/painting/image.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "testing/xvfb_server.hpp"

#include <cstdlib>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

using inkvane::CaptureResult;
using inkvane::Glimpser;

namespace {

constexpr std::uint32_t kRed = 0xFF0000;

// An opaque red window of a client of the test's own, mapped when this returns.
xcb_window_t redWindow(xcb_connection_t* c, int x, int y, int width, int height)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t const w = xcb_generate_id(c);
    std::uint32_t const values[] = {kRed, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, static_cast<std::int16_t>(x),
        static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, w);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return w;
}

// Blue, green, red, alpha of the pixel at x, y.
std::array<int, 4> pixelAt(CaptureResult const& frame, int x, int y)
{
    auto const* p = frame.bytes().data() + y * frame.stride + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST(GlimpserFacadeX11, WindowAndDesktopPixelsStayAsCapturedWhateverTheLibraryDoesNext)
{
    inkvane::testing::XvfbServer server;
    ASSERT_TRUE(server.start(640, 480)) << server.error();
    inkvane::setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    xcb_connection_t* client = xcb_connect(nullptr, nullptr);
    xcb_window_t const window = redWindow(client, 20, 30, 100, 80);

    Glimpser glimpser;
    glimpser.init();
    CaptureResult const frame = glimpser.captureWindow(window);
    EXPECT_EQ(frame.width, 100);
    EXPECT_EQ(frame.height, 80);
    ASSERT_EQ(frame.bytes().size(), std::size_t(frame.stride) * 80);
    EXPECT_EQ(pixelAt(frame, 99, 79), (std::array<int, 4> {0, 0, 255, 255}));
    auto image = glimpser.captureWindowAsImage(window);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height(), 80);
    glimpser.dispose();

    std::optional<CaptureResult> desktop;
    Glimpser().captureAsync().then([&](CaptureResult const& r) { desktop = r; });
    ASSERT_TRUE(inkvane::pumpUntil([&] { return desktop.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(desktop->width, 640);
    EXPECT_EQ(desktop->height, 480);
    EXPECT_EQ(pixelAt(*desktop, 20, 30), (std::array<int, 4> {0, 0, 255, 255}));

    // Held, the desktop's pixels are not written by the next desktop capture, which finds the window gone.
    xcb_destroy_window(client, window);
    std::free(xcb_get_input_focus_reply(client, xcb_get_input_focus(client), nullptr));
    std::optional<CaptureResult> next;
    Glimpser().captureAsync().then([&](CaptureResult const& r) { next = r; });
    ASSERT_TRUE(inkvane::pumpUntil([&] { return next.has_value(); }, std::chrono::seconds(10)));
    EXPECT_NE(pixelAt(*next, 20, 30), (std::array<int, 4> {0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(*desktop, 20, 30), (std::array<int, 4> {0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(frame, 99, 79), (std::array<int, 4> {0, 0, 255, 255})) << "the window's capture";
    xcb_disconnect(client);
}
