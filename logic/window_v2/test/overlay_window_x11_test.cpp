#include "logic/window_v2/drawing_window_content.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/widgets/windows.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/session.hpp"
#include "testing/x_peer.hpp"
#include "testing/xvfb_server.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace inkvane {
namespace {

// A real overlay window on a private X server: a drag that XTest makes becomes a stroke and shows on screen.
TEST(OverlayWindowX11, AnXTestDragBecomesAStrokeOnScreen)
{
    testing::XvfbServer server;
    ASSERT_TRUE(server.start(1024, 768)) << server.error();
    ASSERT_TRUE(x11::hasDisplay());
    testing::XPeer peer;
    ASSERT_FALSE(xcb_connection_has_error(peer.xcb()));
    auto fake = [&](std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
        xcb_test_fake_input(peer.xcb(), type, detail, XCB_CURRENT_TIME,
            type == XCB_MOTION_NOTIFY ? peer.root() : XCB_NONE, static_cast<std::int16_t>(x),
            static_cast<std::int16_t>(y), 0);
        xcb_flush(peer.xcb());
    };

    WindowV2State state;
    auto registry = std::make_shared<WindowManager>();
    auto controller = std::make_shared<RegularWindowController>(Size {400, 300}, "Drawing Window 0");
    KeyedWindow window {.controller = controller, .title = "Drawing Window 0", .displayIndex = 0};
    registry->add(window);
    runWidget(make<ViewCollection>(
        WidgetList {make<RegularWindow>(controller, make<DrawingWindowContent>(window, registry, &state))}));
    state.setTool(Tools::draw);
    auto const id = static_cast<xcb_window_t>(controller->window()->windowNumber());
    auto viewable = [&] {
        x11::Connection::shared()->sync();
        return peer.viewable(id);
    };
    ASSERT_TRUE(pumpUntil([&] { return viewable() && registry->windows()[0].windowNumber; }));

    auto const origin = appkit::DisplaySpace::current().toPixels(controller->window()->frame());
    int const x = static_cast<int>(origin.x), y = static_cast<int>(origin.y);
    fake(XCB_MOTION_NOTIFY, 0, x + 50, y + 150);
    fake(XCB_BUTTON_PRESS, 1);
    for (int step = 1; step <= 10; ++step)
        fake(XCB_MOTION_NOTIFY, 0, x + 50 + step * 25, y + 150);
    fake(XCB_BUTTON_RELEASE, 1);
    ASSERT_TRUE(pumpUntil([&] { return state.strokeStore.size() == 1; }));
    auto const stroke = state.strokeStore.strokesById().begin()->stroke;
    EXPECT_EQ(stroke->tool, Tools::draw);
    EXPECT_EQ(stroke->points.front(), (Offset {50, 150}));
    EXPECT_EQ(stroke->points.back(), (Offset {300, 150}));

    // The stroke's red reaches the screen.
    auto redAt = [&](int px, int py) {
        std::uint32_t const pixel = peer.pixel(px, py);
        return (pixel >> 16) > 0xC0 && (pixel & 0xFFFF) < 0x8080;
    };
    EXPECT_TRUE(pumpUntil([&] { return redAt(x + 175, y + 150); }));
}

} // namespace
} // namespace inkvane
