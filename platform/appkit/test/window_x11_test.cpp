#include "platform/appkit/application.hpp"
#include "platform/appkit/window.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/connection.hpp"
#include "testing/xvfb_server.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/shape.h>

using namespace std::chrono_literals;
using namespace inkvane::appkit;

namespace {

// One server per test program: the shared connection is opened once per process.
class WindowX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new inkvane::testing::XvfbServer;
        ASSERT_TRUE(s_server->start(800, 600)) << s_server->error();
    }
    static void TearDownTestSuite() { delete s_server; }

    static std::vector<std::uint32_t> property(xcb_window_t window, char const* name)
    {
        auto* conn = inkvane::x11::Connection::shared();
        auto* r = xcb_get_property_reply(conn->xcb(),
            xcb_get_property(conn->xcb(), 0, window, conn->atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
        std::vector<std::uint32_t> values;
        if (r && r->format == 32) {
            auto const* v = static_cast<std::uint32_t const*>(xcb_get_property_value(r));
            values.assign(v, v + xcb_get_property_value_length(r) / 4);
        } else if (r && r->format == 8) {
            auto const* v = static_cast<char const*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r); ++i)
                values.push_back(static_cast<unsigned char>(v[i]));
        }
        free(r);
        return values;
    }

    static inkvane::testing::XvfbServer* s_server;
};

inkvane::testing::XvfbServer* WindowX11::s_server = nullptr;

} // namespace

TEST_F(WindowX11, ModelPropertiesAreProjected)
{
    auto* conn = inkvane::x11::Connection::shared();
    ASSERT_NE(conn, nullptr);
    auto w = Window::create({10, 10, 40, 30}, style::titled);
    auto id = static_cast<xcb_window_t>(w->windowNumber());
    w->setTitle("Tool Options \xE2\x9C\x93");
    w->setCollectionBehavior(collection::ignoresCycle);
    w->setLevel(3);
    conn->sync();
    std::string title;
    for (auto c : property(id, "_NET_WM_NAME"))
        title.push_back(static_cast<char>(c));
    EXPECT_EQ(title, "Tool Options \xE2\x9C\x93");
    EXPECT_EQ(property(id, "_MOTIF_WM_HINTS")[2], 1u);
    auto state = property(id, "_NET_WM_STATE");
    for (auto const* name : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_NE(std::find(state.begin(), state.end(), conn->atom(name)), state.end()) << name;
    EXPECT_EQ(property(id, "_INKVANE_WINDOW_LEVEL"), (std::vector<std::uint32_t>{3}));

    w->setStyleMask(style::borderless);
    w->setIgnoresMouseEvents(true);
    conn->sync();
    EXPECT_EQ(property(id, "_MOTIF_WM_HINTS")[2], 0u);
    auto inputRects = [&] {
        auto* r = xcb_shape_get_rectangles_reply(
            conn->xcb(), xcb_shape_get_rectangles(conn->xcb(), id, XCB_SHAPE_SK_INPUT), nullptr);
        int n = r ? xcb_shape_get_rectangles_rectangles_length(r) : -1;
        free(r);
        return n;
    };
    EXPECT_EQ(inputRects(), 0);
    w->setIgnoresMouseEvents(false);
    conn->sync();
    EXPECT_EQ(inputRects(), 1);
    w->close();
}

TEST_F(WindowX11, PresentedPixelsReachTheArgbWindow)
{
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

    // A damaged region: only it is taken from the new pixels, in the kept image and on the server.
    auto held = w->contents(); // a reader's snapshot stays as it was
    std::vector<std::uint32_t> next(40 * 30, 0xFF0000FFu);
    w->present(next.data(), 40, 30, 40 * 4, inkvane::x11::PixelRect{5, 6, 2, 3});
    conn->sync();
    auto pixelAt = [&](int x, int y) {
        auto* reply = xcb_get_image_reply(
            conn->xcb(), xcb_get_image(conn->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, id, x, y, 1, 1, ~0u), nullptr);
        std::uint32_t value = reply ? *reinterpret_cast<std::uint32_t const*>(xcb_get_image_data(reply)) : 0;
        free(reply);
        return value;
    };
    for (auto [x, y, inside] : {std::tuple{5, 6, true}, {6, 8, true}, {7, 6, false}, {5, 9, false}, {4, 6, false}}) {
        std::uint32_t expected = inside ? 0xFF0000FFu : 0x80800000u;
        EXPECT_EQ(pixelAt(x, y), expected) << x << "," << y;
        EXPECT_EQ(w->contents()->pixels[y * 40 + x], expected) << x << "," << y;
    }
    EXPECT_EQ(held->pixels[6 * 40 + 5], 0x80800000u);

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

TEST_F(WindowX11, AWindowDestroyedByAnotherClientGoesInertWithoutXErrors)
{
    auto* conn = inkvane::x11::Connection::shared();
    ASSERT_NE(conn, nullptr);
    auto w = Window::create({10, 10, 40, 30}, style::borderless);
    w->orderFront(nullptr);
    auto id = static_cast<xcb_window_t>(w->windowNumber());
    std::vector<int> errors; // X errors about our window's id
    auto handler = conn->addEventHandler([&](xcb_generic_event_t const& event) {
        auto const& error = reinterpret_cast<xcb_generic_error_t const&>(event);
        if (event.response_type == 0 && error.resource_id == id)
            errors.push_back(error.error_code);
    });
    conn->sync();

    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(other), 0);
    free(xcb_request_check(other, xcb_destroy_window_checked(other, id)));
    xcb_disconnect(other);

    EXPECT_TRUE(inkvane::dispatch::runUntil([&] { return !w->isVisible(); }, 5s));
    EXPECT_FALSE(w->backend()->alive());
    conn->sync();
    conn->dispatchPending();
    EXPECT_TRUE(errors.empty()) << "first error code " << errors.front();
    conn->removeEventHandler(handler);
}
