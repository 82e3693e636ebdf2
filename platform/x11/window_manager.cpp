#include "platform/x11/window_manager.hpp"

#include "platform/x11/connection.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <xcb/xcb_icccm.h>

namespace inkvane::x11 {

using appkit::ProjectedState;

namespace {

// _MOTIF_WM_HINTS: which fields are given, then the functions and decorations offered.
constexpr std::uint32_t kMotifFunctions = 1, kMotifDecorations = 2;
constexpr std::uint32_t kFunctionResize = 2, kFunctionMove = 4, kFunctionMaximize = 16, kFunctionClose = 32;
constexpr std::uint32_t kDecorationsAll = 1;

// EWMH: a request from an ordinary application, and one from a pager (which the window manager just carries out).
constexpr std::uint32_t kSourceApplication = 1, kSourcePager = 2;
constexpr std::uint32_t kStateRemove = 0, kStateAdd = 1;
constexpr std::uint32_t kMoveResizeMove = 8, kMoveResizeCancel = 11;

void setProperty(Connection& conn, xcb_window_t window, char const* name, xcb_atom_t type, std::uint8_t format,
    std::uint32_t count, void const* data)
{
    xcb_change_property(conn.xcb(), XCB_PROP_MODE_REPLACE, window, conn.atom(name), type, format, count, data);
}

void sendToRoot(Connection& conn, xcb_window_t window, char const* type, std::array<std::uint32_t, 5> data)
{
    xcb_client_message_event_t e {};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = conn.atom(type);
    std::memcpy(e.data.data32, data.data(), sizeof e.data.data32);
    xcb_send_event(conn.xcb(), 0, conn.root(),
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY, reinterpret_cast<char const*>(&e));
}

std::optional<xcb_window_t> windowProperty(Connection& conn, xcb_window_t window, char const* name)
{
    auto* c = conn.xcb();
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, conn.atom(name), XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) != 4)
        return std::nullopt;
    return *static_cast<xcb_window_t const*>(xcb_get_property_value(r.get()));
}

bool viewable(Connection& conn, xcb_window_t window)
{
    auto* c = conn.xcb();
    Reply<xcb_get_window_attributes_reply_t> a(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
}

std::uint16_t clampSize(double v)
{
    if (!(v >= 1))
        return 1;
    return static_cast<std::uint16_t>(std::min(v, 65535.0));
}

} // namespace

bool isManaged(ProjectedState const& state) { return state.decorated; }

bool takesFocusOnClick(ProjectedState const& state)
{
    return state.titled && state.acceptsFocus && !state.utility && !state.ignoresMouseEvents;
}

void writeWindowProperties(
    Connection& conn, xcb_window_t window, ProjectedState const& s, PixelGeometry const& g, double scale, bool mapped)
{
    auto* c = conn.xcb();
    bool const managed = isManaged(s);
    xcb_atom_t const type = conn.atom(s.utility ? "_NET_WM_WINDOW_TYPE_UTILITY"
            : s.sheet                           ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                                : "_NET_WM_WINDOW_TYPE_NORMAL");
    setProperty(conn, window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, 1, &type);

    struct State {
        char const* name;
        bool on;
    };
    State const states[] = {{"_NET_WM_STATE_ABOVE", s.level > 0}, {"_NET_WM_STATE_SKIP_TASKBAR", s.skipTaskbar},
        {"_NET_WM_STATE_SKIP_PAGER", s.skipPager}, {"_NET_WM_STATE_STICKY", s.sticky}};
    // A shown window's states belong to its window manager, which takes changes as messages; otherwise (before the
    // map, or with no window manager over it) the property is ours.
    if (mapped && managed && windowManagerSupports(conn, "_NET_WM_STATE")) {
        for (auto const& st : states)
            sendToRoot(conn, window, "_NET_WM_STATE",
                {st.on ? kStateAdd : kStateRemove, conn.atom(st.name), 0, kSourceApplication, 0});
    } else {
        std::vector<xcb_atom_t> on;
        for (auto const& st : states)
            if (st.on)
                on.push_back(conn.atom(st.name));
        setProperty(conn, window, "_NET_WM_STATE", XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(on.size()), on.data());
    }

    // No decorations without a visible title bar; a window that keeps its size offers no resizing, which says so
    // without fixed size limits.
    std::uint32_t functions = kFunctionMove | kFunctionClose;
    if (s.resizable)
        functions |= kFunctionResize | kFunctionMaximize;
    std::uint32_t const motif[5]
        = {kMotifFunctions | kMotifDecorations, functions, s.decorated ? kDecorationsAll : 0u, 0, 0};
    setProperty(conn, window, "_MOTIF_WM_HINTS", conn.atom("_MOTIF_WM_HINTS"), 32, 5, motif);

    xcb_icccm_wm_hints_t wmHints {};
    xcb_icccm_wm_hints_set_input(&wmHints, s.acceptsFocus && !s.utility);
    xcb_icccm_wm_hints_set_normal(&wmHints);
    xcb_icccm_set_wm_hints(c, window, &wmHints);

    // Position and size as asked; limits only for a window the user may resize (min = max would also forbid ours).
    xcb_size_hints_t hints {};
    xcb_icccm_size_hints_set_position(&hints, 1, g.x, g.y);
    xcb_icccm_size_hints_set_size(&hints, 0, g.width, g.height);
    if (s.resizable) {
        double const minW = s.minSize.width * scale, minH = s.minSize.height * scale;
        if (minW > 0 || minH > 0)
            xcb_icccm_size_hints_set_min_size(&hints, clampSize(minW), clampSize(minH));
        double const maxW = s.maxSize.width * scale, maxH = s.maxSize.height * scale;
        if (maxW <= 65535 && maxH <= 65535)
            xcb_icccm_size_hints_set_max_size(&hints, clampSize(maxW), clampSize(maxH));
    }
    xcb_icccm_set_wm_normal_hints(c, window, &hints);

    // The level, published for the system window list (which reports a layer per window).
    auto const level = static_cast<std::int32_t>(std::clamp<std::int64_t>(s.level, INT32_MIN, INT32_MAX));
    setProperty(conn, window, "_INKVANE_WINDOW_LEVEL", XCB_ATOM_INTEGER, 32, 1, &level);
}

void writeUserTime(Connection& conn, xcb_window_t window, xcb_timestamp_t time)
{
    setProperty(conn, window, "_NET_WM_USER_TIME", XCB_ATOM_CARDINAL, 32, 1, &time);
}

void setOverrideRedirect(Connection& conn, xcb_window_t window, bool overrideRedirect)
{
    std::uint32_t const value = overrideRedirect ? 1 : 0;
    xcb_change_window_attributes(conn.xcb(), window, XCB_CW_OVERRIDE_REDIRECT, &value);
}

bool windowManagerSupports(Connection& conn, char const* hint)
{
    auto const check = windowProperty(conn, conn.root(), "_NET_SUPPORTING_WM_CHECK");
    if (!check || windowProperty(conn, *check, "_NET_SUPPORTING_WM_CHECK") != check)
        return false;
    auto* c = conn.xcb();
    Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 0, conn.root(), conn.atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096), nullptr));
    if (!r || r->format != 32)
        return false;
    auto const* atoms = static_cast<xcb_atom_t const*>(xcb_get_property_value(r.get()));
    int const n = xcb_get_property_value_length(r.get()) / 4;
    return std::find(atoms, atoms + n, conn.atom(hint)) != atoms + n;
}

bool requestMoveWithPointer(Connection& conn, xcb_window_t window, int rootX, int rootY)
{
    if (!windowManagerSupports(conn, "_NET_WM_MOVERESIZE"))
        return false;
    // The window manager takes over the pointer; our implicit grab from the press must end first.
    xcb_ungrab_pointer(conn.xcb(), XCB_CURRENT_TIME);
    sendToRoot(conn, window, "_NET_WM_MOVERESIZE",
        {static_cast<std::uint32_t>(rootX), static_cast<std::uint32_t>(rootY), kMoveResizeMove, 1, kSourceApplication});
    conn.flush();
    return true;
}

void cancelMoveWithPointer(Connection& conn, xcb_window_t window)
{
    sendToRoot(conn, window, "_NET_WM_MOVERESIZE", {0, 0, kMoveResizeCancel, 1, kSourceApplication});
    conn.flush();
}

void giveKeyboard(Connection& conn, xcb_window_t window, bool managed, xcb_timestamp_t time)
{
    if (managed && windowManagerSupports(conn, "_NET_ACTIVE_WINDOW"))
        sendToRoot(conn, window, "_NET_ACTIVE_WINDOW", {kSourceApplication, time, 0, 0, 0});
    else
        xcb_set_input_focus(conn.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT, window, time);
    conn.flush();
}

xcb_window_t keyboardOwner(Connection& conn)
{
    auto* c = conn.xcb();
    Reply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return r ? r->focus : xcb_window_t(XCB_NONE);
}

void returnKeyboard(Connection& conn, xcb_window_t previous)
{
    // A window manager sees the focus arrive and makes the window its active one again.
    bool const window = previous != XCB_NONE && previous != XCB_INPUT_FOCUS_POINTER_ROOT;
    xcb_set_input_focus(conn.xcb(), XCB_INPUT_FOCUS_POINTER_ROOT,
        window && viewable(conn, previous) ? previous : xcb_window_t(XCB_INPUT_FOCUS_POINTER_ROOT), XCB_CURRENT_TIME);
    conn.flush();
}

xcb_window_t topLevelOf(Connection& conn, xcb_window_t window)
{
    auto* c = conn.xcb();
    for (int depth = 0; depth < 8; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree || tree->parent == conn.root() || tree->parent == XCB_NONE)
            break;
        window = tree->parent;
    }
    return window;
}

std::optional<PixelGeometry> geometryOnRoot(Connection& conn, xcb_window_t window)
{
    auto* c = conn.xcb();
    auto const geometryCookie = xcb_get_geometry(c, window);
    auto const placeCookie = xcb_translate_coordinates(c, window, conn.root(), 0, 0);
    Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(c, placeCookie, nullptr));
    if (!g || !at)
        return std::nullopt;
    return PixelGeometry {at->dst_x, at->dst_y, g->width, g->height};
}

void restack(Connection& conn, std::vector<StackedWindow> const& bottomToTop)
{
    auto* c = conn.xcb();
    auto configure = [&](xcb_window_t window, xcb_window_t sibling, std::uint32_t mode) {
        std::uint32_t const values[] = {sibling, mode};
        if (sibling == XCB_NONE)
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_STACK_MODE, &values[1]);
        else
            xcb_configure_window(c, window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    };
    std::optional<bool> restackable; // asked once, only when a managed window needs it
    auto askWindowManager = [&](StackedWindow const& w, xcb_window_t sibling) {
        if (!restackable)
            restackable = windowManagerSupports(conn, "_NET_RESTACK_WINDOW");
        if (*restackable)
            sendToRoot(conn, w.window, "_NET_RESTACK_WINDOW", {kSourcePager, sibling, XCB_STACK_MODE_ABOVE, 0, 0});
        else
            configure(w.window, XCB_NONE, XCB_STACK_MODE_ABOVE);
    };
    // A window manager stacks the windows it manages among its own and knows nothing of ours: override-redirect
    // windows are placed around its frames, never the other way round.
    bool onTop = false;
    std::size_t run = 0; // the override-redirect windows since the last managed one
    for (std::size_t i = 0; i < bottomToTop.size(); ++i) {
        auto const& w = bottomToTop[i];
        StackedWindow const* previous = i > 0 ? &bottomToTop[i - 1] : nullptr;
        bool const framed = w.topLevel != w.window;
        if (w.level > 0 && !onTop) {
            onTop = true;
            if (w.managed)
                askWindowManager(w, XCB_NONE);
            else
                configure(w.window, XCB_NONE, XCB_STACK_MODE_ABOVE);
        } else if (previous && !w.managed) {
            configure(w.window, previous->topLevel, XCB_STACK_MODE_ABOVE);
        } else if (previous && framed && run < i) {
            // The override-redirect windows before it go directly below its frame, in order.
            for (std::size_t k = i; k-- > run;)
                configure(bottomToTop[k].window, bottomToTop[k + 1].topLevel, XCB_STACK_MODE_BELOW);
        } else if (previous) {
            askWindowManager(w, previous->topLevel);
        }
        if (w.managed)
            run = i + 1;
    }
    conn.flush();
}

bool levelsHold(Connection& conn, std::vector<StackedWindow> const& bottomToTop)
{
    if (bottomToTop.empty())
        return true;
    auto* c = conn.xcb();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, conn.root()), nullptr));
    if (!tree)
        return true;
    auto const* children = xcb_query_tree_children(tree.get());
    int const n = xcb_query_tree_children_length(tree.get());
    auto positionOf = [&](StackedWindow const& w) { return std::find(children, children + n, w.topLevel) - children; };

    // Our windows in their order, except between two managed ones (the window manager's to order).
    for (std::size_t i = 1; i < bottomToTop.size(); ++i) {
        auto const& below = bottomToTop[i - 1];
        auto const& above = bottomToTop[i];
        auto const pb = positionOf(below), pa = positionOf(above);
        if (pb < n && pa < n && pb > pa && !(below.managed && above.managed))
            return false;
    }
    // Above the lowest window over level 0, no other shown window.
    auto const first = std::find_if(bottomToTop.begin(), bottomToTop.end(), [](auto const& w) { return w.level > 0; });
    if (first == bottomToTop.end())
        return true;
    auto const from = positionOf(*first);
    if (from >= n)
        return false;
    std::vector<xcb_get_window_attributes_cookie_t> others;
    for (auto i = from + 1; i < n; ++i) {
        bool const ours
            = std::any_of(first, bottomToTop.end(), [&](auto const& w) { return w.topLevel == children[i]; });
        if (!ours)
            others.push_back(xcb_get_window_attributes(c, children[i]));
    }
    bool hold = true;
    for (auto cookie : others) {
        Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(c, cookie, nullptr));
        hold = hold && !(a && a->map_state == XCB_MAP_STATE_VIEWABLE);
    }
    return hold;
}

} // namespace inkvane::x11
