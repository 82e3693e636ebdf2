#pragma once

// Glimpser's tests against a real X server: the server, the library's set-up, and a second X client that makes
// helper windows of known colours and titles.
#include "glimpser.h"

#include "testing/xvfb_server.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace inkvane::glimpser_test {

inline std::string lastError()
{
    std::unique_ptr<char, decltype(&std::free)> text(capture_get_error(), &std::free);
    return text.get();
}

// 0xAARRGGBB of the pixel at (x, y).
inline std::uint32_t pixel(CaptureFrame const* frame, int x, int y)
{
    std::uint32_t value;
    std::memcpy(&value, frame->data + static_cast<std::size_t>(y) * frame->stride + static_cast<std::size_t>(x) * 4, 4);
    return value;
}

// Each channel within 2 of the expected value (blending rounds).
inline ::testing::AssertionResult near(std::uint32_t actual, std::uint32_t expected)
{
    for (int shift = 0; shift < 32; shift += 8) {
        int const a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > 2)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// A second X client that makes the windows the tests look at.
class HelperClient {
public:
    HelperClient()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        // Servers without Composite may list depth 32 with no visual.
        for (auto d = xcb_screen_allowed_depths_iterator(m_screen); d.rem && !m_argbVisual; xcb_depth_next(&d)) {
            if (auto v = xcb_depth_visuals_iterator(d.data); d.data->depth == 32 && v.rem)
                m_argbVisual = v.data->visual_id;
        }
        if (m_argbVisual) {
            m_argbColormap = xcb_generate_id(m_c);
            xcb_create_colormap(m_c, XCB_COLORMAP_ALLOC_NONE, m_argbColormap, m_screen->root, m_argbVisual);
        }
    }
    ~HelperClient() { xcb_disconnect(m_c); }

    struct Spec {
        int x, y, width, height;
        std::uint32_t pixel; // 0xRRGGBB, or premultiplied 0xAARRGGBB when argb
        bool argb = false;
        std::string title = {};
        std::string owner = {};
        bool mapped = true;
        bool overrideRedirect = false;
        std::optional<std::uint32_t> opacity = {}; // _NET_WM_WINDOW_OPACITY
        std::optional<std::int32_t> level = {}; // the level our own windows publish
        xcb_window_t parent = XCB_WINDOW_NONE; // the root when none
    };

    xcb_window_t window(Spec const& s)
    {
        xcb_window_t const w = xcb_generate_id(m_c);
        std::uint32_t const values[]
            = {s.pixel, 0, s.overrideRedirect ? 1u : 0u, s.argb ? m_argbColormap : m_screen->default_colormap};
        xcb_create_window(m_c, s.argb ? 32 : XCB_COPY_FROM_PARENT, w, s.parent ? s.parent : m_screen->root,
            static_cast<std::int16_t>(s.x), static_cast<std::int16_t>(s.y), static_cast<std::uint16_t>(s.width),
            static_cast<std::uint16_t>(s.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            s.argb ? m_argbVisual : m_screen->root_visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP, values);
        if (s.opacity) {
            xcb_change_property(
                m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL, 32, 1, &*s.opacity);
        }
        if (s.level) {
            xcb_change_property(
                m_c, XCB_PROP_MODE_REPLACE, w, atom("_INKVANE_WINDOW_LEVEL"), XCB_ATOM_INTEGER, 32, 1, &*s.level);
        }
        if (!s.title.empty()) {
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                static_cast<std::uint32_t>(s.title.size()), s.title.data());
        }
        if (!s.owner.empty()) {
            std::string const wmClass = s.owner + '\0' + s.owner + '\0';
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
        }
        if (s.mapped)
            xcb_map_window(m_c, w);
        sync();
        return w;
    }

    // Repaints the window in another colour.
    void setColour(xcb_window_t w, std::uint32_t rgb)
    {
        xcb_change_window_attributes(m_c, w, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(m_c, 0, w, 0, 0, 0, 0);
        sync();
    }

    // A client inside a frame, as a window manager reparents it: WM_STATE marks the client.
    void markAsClient(xcb_window_t w)
    {
        std::uint32_t const state[] = {1, XCB_WINDOW_NONE}; // NormalState
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("WM_STATE"), atom("WM_STATE"), 32, 2, state);
        sync();
    }

    // Publishes a wallpaper of one colour the way desktop setters do.
    void setWallpaper(std::uint32_t rgb)
    {
        xcb_pixmap_t const pixmap = xcb_generate_id(m_c);
        xcb_create_pixmap(m_c, m_screen->root_depth, pixmap, m_screen->root, 16, 16);
        xcb_gcontext_t const gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, gc, pixmap, XCB_GC_FOREGROUND, &rgb);
        xcb_rectangle_t const all {0, 0, 16, 16};
        xcb_poly_fill_rectangle(m_c, pixmap, gc, 1, &all);
        xcb_change_window_attributes(m_c, m_screen->root, XCB_CW_BACK_PIXMAP, &pixmap);
        xcb_change_property(
            m_c, XCB_PROP_MODE_REPLACE, m_screen->root, atom("_XROOTPMAP_ID"), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
        xcb_clear_area(m_c, 0, m_screen->root, 0, 0, 0, 0);
        sync();
    }

    // A plain root colour with no published wallpaper.
    void setRootColour(std::uint32_t rgb)
    {
        xcb_delete_property(m_c, m_screen->root, atom("_XROOTPMAP_ID"));
        xcb_change_window_attributes(m_c, m_screen->root, XCB_CW_BACK_PIXEL, &rgb);
        xcb_clear_area(m_c, 0, m_screen->root, 0, 0, 0, 0);
        sync();
    }

    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

private:
    xcb_atom_t atom(char const* name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t const a = reply->atom;
        std::free(reply);
        return a;
    }

    xcb_connection_t* m_c;
    xcb_screen_t* m_screen = nullptr;
    xcb_visualid_t m_argbVisual = 0;
    xcb_colormap_t m_argbColormap = 0;
};

inline constexpr std::uint32_t kBlue = 0xFF0000FF;
inline constexpr std::uint32_t kRed = 0xFFFF0000;
inline constexpr std::uint32_t kHalfGreen = 0x80008000; // premultiplied

// One server per test program (the platform opens its connection once per process).
class GlimpserX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new inkvane::testing::XvfbServer;
        ASSERT_TRUE(s_server->start(640, 480)) << s_server->error();
    }
    static void TearDownTestSuite()
    {
        capture_dispose();
        delete s_server;
    }
    void SetUp() override
    {
        ASSERT_EQ(capture_init(), 0) << lastError();
        m_helper.setWallpaper(kBlue & 0xFFFFFF);
    }

    static inline inkvane::testing::XvfbServer* s_server = nullptr;
    HelperClient m_helper;
};

} // namespace inkvane::glimpser_test
