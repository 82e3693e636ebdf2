#include "casement.h"
#include "test_windows.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/session.hpp"
#include "testing/xvfb_server.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace casement::testing;
using appkit::Rect;
using inkvane::testing::XvfbServer;

namespace {

std::vector<std::int64_t> g_shows;
void recordShow(std::int64_t number, void*)
{
    g_shows.push_back(number);
}

struct MouseCall {
    std::int64_t window;
    int type;
    double x, y;
};
std::vector<MouseCall> g_mouse;
void recordMouse(int64_t window, int32_t type, double x, double y, double, void*)
{
    g_mouse.push_back({window, type, x, y});
}

// Two displays side by side: 1280x1024 primary at the left, 1280x1024 at the right.
class CasementX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new XvfbServer;
        ASSERT_TRUE(s_server->start(2560, 1024)) << s_server->error();
        ASSERT_TRUE(s_server->setMonitors({{0, 0, 1280, 1024}, {1280, 0, 1280, 1024}})) << s_server->error();
        ASSERT_TRUE(inkvane::x11::hasDisplay());
        s_peer = xcb_connect(s_server->display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(s_peer));
        initOnce();
    }
    static void TearDownTestSuite()
    {
        xcb_disconnect(s_peer);
        delete s_server;
    }
    void SetUp() override
    {
        g_shows.clear();
        g_mouse.clear();
    }
    void TearDown() override
    {
        casement_set_callback(nullptr);
        casement_set_mouse_callback(nullptr, nullptr);
        casement_stop_mouse_tracking();
        closeAllWindows();
    }

    // A shown engine window, answered through the show callback.
    std::pair<std::shared_ptr<appkit::Window>, std::int64_t> shownWindow(Rect frame)
    {
        casement_set_callback(recordShow);
        auto w = makeEngineWindow(frame);
        w->orderFront(nullptr);
        EXPECT_EQ(g_shows.size(), 1u);
        std::int64_t n = g_shows.empty() ? -1 : g_shows.back();
        g_shows.clear();
        casement_proceed(static_cast<int32_t>(n), 1);
        return {w, n};
    }

    // The peer's view of the server is only current once the server has handled what the platform sent: X orders
    // requests per client, not across clients.
    static void syncPlatform() { inkvane::x11::Connection::shared()->sync(); }

    static bool viewable(xcb_window_t window)
    {
        syncPlatform();
        auto* a = xcb_get_window_attributes_reply(s_peer, xcb_get_window_attributes(s_peer, window), nullptr);
        bool result = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        return result;
    }

    static std::optional<std::uint32_t> opacity(xcb_window_t window)
    {
        syncPlatform();
        auto* atom = xcb_intern_atom_reply(s_peer, xcb_intern_atom(s_peer, 0, 22, "_NET_WM_WINDOW_OPACITY"), nullptr);
        auto* r = xcb_get_property_reply(
            s_peer, xcb_get_property(s_peer, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        free(atom);
        std::optional<std::uint32_t> result;
        if (r && r->format == 32 && xcb_get_property_value_length(r) == 4)
            result = *static_cast<std::uint32_t*>(xcb_get_property_value(r));
        free(r);
        return result;
    }

    static std::vector<xcb_window_t> stacking()
    {
        syncPlatform();
        auto* tree = xcb_query_tree_reply(s_peer, xcb_query_tree(s_peer, xcb_setup_roots_iterator(xcb_get_setup(s_peer)).data->root), nullptr);
        std::vector<xcb_window_t> result(xcb_query_tree_children(tree), xcb_query_tree_children(tree) + xcb_query_tree_children_length(tree));
        free(tree);
        return result;
    }

    static XvfbServer* s_server;
    static xcb_connection_t* s_peer;
};

XvfbServer* CasementX11::s_server = nullptr;
xcb_connection_t* CasementX11::s_peer = nullptr;

} // namespace

TEST_F(CasementX11, HeldWindowAppearsOnlyAfterProceedAtItsFrameWithItsOpacity)
{
    casement_set_callback(recordShow);
    auto w = makeEngineWindow({100, 200, 300, 150});
    auto id = static_cast<xcb_window_t>(w->windowNumber());
    w->setAlphaValue(0.5);
    w->makeKeyAndOrderFront(nullptr);
    ASSERT_EQ(g_shows.size(), 1u);
    drainMainQueue();
    EXPECT_FALSE(viewable(id));
    EXPECT_EQ(opacity(id), 0u);

    casement_proceed(static_cast<int32_t>(g_shows[0]), 1);
    ASSERT_TRUE(pumpUntil([&] { return viewable(id); }));
    // BL (100, 200) with height 150 on a 1024-pixel-high primary display: top at 1024 - 350 = 674.
    auto* g = xcb_get_geometry_reply(s_peer, xcb_get_geometry(s_peer, id), nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->depth, 32);
    EXPECT_EQ((std::vector<int>{g->x, g->y, g->width, g->height}), (std::vector<int>{100, 674, 300, 150}));
    free(g);
    EXPECT_TRUE(pumpUntil([&] { return opacity(id) == 0x80000000u; })); // round(0.5 x 0xFFFFFFFF)
    // Made key: the X input focus is on the window.
    auto* focus = xcb_get_input_focus_reply(s_peer, xcb_get_input_focus(s_peer), nullptr);
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->focus, id);
    free(focus);

    // The model keeps an unrepresentable frame while X gets a clamped one.
    auto n = g_shows[0];
    casement_move_offscreen(n);
    drainMainQueue();
    double x = 0;
    casement_get_frame(n, &x, nullptr, nullptr, nullptr);
    EXPECT_EQ(x, -99999);
    syncPlatform();
    g = xcb_get_geometry_reply(s_peer, xcb_get_geometry(s_peer, id), nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ((std::vector<int>{g->x, g->y, g->width, g->height}), (std::vector<int>{-32768, 32767, 300, 150}));
    free(g);
}

TEST_F(CasementX11, IgnoringMouseEventsLetsAClickFallThrough)
{
    // Another program's window under ours.
    xcb_window_t below = xcb_generate_id(s_peer);
    auto* screen = xcb_setup_roots_iterator(xcb_get_setup(s_peer)).data;
    std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
    xcb_create_window(s_peer, XCB_COPY_FROM_PARENT, below, screen->root, 0, 0, 600, 600, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(s_peer, below);
    xcb_flush(s_peer);

    auto [w, n] = shownWindow({0, 524, 500, 500}); // the top-left 500x500 pixels
    casement_set_mouse_callback(recordMouse, nullptr);
    casement_set_mouse_throttle(0);
    ASSERT_EQ(casement_start_mouse_tracking(n), 0);
    auto clickAndWait = [&](bool expectBelow) {
        EXPECT_EQ(s_server->run("xdotool mousemove 100 100 click 1"), 0);
        bool gotBelow = false;
        bool ok = pumpUntil([&] {
            while (auto* e = xcb_poll_for_event(s_peer)) {
                gotBelow = gotBelow || (e->response_type & 0x7f) == XCB_BUTTON_PRESS;
                free(e);
            }
            bool ours = std::any_of(g_mouse.begin(), g_mouse.end(), [&](auto const& m) { return m.type == 3; });
            return expectBelow ? gotBelow : ours;
        });
        EXPECT_TRUE(ok);
        return gotBelow;
    };
    // Taken: the click is ours, reported under the window's own number.
    EXPECT_FALSE(clickAndWait(false));
    auto up = std::find_if(g_mouse.begin(), g_mouse.end(), [](auto const& m) { return m.type == 3; });
    ASSERT_NE(up, g_mouse.end());
    EXPECT_EQ(up->window, n);
    EXPECT_EQ(up->x, 100);
    EXPECT_EQ(up->y, 924);

    casement_set_ignores_mouse_events(n, 1);
    drainMainQueue();
    g_mouse.clear();
    EXPECT_TRUE(clickAndWait(true));
    xcb_destroy_window(s_peer, below);
    xcb_flush(s_peer);
}

TEST_F(CasementX11, PointerMovesOverOtherProgramsReachTheMouseCallback)
{
    auto [w, n] = shownWindow({0, 0, 100, 100});
    casement_set_mouse_callback(recordMouse, nullptr);
    casement_set_mouse_throttle(0);
    ASSERT_EQ(casement_start_mouse_tracking(n), 0);
    // An XTest motion, as a real device makes (a pointer warp produces no raw event).
    auto root = xcb_setup_roots_iterator(xcb_get_setup(s_peer)).data->root;
    xcb_test_fake_input(s_peer, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, 1500, 300, 0);
    xcb_flush(s_peer);
    ASSERT_TRUE(pumpUntil([] {
        return std::any_of(g_mouse.begin(), g_mouse.end(), [](auto const& m) { return m.x == 1500; });
    }));
    auto move = std::find_if(g_mouse.begin(), g_mouse.end(), [](auto const& m) { return m.x == 1500; });
    EXPECT_EQ(move->type, 0);
    EXPECT_EQ(move->window, n);
    EXPECT_EQ(move->y, 1024 - 300);
    double x = 0, y = 0;
    casement_get_mouse_location(&x, &y);
    EXPECT_EQ(x, 1500);
    EXPECT_EQ(y, 724);
}

TEST_F(CasementX11, LevelsOrderTheXWindows)
{
    auto [top, nTop] = shownWindow({0, 0, 100, 100});
    auto [mid, nMid] = shownWindow({50, 50, 100, 100});
    auto [low, nLow] = shownWindow({80, 80, 100, 100});
    casement_set_window_level(nTop, 3);
    casement_set_always_on_top(nMid, 1, 1);
    drainMainQueue();
    casement_order_front(nLow);
    drainMainQueue();
    auto order = stacking();
    auto pos = [&](auto const& w) {
        return std::find(order.begin(), order.end(), static_cast<xcb_window_t>(w->windowNumber())) - order.begin();
    };
    EXPECT_LT(pos(low), pos(mid));
    EXPECT_LT(pos(mid), pos(top));
}

TEST_F(CasementX11, DisplaysAndAPlainCProgramSeeTheMonitors)
{
    EXPECT_EQ(casement_get_display_count(), 2);
    double x = -1, y = -1, width = 0;
    int32_t primary = 5;
    ASSERT_EQ(casement_get_display_info(1, &x, &y, &width, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &primary), 0);
    EXPECT_EQ((std::vector<double>{x, y, width}), (std::vector<double>{1280, 0, 1280}));
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(s_server->run(std::string(PLAIN_C_LOADER) + " '" + CASEMENT_LIBRARY + "' 2 >/dev/null"), 0);
}

TEST_F(CasementX11, AWindowWhoseXWindowIsGoneStaysSafe)
{
    auto [w, n] = shownWindow({0, 0, 100, 100});
    xcb_destroy_window(s_peer, static_cast<xcb_window_t>(w->windowNumber()));
    xcb_flush(s_peer);
    ASSERT_TRUE(pumpUntil([&] { return !w->backend()->alive(); }));
    EXPECT_EQ(casement_set_frame(n, 10, 10, 50, 50), 0);
    EXPECT_EQ(casement_set_title(n, "gone"), 0);
    EXPECT_EQ(casement_set_ignores_mouse_events(n, 1), 0);
    EXPECT_EQ(casement_make_active(n), 0);
    drainMainQueue();
    EXPECT_EQ(w->frame(), (Rect{10, 10, 50, 50}));
    EXPECT_EQ(w->title(), "gone");
}

namespace {

std::vector<std::string> g_picks;
void recordPick(const char* path, void*)
{
    g_picks.push_back(path ? path : "<none>");
}

} // namespace

TEST_F(CasementX11, RealClicksInTheOpenPanelChooseAnImage)
{
    char pattern[] = "/tmp/inkvane-home-XXXXXX";
    std::string home = mkdtemp(pattern);
    for (char const* name : {"first.png", "notes.txt", "second.jpg"})
        std::fclose(std::fopen((home + "/" + name).c_str(), "w"));
    std::string const previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1); // the panel lists the home folder

    auto [bar, n] = shownWindow({400, 500, 600, 300});
    casement_set_title(n, "Inkvane Toolbar");
    ASSERT_EQ(casement_pick_image(recordPick, nullptr), 0);
    std::shared_ptr<appkit::Window> panel;
    ASSERT_TRUE(pumpUntil([&] {
        for (auto const& w : appkit::Application::shared().windows()) {
            if (w->className() == "NSOpenPanel" && w->isVisible() && viewable(w->windowNumber()))
                panel = w;
        }
        return panel != nullptr;
    }));
    EXPECT_EQ(panel->sheetParent(), bar);

    // The second row ("second.jpg", after "first.png"), clicked twice: 54 points to the list, 22 per row.
    Rect f = panel->frame();
    auto x = static_cast<std::int16_t>(f.x + 60);
    auto y = static_cast<std::int16_t>(1024 - f.maxY() + 54 + 22 + 11);
    auto root = xcb_setup_roots_iterator(xcb_get_setup(s_peer)).data->root;
    xcb_test_fake_input(s_peer, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, y, 0);
    for (int click = 0; click < 2; ++click) {
        xcb_test_fake_input(s_peer, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(s_peer, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, root, 0, 0, 0);
    }
    xcb_flush(s_peer);
    ASSERT_TRUE(pumpUntil([] { return !g_picks.empty(); }));
    EXPECT_EQ(g_picks, (std::vector<std::string>{home + "/second.jpg"}));
    EXPECT_TRUE(pumpUntil([&] { return !viewable(panel->windowNumber()); }));

    setenv("HOME", previousHome.c_str(), 1);
    std::filesystem::remove_all(home);
}
