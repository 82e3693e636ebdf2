#include "testing/x_peer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace inkvane::testing {

namespace {

struct Free {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Free>;

using Clock = std::chrono::steady_clock;

} // namespace

Pixels readPixels(xcb_connection_t* c, xcb_drawable_t drawable, int x, int y, int width, int height)
{
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<std::int16_t>(x),
            static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    std::size_t const count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (!image || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < count * 4)
        return {};
    Pixels pixels {image->depth, std::vector<std::uint32_t>(count)};
    std::memcpy(pixels.words.data(), xcb_get_image_data(image.get()), count * 4);
    return pixels;
}

bool viewable(xcb_connection_t* c, xcb_window_t window)
{
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool eventually(std::function<bool()> const& check)
{
    auto const deadline = Clock::now() + std::chrono::seconds(30);
    while (!check())
        if (Clock::now() > deadline)
            return false;
    return true;
}

XPeer::XPeer()
    : m_xcb(xcb_connect(nullptr, nullptr))
{
    if (!xcb_connection_has_error(m_xcb))
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_xcb)).data->root;
}

XPeer::~XPeer() { xcb_disconnect(m_xcb); }

xcb_atom_t XPeer::atom(char const* name)
{
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        m_xcb, xcb_intern_atom(m_xcb, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void XPeer::sync() { std::free(xcb_get_input_focus_reply(m_xcb, xcb_get_input_focus(m_xcb), nullptr)); }

std::vector<std::uint32_t> XPeer::property(xcb_window_t window, char const* name)
{
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        m_xcb, xcb_get_property(m_xcb, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!r || r->format != 32)
        return {};
    auto const* v = static_cast<std::uint32_t const*>(xcb_get_property_value(r.get()));
    return {v, v + xcb_get_property_value_length(r.get()) / 4};
}

bool XPeer::hasState(xcb_window_t window, char const* state)
{
    auto const states = property(window, "_NET_WM_STATE");
    return std::find(states.begin(), states.end(), atom(state)) != states.end();
}

xcb_window_t XPeer::topLevel(xcb_window_t window)
{
    while (true) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_xcb, xcb_query_tree(m_xcb, window), nullptr));
        if (!tree || tree->parent == m_root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

std::vector<xcb_window_t> XPeer::stack()
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_xcb, xcb_query_tree(m_xcb, m_root), nullptr));
    std::vector<xcb_window_t> result;
    if (!tree)
        return result;
    auto const* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (viewable(children[i]))
            result.push_back(children[i]);
    return result;
}

bool XPeer::isBelow(xcb_window_t a, xcb_window_t b)
{
    auto const order = stack();
    auto const pa = std::find(order.begin(), order.end(), topLevel(a));
    auto const pb = std::find(order.begin(), order.end(), topLevel(b));
    return pa != order.end() && pb != order.end() && pa < pb;
}

bool XPeer::viewable(xcb_window_t window) { return testing::viewable(m_xcb, window); }

PixelRect XPeer::geometry(xcb_window_t window)
{
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(m_xcb, xcb_get_geometry(m_xcb, window), nullptr));
    Reply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(m_xcb, xcb_translate_coordinates(m_xcb, window, m_root, 0, 0), nullptr));
    if (!g || !at)
        return {};
    return PixelRect::fromXYWH(at->dst_x, at->dst_y, g->width, g->height);
}

std::uint32_t XPeer::pixel(int x, int y)
{
    auto const pixels = readPixels(m_xcb, m_root, x, y, 1, 1);
    return pixels.words.empty() ? 0 : pixels.words[0] & 0xFFFFFF;
}

xcb_window_t XPeer::findWindow(std::string const& title)
{
    auto nameOf = [&](xcb_window_t window) {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(m_xcb,
            xcb_get_property(m_xcb, 0, window, atom("_NET_WM_NAME"), XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
        if (!r || r->format != 8)
            return std::string();
        return std::string(static_cast<char const*>(xcb_get_property_value(r.get())),
            static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
    };
    // The root's children, and theirs: a window manager's frame holds the client a level or two down.
    std::vector<xcb_window_t> level {m_root};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t parent : level) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(m_xcb, xcb_query_tree(m_xcb, parent), nullptr));
            if (!tree)
                continue;
            auto const* children = xcb_query_tree_children(tree.get());
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
        }
        for (xcb_window_t window : next)
            if (nameOf(window) == title)
                return window;
        level = std::move(next);
    }
    return XCB_NONE;
}

xcb_window_t XPeer::inputFocus()
{
    Reply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(m_xcb, xcb_get_input_focus(m_xcb), nullptr));
    return r ? r->focus : XCB_NONE;
}

xcb_window_t XPeer::activeWindow()
{
    auto const active = property(m_root, "_NET_ACTIVE_WINDOW");
    return active.empty() ? XCB_NONE : active[0];
}

xcb_window_t XPeer::openWindow(PixelRect at, std::string const& title, std::uint32_t colour)
{
    auto const* screen = xcb_setup_roots_iterator(xcb_get_setup(m_xcb)).data;
    xcb_window_t const window = xcb_generate_id(m_xcb);
    std::uint32_t const values[]
        = {colour, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_BUTTON_PRESS};
    xcb_create_window(m_xcb, XCB_COPY_FROM_PARENT, window, m_root, static_cast<std::int16_t>(at.x()),
        static_cast<std::int16_t>(at.y()), static_cast<std::uint16_t>(at.width()),
        static_cast<std::uint16_t>(at.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(m_xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        static_cast<std::uint32_t>(title.size()), title.data());
    // The requested position holds under a window manager too (user-specified position).
    std::uint32_t hints[18] = {1u | 4u, 0, 0, 0, 0};
    xcb_change_property(
        m_xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_map_window(m_xcb, window);
    xcb_flush(m_xcb);
    eventually([&] { return viewable(window); });
    // A window manager may still focus the new window after mapping it.
    syncWithWindowManager();
    return window;
}

bool XPeer::syncWithWindowManager()
{
    if (!managed())
        return true;
    auto const supported = property(m_root, "_NET_SUPPORTED");
    auto const request = atom("_NET_REQUEST_FRAME_EXTENTS");
    if (std::find(supported.begin(), supported.end(), request) == supported.end())
        return false;
    // A window manager handles the messages sent to it in order: once it answers this one, it is done with every
    // earlier one.
    auto const* screen = xcb_setup_roots_iterator(xcb_get_setup(m_xcb)).data;
    xcb_window_t const probe = xcb_generate_id(m_xcb);
    xcb_create_window(m_xcb, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, 0, nullptr);
    xcb_client_message_event_t e {};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = probe;
    e.type = request;
    xcb_send_event(m_xcb, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<char const*>(&e));
    xcb_flush(m_xcb);
    bool const answered = eventually([&] { return !property(probe, "_NET_FRAME_EXTENTS").empty(); });
    xcb_destroy_window(m_xcb, probe);
    xcb_flush(m_xcb);
    return answered;
}

bool XPeer::focus(xcb_window_t window)
{
    auto const hasIt = [&] { return inputFocus() == window && (!managed() || activeWindow() == window); };
    // Nothing to ask: a request that a window manager carries out late would take the keyboard back from whoever
    // takes it next.
    if (hasIt())
        return true;
    if (managed()) {
        xcb_client_message_event_t e {};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = atom("_NET_ACTIVE_WINDOW");
        e.data.data32[0] = 2; // from a pager: the window manager does as it is asked
        xcb_send_event(m_xcb, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<char const*>(&e));
    } else {
        xcb_set_input_focus(m_xcb, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
    xcb_flush(m_xcb);
    // A window manager that lags may carry out the request later, after another program has taken the keyboard.
    syncWithWindowManager();
    return eventually(hasIt);
}

void XPeer::raise(xcb_window_t window)
{
    std::uint32_t const mode = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_xcb, topLevel(window), XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    sync();
}

void XPeer::destroy(xcb_window_t window)
{
    xcb_destroy_window(m_xcb, window);
    sync();
}

void XPeer::sendDeleteWindow(xcb_window_t window)
{
    xcb_client_message_event_t e {};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(m_xcb, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<char const*>(&e));
    sync();
}

void XPeer::configure(xcb_window_t window, PixelRect geometry)
{
    std::uint32_t const values[] = {static_cast<std::uint32_t>(geometry.x()), static_cast<std::uint32_t>(geometry.y()),
        static_cast<std::uint32_t>(geometry.width()), static_cast<std::uint32_t>(geometry.height())};
    xcb_configure_window(m_xcb, window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    sync();
}

} // namespace inkvane::testing
