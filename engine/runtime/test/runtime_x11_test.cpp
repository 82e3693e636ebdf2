#include "runtime_testing.hpp"

#include "engine/painting/canvas.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/session.hpp"
#include "testing/x_peer.hpp"
#include "testing/xvfb_server.hpp"

#include <cstdlib>
#include <dlfcn.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xtest.h>

using namespace inkvane;
using namespace inkvane::testing;

class RuntimeX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new XvfbServer;
        ASSERT_TRUE(s_server->start(1280, 800)) << s_server->error();
        ASSERT_TRUE(x11::hasDisplay());
        s_peer = xcb_connect(s_server->display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(s_peer));
    }
    static void TearDownTestSuite()
    {
        xcb_disconnect(s_peer);
        delete s_server;
    }

    // Our connection's requests and then the peer's have reached the server.
    static void sync()
    {
        x11::Connection::shared()->sync();
        free(xcb_get_input_focus_reply(s_peer, xcb_get_input_focus(s_peer), nullptr));
    }

    // The root pixel position of a point of the view (top-left points, scale 1).
    static std::pair<int, int> rootOf(WindowController const& c, Offset p)
    {
        auto px = appkit::DisplaySpace::current().toPixels(c.window()->frame());
        return {static_cast<int>(px.x + p.dx), static_cast<int>(px.y + p.dy)};
    }

    // The window is mapped a turn of the loop after its show: waits until the server shows it.
    static bool shown(WindowController const& c)
    {
        auto const id = static_cast<xcb_window_t>(c.window()->windowNumber());
        return pumpUntil([&] {
            sync();
            return inkvane::testing::viewable(s_peer, id);
        });
    }

    static void moveTo(WindowController const& c, double x, double y)
    {
        auto frame = c.window()->frame();
        frame.x = x;
        frame.y = y;
        c.window()->setFrame(frame);
    }

    static xcb_keycode_t keycodeOf(xcb_keysym_t symbol)
    {
        auto const* setup = xcb_get_setup(s_peer);
        auto* map = xcb_get_keyboard_mapping_reply(s_peer,
            xcb_get_keyboard_mapping(s_peer, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1), nullptr);
        xcb_keycode_t found = 0;
        if (map) {
            auto const* syms = xcb_get_keyboard_mapping_keysyms(map);
            int const count = xcb_get_keyboard_mapping_keysyms_length(map);
            for (int i = 0; i < count && !found; ++i) {
                if (syms[i] == symbol)
                    found = static_cast<xcb_keycode_t>(setup->min_keycode + i / map->keysyms_per_keycode);
            }
        }
        free(map);
        return found;
    }

    static void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0)
    {
        auto root = xcb_setup_roots_iterator(xcb_get_setup(s_peer)).data->root;
        xcb_test_fake_input(s_peer, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root : XCB_NONE,
            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        xcb_flush(s_peer);
    }

    // The pixel at root (x, y) as the server shows it (24-bit RGB of the screen).
    static std::uint32_t screenPixel(int x, int y)
    {
        auto root = xcb_setup_roots_iterator(xcb_get_setup(s_peer)).data->root;
        auto const pixels = inkvane::testing::readPixels(s_peer, root, x, y, 1, 1);
        return pixels.words.empty() ? 0 : pixels.words[0] & 0xFFFFFF;
    }

    static inline XvfbServer* s_server = nullptr;
    static inline xcb_connection_t* s_peer = nullptr;
};

TEST_F(RuntimeX11, AClickAndKeyPressesReachTheView)
{
    RegularWindowController controller({200, 100}, "Input");
    std::vector<PointerEvent> pointer;
    std::vector<KeyEvent> keys;
    controller.view().setOnPointerEvent([&](PointerEvent const& e) { pointer.push_back(e); });
    controller.view().setOnKeyEvent([&](KeyEvent const& e) {
        keys.push_back(e);
        return true;
    });
    ASSERT_TRUE(shown(controller));
    auto [x, y] = rootOf(controller, {30, 20});
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    ASSERT_TRUE(pumpUntil([&] { return !pointer.empty() && pointer.back().type == PointerEventType::up; }));
    auto down = std::find_if(pointer.begin(), pointer.end(), [](auto& e) { return e.type == PointerEventType::down; });
    ASSERT_NE(down, pointer.end());
    EXPECT_EQ(down->position, (Offset {30, 20}));
    EXPECT_EQ(down->buttons, kPrimaryButton);
    EXPECT_EQ(down->viewId, controller.viewId());
    EXPECT_EQ(pointer.back().buttons, 0);

    xcb_keycode_t const shift = keycodeOf(0xffe1), a = keycodeOf('a');
    ASSERT_NE(shift, 0);
    ASSERT_NE(a, 0);
    fake(XCB_KEY_PRESS, a);
    fake(XCB_KEY_RELEASE, a);
    fake(XCB_KEY_PRESS, shift);
    fake(XCB_KEY_PRESS, a);
    fake(XCB_KEY_RELEASE, a);
    fake(XCB_KEY_RELEASE, shift);
    ASSERT_TRUE(pumpUntil([&] { return keys.size() >= 6; }));
    EXPECT_EQ(keys[0].type, KeyEventType::down);
    EXPECT_EQ(keys[0].logicalKey, logical_keys::keyA);
    EXPECT_EQ(keys[0].character, "a");
    EXPECT_EQ(keys[1].type, KeyEventType::up);
    EXPECT_EQ(keys[2].logicalKey, logical_keys::shiftLeft);
    EXPECT_EQ(keys[3].logicalKey, logical_keys::keyA);
    EXPECT_EQ(keys[3].character, "A");
    EXPECT_EQ(keys[3].modifiers, key_modifiers::shift);
    EXPECT_EQ(keys[3].physicalKey, a);
}

TEST_F(RuntimeX11, TheCursorOverAViewIsTheOneItAsksFor)
{
    RegularWindowController controller({100, 100}, "Cursor");
    ASSERT_TRUE(shown(controller));
    auto [x, y] = rootOf(controller, {50, 50});
    fake(XCB_MOTION_NOTIFY, 0, x, y);
    free(xcb_xfixes_query_version_reply(s_peer, xcb_xfixes_query_version(s_peer, 5, 0), nullptr));
    auto cursorSize = [] {
        sync();
        auto* image = xcb_xfixes_get_cursor_image_reply(s_peer, xcb_xfixes_get_cursor_image(s_peer), nullptr);
        std::pair<int, int> size {image ? image->width : -1, image ? image->height : -1};
        free(image);
        return size;
    };
    controller.view().setCursor(SystemMouseCursor::none);
    EXPECT_EQ(cursorSize(), (std::pair<int, int> {1, 1}));
    controller.view().setCursor(SystemMouseCursor::click);
    auto const hand = cursorSize();
    EXPECT_GT(hand.first, 1);
    controller.view().setCursor(SystemMouseCursor::basic);
    EXPECT_GT(cursorSize().first, 1);
}

TEST_F(RuntimeX11, AFramePresentsOnlyTheDirtyViewOnScreen)
{
    RegularWindowController red({60, 40}, "Red"), blue({60, 40}, "Blue");
    moveTo(red, 100, 100);
    moveTo(blue, 300, 100);
    std::uint32_t redColour = 0xFFFF0000;
    red.view().setOnPaint(
        [&](Canvas& c, Size s) { c.drawRect(Rect::fromLTWH(0, 0, s.width, s.height), fillOf(redColour)); });
    blue.view().setOnPaint(
        [&](Canvas& c, Size s) { c.drawRect(Rect::fromLTWH(0, 0, s.width, s.height), fillOf(0xFF0000FF)); });
    ASSERT_TRUE(pumpFrame());
    auto const bluePresents = blue.view().presentCount();
    redColour = 0xFF00FF00;
    red.view().markNeedsPaint(Rect::fromLTWH(10, 10, 5, 5));
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(blue.view().presentCount(), bluePresents);
    sync();
    auto [rx, ry] = rootOf(red, {12, 12});
    auto [ox, oy] = rootOf(red, {30, 30});
    auto [bx, by] = rootOf(blue, {30, 30});
    EXPECT_EQ(screenPixel(rx, ry), 0x00FF00u);
    EXPECT_EQ(screenPixel(ox, oy), 0xFF0000u);
    EXPECT_EQ(screenPixel(bx, by), 0x0000FFu);
}

// A window that another program (or a window manager) resizes is laid out and painted at the size it really has.
TEST_F(RuntimeX11, AViewPaintsAtTheSizeItsWindowReallyHas)
{
    RegularWindowController controller({120, 80}, "Resized");
    ASSERT_TRUE(shown(controller));
    std::uint32_t const size[] = {200, 150};
    xcb_configure_window(s_peer, static_cast<xcb_window_t>(controller.window()->windowNumber()),
        XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    sync();
    ASSERT_TRUE(pumpUntil([&] { return controller.view().size() == Size(200, 150); }));
    ASSERT_TRUE(pumpFrame());
    ASSERT_NE(controller.window()->contents(), nullptr);
    EXPECT_EQ(controller.window()->contents()->width, 200);
    EXPECT_EQ(controller.window()->contents()->height, 150);
}

namespace {

std::vector<std::int64_t> g_shows;
void recordShow(std::int64_t number, void*) { g_shows.push_back(number); }

} // namespace

TEST_F(RuntimeX11, TheWindowLibraryInterceptsAndNumbersAnEngineWindow)
{
    void* casement = dlopen(CASEMENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(casement, nullptr) << dlerror();
    auto init = reinterpret_cast<std::int32_t (*)()>(dlsym(casement, "casement_init"));
    auto setCallback
        = reinterpret_cast<void (*)(void (*)(std::int64_t, void*))>(dlsym(casement, "casement_set_callback"));
    auto proceed = reinterpret_cast<void (*)(std::int32_t, std::int32_t)>(dlsym(casement, "casement_proceed"));
    auto viewIdOf = reinterpret_cast<std::int64_t (*)(std::int64_t)>(dlsym(casement, "casement_get_flutter_view_id"));
    ASSERT_TRUE(init && setCallback && proceed && viewIdOf);
    setCallback(recordShow);
    ASSERT_EQ(init(), 0);

    RegularWindowController first({80, 60}, "Toolbar Window");
    RegularWindowController second({80, 60}, "Drawing Window 0");
    // Each show was held at opacity 0 and announced under a new number, in creation order.
    ASSERT_EQ(g_shows, (std::vector<std::int64_t> {1, 2}));
    EXPECT_FALSE(first.window()->isVisible());
    EXPECT_EQ(first.window()->alphaValue(), 0.0);
    EXPECT_EQ(viewIdOf(1), first.viewId());
    EXPECT_EQ(viewIdOf(2), second.viewId());

    proceed(1, 1);
    EXPECT_TRUE(first.window()->isVisible());
    ASSERT_TRUE(pumpUntil([&] { return first.window()->alphaValue() == 1.0; }));
    second.destroy();
    EXPECT_EQ(viewIdOf(2), -1);
}
