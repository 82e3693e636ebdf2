#include "platform/x11/window_list.hpp"

#include "platform/system/utf8.hpp"
#include "platform/x11/capture_common.hpp"
#include "platform/x11/connection.hpp"

#include <algorithm>
#include <fstream>
#include <span>

namespace inkvane::x11 {

using Link = Connection;

namespace {

using capture::RootChild;

// Deep enough for managers that wrap the client in a frame and a wrapper window.
constexpr int kClientSearchDepth = 3;
constexpr std::uint32_t kPropertyWords = 4096; // longest property read: 16 KiB

Reply<xcb_get_property_reply_t> property(Link& l, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(l.xcbFromAnyThread(), cookie, nullptr));
    if (reply && reply->type == XCB_ATOM_NONE)
        reply.reset();
    return reply;
}

xcb_get_property_cookie_t request(Link& l, xcb_window_t w, xcb_atom_t name, xcb_atom_t type = XCB_ATOM_ANY)
{
    return xcb_get_property(l.xcbFromAnyThread(), 0, w, name, type, 0, kPropertyWords);
}

std::span<char const> bytes(xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 8)
        return {};
    return {static_cast<char const*>(xcb_get_property_value(reply)),
        static_cast<size_t>(xcb_get_property_value_length(reply))};
}

std::span<std::uint32_t const> words(xcb_get_property_reply_t* reply)
{
    if (!reply || reply->format != 32)
        return {};
    return {static_cast<std::uint32_t const*>(xcb_get_property_value(reply)),
        static_cast<size_t>(xcb_get_property_value_length(reply)) / 4};
}

std::string latin1ToUtf8(std::span<char const> text)
{
    std::string out;
    for (char ch : text) {
        auto const c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A title stops at its first NUL, as X clients that pad their names expect.
std::span<char const> untilNul(std::span<char const> text)
{
    auto const end = std::find(text.begin(), text.end(), '\0');
    return text.first(static_cast<size_t>(end - text.begin()));
}

bool hasWmState(Link& l, xcb_window_t w) { return property(l, request(l, w, l.atom("WM_STATE"))) != nullptr; }

// The WM_STATE holder at or below w (breadth first); w itself when there is none.
xcb_window_t findClient(Link& l, xcb_window_t w)
{
    if (hasWmState(l, w))
        return w;
    std::vector<xcb_window_t> level {w};
    for (int depth = 0; depth < kClientSearchDepth && !level.empty(); ++depth) {
        std::vector<xcb_window_t> next;
        for (auto parent : level) {
            auto* c = l.xcbFromAnyThread();
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
            if (!tree)
                continue;
            auto const* children = xcb_query_tree_children(tree.get());
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.get()));
        }
        std::vector<xcb_get_property_cookie_t> cookies;
        for (auto child : next)
            cookies.push_back(request(l, child, l.atom("WM_STATE")));
        std::optional<xcb_window_t> found;
        for (size_t i = 0; i < next.size(); ++i) {
            if (property(l, cookies[i]) && !found)
                found = next[i];
        }
        if (found)
            return *found;
        level = std::move(next);
    }
    return w;
}

std::optional<std::string> readOwner(std::span<char const> wmClass, std::optional<std::int32_t> pid)
{
    // WM_CLASS holds "instance\0class\0"; the class names the application.
    if (!wmClass.empty()) {
        auto const firstEnd = std::find(wmClass.begin(), wmClass.end(), '\0');
        if (firstEnd != wmClass.end()) {
            auto const cls = untilNul(wmClass.subspan(static_cast<size_t>(firstEnd - wmClass.begin()) + 1));
            if (!cls.empty())
                return system::sanitizeUtf8({cls.data(), cls.size()});
        }
    }
    if (pid && *pid > 0) {
        std::ifstream comm("/proc/" + std::to_string(*pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && !name.empty())
            return system::sanitizeUtf8(name);
    }
    return std::nullopt;
}

// Fills the client-side facts (title, owner, type, state, level, opacity) of one top-level.
void describeClient(Link& l, TopLevelWindow& window)
{
    xcb_window_t const c = window.id;
    auto const utf8 = l.atom("UTF8_STRING");
    auto netName = request(l, c, l.atom("_NET_WM_NAME"), utf8);
    auto wmName = request(l, c, XCB_ATOM_WM_NAME);
    auto wmClass = request(l, c, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    auto pid = request(l, c, l.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    auto type = request(l, c, l.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
    auto state = request(l, c, l.atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
    auto level = request(l, c, l.atom(kWindowLevelProperty));
    auto clientOpacity = request(l, c, l.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL);
    auto frameOpacity = request(l, window.frame, l.atom("_NET_WM_WINDOW_OPACITY"), XCB_ATOM_CARDINAL);

    if (auto r = property(l, netName)) {
        auto const text = untilNul(bytes(r.get()));
        window.title = system::sanitizeUtf8({text.data(), text.size()});
    }
    if (auto r = property(l, wmName); r && !window.title) {
        auto const text = untilNul(bytes(r.get()));
        window.title
            = r->type == XCB_ATOM_STRING ? latin1ToUtf8(text) : system::sanitizeUtf8({text.data(), text.size()});
    }
    if (auto r = property(l, pid); r && !words(r.get()).empty())
        window.pid = static_cast<std::int32_t>(words(r.get())[0]);
    auto classReply = property(l, wmClass);
    window.owner = readOwner(bytes(classReply.get()), window.pid);
    if (auto r = property(l, type)) {
        for (auto atom : words(r.get())) {
            window.desktop = window.desktop || atom == l.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
            window.dock = window.dock || atom == l.atom("_NET_WM_WINDOW_TYPE_DOCK");
        }
    }
    if (auto r = property(l, state)) {
        for (auto atom : words(r.get()))
            window.above = window.above || atom == l.atom("_NET_WM_STATE_ABOVE");
    }
    if (auto r = property(l, level); r && !words(r.get()).empty())
        window.publishedLevel = static_cast<std::int32_t>(words(r.get())[0]);
    auto frameReply = property(l, frameOpacity);
    auto clientReply = property(l, clientOpacity);
    for (auto* r : {frameReply.get(), clientReply.get()}) {
        if (!words(r).empty()) {
            window.opacity = static_cast<double>(words(r)[0]) / 0xFFFFFFFFu;
            break;
        }
    }
}

TopLevelWindow frameFacts(RootChild const& child)
{
    TopLevelWindow window;
    window.frame = child.window;
    window.id = child.window;
    auto const& g = *child.geometry;
    window.rect = PixelRect::fromXYWH(g.x + g.border_width, g.y + g.border_width, g.width, g.height);
    window.viewable = child.attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    window.overrideRedirect = child.attributes->override_redirect != 0;
    return window;
}

// Some window managers (icewm, i3) make their frames override-redirect, which keeps other programs' hands off them;
// a frame that holds a client the window manager manages is that client's, not a menu or a tooltip.
void setClient(TopLevelWindow& window, xcb_window_t client)
{
    window.id = client;
    if (client != window.frame)
        window.overrideRedirect = false;
}

bool usable(RootChild const& child)
{
    return child.attributes && child.geometry && child.attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

} // namespace

std::optional<std::vector<TopLevelWindow>> queryTopLevels(bool viewableOnly)
{
    Link* l = Connection::shared();
    if (!l)
        return std::nullopt;
    auto children = capture::rootChildren(*l);
    if (!children)
        return std::nullopt;
    std::vector<TopLevelWindow> windows;
    for (auto it = children->rbegin(); it != children->rend(); ++it) {
        if (!usable(*it) || (viewableOnly && it->attributes->map_state != XCB_MAP_STATE_VIEWABLE))
            continue;
        auto window = frameFacts(*it);
        setClient(window, findClient(*l, it->window));
        describeClient(*l, window);
        windows.push_back(std::move(window));
    }
    return windows;
}

std::optional<TopLevelWindow> queryTopLevel(std::uint32_t id)
{
    Link* l = Connection::shared();
    if (!l || id == XCB_WINDOW_NONE || id == l->root())
        return std::nullopt;
    xcb_window_t const top = capture::topLevelOf(*l, id);
    if (top == XCB_WINDOW_NONE)
        return std::nullopt;
    RootChild child;
    child.window = top;
    auto* c = l->xcbFromAnyThread();
    auto attributes = xcb_get_window_attributes(c, top);
    auto geometry = xcb_get_geometry(c, top);
    child.attributes.reset(xcb_get_window_attributes_reply(c, attributes, nullptr));
    child.geometry.reset(xcb_get_geometry_reply(c, geometry, nullptr));
    if (!usable(child))
        return std::nullopt;
    auto window = frameFacts(child);
    setClient(window, findClient(*l, top));
    if (id != window.id && id != top)
        return std::nullopt;
    describeClient(*l, window);
    return window;
}

} // namespace inkvane::x11
