#include "bench/peers/x_client.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <vector>

#include <X11/keysym.h>
#include <spng.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace peers {

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T* r) { return Reply<T>(r, &std::free); }

xcb_atom_t atom(xcb_connection_t* c, char const* name)
{
    auto r = reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name)
{
    auto r = reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!r)
        return {};
    return std::string(static_cast<char const*>(xcb_get_property_value(r.get())),
        static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
}

// RGBA8 rows of the PNG file; empty on failure.
std::vector<std::uint8_t> decodePng(std::string const& path, int& width, int& height, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return {};
    }
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_file(ctx.get(), file);
    spng_ihdr ihdr {};
    std::size_t size = 0;
    std::vector<std::uint8_t> pixels;
    if (spng_get_ihdr(ctx.get(), &ihdr) == 0 && spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) == 0) {
        pixels.resize(size);
        if (spng_decode_image(ctx.get(), pixels.data(), size, SPNG_FMT_RGBA8, 0) != 0)
            pixels.clear();
    }
    std::fclose(file);
    if (pixels.empty())
        error = "cannot decode " + path;
    width = static_cast<int>(ihdr.width);
    height = static_cast<int>(ihdr.height);
    return pixels;
}

} // namespace

XClient::XClient()
{
    m_c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_c))
        return;
    xcb_screen_t const* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    m_root = screen->root;
    m_depth = screen->root_depth;
    m_symbols = xcb_key_symbols_alloc(m_c);
}

XClient::~XClient()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_c);
}

bool XClient::connected() const { return !xcb_connection_has_error(m_c); }

bool XClient::setWallpaper(std::string const& path, std::string& error)
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels = decodePng(path, width, height, error);
    if (pixels.empty())
        return false;
    // The server's 32-bit pixels are B, G, R, X in memory.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
    xcb_pixmap_t const pixmap = xcb_generate_id(m_c);
    xcb_create_pixmap(
        m_c, m_depth, pixmap, m_root, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    xcb_gcontext_t const gc = xcb_generate_id(m_c);
    xcb_create_gc(m_c, gc, pixmap, 0, nullptr);
    constexpr int kRows = 32; // each strip well under the server's request size
    for (int y = 0; y < height; y += kRows) {
        int const rows = std::min(kRows, height - y);
        xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<std::uint16_t>(width),
            static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(y), 0, m_depth,
            static_cast<std::uint32_t>(width * rows * 4), pixels.data() + std::size_t(y) * width * 4);
    }
    xcb_free_gc(m_c, gc);
    xcb_change_window_attributes(m_c, m_root, XCB_CW_BACK_PIXMAP, &pixmap);
    for (char const* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, atom(m_c, name), XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    xcb_clear_area(m_c, 0, m_root, 0, 0, 0, 0);
    sync();
    return true;
}

void XClient::motion(int x, int y)
{
    xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, static_cast<std::int16_t>(x),
        static_cast<std::int16_t>(y), 0);
    xcb_flush(m_c);
}

void XClient::button(int number, bool press)
{
    xcb_test_fake_input(m_c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(number),
        XCB_CURRENT_TIME, m_root, 0, 0, 0);
    xcb_flush(m_c);
}

std::uint8_t XClient::keycode(std::uint32_t keysym)
{
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    std::uint8_t const first = codes ? codes[0] : 0;
    std::free(codes);
    return first;
}

void XClient::hotkey(int digit)
{
    std::uint8_t const keys[] = {keycode(XK_Control_L), keycode(XK_Shift_L), keycode(XK_Alt_L), keycode(XK_0 + digit)};
    for (auto key : keys)
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, m_root, 0, 0, 0);
    for (int i = 3; i >= 0; --i)
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, keys[i], XCB_CURRENT_TIME, m_root, 0, 0, 0);
    xcb_flush(m_c);
}

void XClient::sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

TopLevel XClient::describe(std::uint32_t window)
{
    TopLevel t;
    t.window = window;
    t.name = property(m_c, window, atom(m_c, "_NET_WM_NAME"));
    if (t.name.empty())
        t.name = property(m_c, window, XCB_ATOM_WM_NAME);
    std::string const klass = property(m_c, window, XCB_ATOM_WM_CLASS);
    if (std::size_t const split = klass.find('\0'); split != std::string::npos)
        t.klass = klass.substr(split + 1, klass.find('\0', split + 1) - split - 1);
    if (auto g = reply(xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr)))
        t.geometry = inkvane::PixelRect::fromXYWH(g->x, g->y, g->width, g->height);
    return t;
}

std::optional<TopLevel> XClient::findWindow(std::string const& name)
{
    auto tree = reply(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
    if (!tree)
        return std::nullopt;
    xcb_window_t const* children = xcb_query_tree_children(tree.get());
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        auto attributes
            = reply(xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        TopLevel t = describe(children[i]);
        if (t.name == name)
            return t;
    }
    return std::nullopt;
}

MapWatcher::MapWatcher()
{
    m_c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_c))
        return;
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    std::uint32_t const mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_c, root, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

MapWatcher::~MapWatcher() { xcb_disconnect(m_c); }

void MapWatcher::drain()
{
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_c))
        std::free(e);
}

std::optional<Clock::time_point> MapWatcher::waitForMap(
    std::function<bool(TopLevel const&)> const& matches, Clock::time_point deadline)
{
    for (;;) {
        Clock::time_point const arrived = Clock::now();
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            bool const mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY;
            xcb_window_t const window = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
            std::free(e);
            if (mapped && matches(m_names.describe(window)))
                return arrived;
        }
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd p {xcb_get_file_descriptor(m_c), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

} // namespace peers
