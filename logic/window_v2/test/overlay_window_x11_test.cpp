#include "logic/window_v2/drawing_window_content.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/widgets/windows.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/session.hpp"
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
    xcb_connection_t* peer = xcb_connect(server.display().c_str(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(peer));
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(peer)).data->root;
    auto fake = [&](std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0) {
        xcb_test_fake_input(peer, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE,
            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        xcb_flush(peer);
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
        auto* a = xcb_get_window_attributes_reply(peer, xcb_get_window_attributes(peer, id), nullptr);
        bool const shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        return shown;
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
        auto* image = xcb_get_image_reply(peer,
            xcb_get_image(peer, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<std::int16_t>(px),
                static_cast<std::int16_t>(py), 1, 1, ~0u),
            nullptr);
        std::uint32_t pixel = 0;
        if (image && xcb_get_image_data_length(image) >= 4)
            pixel = *reinterpret_cast<std::uint32_t const*>(xcb_get_image_data(image)) & 0xFFFFFF;
        free(image);
        return (pixel >> 16) > 0xC0 && (pixel & 0xFFFF) < 0x8080;
    };
    EXPECT_TRUE(pumpUntil([&] { return redAt(x + 175, y + 150); }));
    xcb_disconnect(peer);
}

} // namespace
} // namespace inkvane
