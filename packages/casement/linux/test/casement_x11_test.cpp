#include "casement.h"
#include "test_recorders.hpp"
#include "test_windows.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/x11/connection.hpp"
#include "platform/x11/session.hpp"
#include "testing/desktop_test.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/x_peer.hpp"
#include "testing/xvfb_server.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace casement::testing;
using appkit::Rect;
using inkvane::testing::Desktop;
using inkvane::testing::XPeer;
using inkvane::testing::XvfbServer;

namespace {

// Two displays side by side: 1280x1024 primary at the left, 1280x1024 at the right; a bare server, and a window manager
// with a compositor.
class CasementX11 : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override
    {
        s_server = &inkvane::testing::processServer(2560, 1024, GetParam());
        ASSERT_TRUE(s_server->running() && s_server->desktop() == GetParam()) << s_server->error();
        if (!s_peer) {
            ASSERT_TRUE(s_server->setMonitors(
                {PixelRect::fromXYWH(0, 0, 1280, 1024), PixelRect::fromXYWH(1280, 0, 1280, 1024)}))
                << s_server->error();
            ASSERT_TRUE(inkvane::x11::hasDisplay());
            s_peer = xcb_connect(s_server->display().c_str(), nullptr);
            ASSERT_FALSE(xcb_connection_has_error(s_peer));
            initOnce();
        }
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

    // A shown engine window, answered through the show callback, as the program styles its overlays (borderless, so
    // that its frame on the root is exactly the one asked for on either desktop).
    std::pair<std::shared_ptr<appkit::Window>, std::int64_t> shownWindow(Rect frame)
    {
        casement_set_callback(recordShow);
        auto w = makeEngineWindow(frame);
        w->setStyleMask(appkit::style::borderless);
        w->orderFront(nullptr);
        EXPECT_EQ(g_shows.size(), 1u);
        std::int64_t n = g_shows.empty() ? -1 : g_shows.back();
        g_shows.clear();
        casement_proceed(static_cast<int32_t>(n), 1);
        EXPECT_TRUE(pumpUntil([&] { return viewable(static_cast<xcb_window_t>(w->windowNumber())); }));
        return {w, n};
    }

    // The peer's view of the server is only current once the server has handled what the platform sent: X orders
    // requests per client, not across clients.
    static void syncPlatform() { inkvane::x11::Connection::shared()->sync(); }

    static bool viewable(xcb_window_t window)
    {
        syncPlatform();
        return inkvane::testing::viewable(s_peer, window);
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

    static XvfbServer* s_server;
    static xcb_connection_t* s_peer;
};

XvfbServer* CasementX11::s_server = nullptr;
xcb_connection_t* CasementX11::s_peer = nullptr;

INSTANTIATE_TEST_SUITE_P(
    Desktops, CasementX11, ::testing::Values(Desktop::bare, Desktop::managed), inkvane::testing::desktopParamName);

// Mouse tracking driven from threads of the host's own while the main thread reads the pointer (run under
// ThreadSanitizer too).
class CasementThreadsX11 : public CasementX11 {};

INSTANTIATE_TEST_SUITE_P(Desktops, CasementThreadsX11, ::testing::Values(Desktop::bare, Desktop::managed),
    inkvane::testing::desktopParamName);

} // namespace

TEST_P(CasementX11, HeldWindowAppearsOnlyAfterProceedAtItsFrameWithItsOpacity)
{
    XPeer other; // the program the user types in
    xcb_window_t const typing = other.openWindow(PixelRect::fromXYWH(1500, 100, 200, 200), "typing");
    ASSERT_TRUE(other.focus(typing));

    casement_set_callback(recordShow);
    auto w = makeEngineWindow({100, 200, 300, 150});
    w->setStyleMask(appkit::style::borderless);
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
    EXPECT_EQ(other.geometry(id), PixelRect::fromXYWH(100, 674, 300, 150));
    EXPECT_TRUE(pumpUntil([&] { return opacity(id) == 0x80000000u; })); // round(0.5 x 0xFFFFFFFF)
    // Made key by the program, not by the user: the keyboard stays with the program the user types in.
    EXPECT_EQ(other.inputFocus(), typing);

    // The model keeps an unrepresentable frame while X gets a clamped one.
    auto n = g_shows[0];
    casement_move_offscreen(n);
    drainMainQueue();
    double x = 0;
    casement_get_frame(n, &x, nullptr, nullptr, nullptr);
    EXPECT_EQ(x, -99999);
    syncPlatform();
    EXPECT_EQ(other.geometry(id), PixelRect::fromXYWH(-32768, 32767, 300, 150));
    other.destroy(typing);
}

TEST_P(CasementX11, IgnoringMouseEventsLetsAClickFallThrough)
{
    XPeer other;
    xcb_window_t const below
        = other.openWindow(PixelRect::fromXYWH(0, 0, 600, 600), "below"); // another program's window under ours
    auto [w, n] = shownWindow({0, 524, 500, 500}); // the top-left 500x500 pixels
    casement_set_mouse_callback(recordMouse, nullptr);
    casement_set_mouse_throttle(0);
    ASSERT_EQ(casement_start_mouse_tracking(n), 0);
    auto clickAndWait = [&](bool expectBelow) {
        EXPECT_EQ(s_server->run("xdotool mousemove 100 100 click 1"), 0);
        bool gotBelow = false;
        bool ok = pumpUntil([&] {
            while (auto* e = xcb_poll_for_event(other.xcb())) {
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
    other.destroy(below);
}

TEST_P(CasementX11, PointerMovesOverOtherProgramsReachTheMouseCallback)
{
    auto [w, n] = shownWindow({0, 0, 100, 100});
    casement_set_mouse_callback(recordMouse, nullptr);
    casement_set_mouse_throttle(0);
    ASSERT_EQ(casement_start_mouse_tracking(n), 0);
    // An XTest motion, as a real device makes (a pointer warp produces no raw event).
    auto root = xcb_setup_roots_iterator(xcb_get_setup(s_peer)).data->root;
    xcb_test_fake_input(s_peer, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, 1500, 300, 0);
    xcb_flush(s_peer);
    ASSERT_TRUE(pumpUntil(
        [] { return std::any_of(g_mouse.begin(), g_mouse.end(), [](auto const& m) { return m.x == 1500; }); }));
    auto move = std::find_if(g_mouse.begin(), g_mouse.end(), [](auto const& m) { return m.x == 1500; });
    EXPECT_EQ(move->type, 0);
    EXPECT_EQ(move->window, n);
    EXPECT_EQ(move->y, 1024 - 300);
    double x = 0, y = 0;
    casement_get_mouse_location(&x, &y);
    EXPECT_EQ(x, 1500);
    EXPECT_EQ(y, 724);
}

TEST_P(CasementX11, LevelsOrderTheXWindows)
{
    auto [top, nTop] = shownWindow({0, 0, 100, 100});
    auto [mid, nMid] = shownWindow({50, 50, 100, 100});
    auto [low, nLow] = shownWindow({80, 80, 100, 100});
    casement_set_window_level(nTop, 3);
    casement_set_always_on_top(nMid, 1, 1);
    drainMainQueue();
    casement_order_front(nLow);
    drainMainQueue();
    syncPlatform();
    XPeer other;
    auto id = [](auto const& w) { return static_cast<xcb_window_t>(w->windowNumber()); };
    EXPECT_TRUE(other.isBelow(id(low), id(mid)));
    EXPECT_TRUE(other.isBelow(id(mid), id(top)));
}

TEST_P(CasementX11, DisplaysAndAPlainCProgramSeeTheMonitors)
{
    EXPECT_EQ(casement_get_display_count(), 2);
    double x = -1, y = -1, width = 0;
    int32_t primary = 5;
    ASSERT_EQ(
        casement_get_display_info(1, &x, &y, &width, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &primary),
        0);
    EXPECT_EQ((std::vector<double> {x, y, width}), (std::vector<double> {1280, 0, 1280}));
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(s_server->run(std::string(PLAIN_C_LOADER) + " '" + CASEMENT_LIBRARY + "' 2 >/dev/null"), 0);
}

namespace {

std::vector<std::pair<int32_t, std::int64_t>> g_events;
void recordEvent(int32_t type, int64_t window, char const*, double, double, double, double, void*)
{
    g_events.emplace_back(type, window);
}

} // namespace

// Destroyed by another program, a window closes as one the user closed: its destroyed event is reported, and its
// number names no window any more.
TEST_P(CasementX11, AWindowAnotherProgramDestroysIsClosed)
{
    auto [w, n] = shownWindow({0, 0, 100, 100});
    g_events.clear();
    casement_set_event_callback(recordEvent, nullptr);
    XPeer other;
    other.destroy(static_cast<xcb_window_t>(w->windowNumber()));
    ASSERT_TRUE(pumpUntil([&] { return w->isClosed(); }));
    casement_set_event_callback(nullptr, nullptr);
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), std::pair<int32_t, std::int64_t> {1, n}), g_events.end());
    EXPECT_FALSE(w->backend()->alive());
    EXPECT_EQ(casement_set_frame(n, 10, 10, 50, 50), -1);
    EXPECT_EQ(casement_set_title(n, "gone"), -1);
    EXPECT_EQ(casement_make_active(n), -1);
}

namespace {

std::vector<std::string> g_picks;
void recordPick(char const* path, void*) { g_picks.push_back(path ? path : "<none>"); }

} // namespace

TEST_P(CasementX11, RealClicksInTheOpenPanelChooseAnImage)
{
    g_picks.clear();
    inkvane::testing::TemporaryHome homeFolder; // the panel lists the home folder
    std::string const home = homeFolder.path().string();
    for (char const* name : {"first.png", "notes.txt", "second.jpg"})
        std::fclose(std::fopen((home + "/" + name).c_str(), "w"));

    auto [bar, n] = shownWindow({400, 500, 600, 300});
    casement_set_title(n, "Inkvane Toolbar");
    ASSERT_EQ(casement_pick_image(recordPick, nullptr), 0);
    // The panel shows over the window it is a sheet of.
    std::shared_ptr<appkit::Window> panel;
    XPeer other;
    ASSERT_TRUE(pumpUntil([&] {
        for (auto const& w : appkit::Application::shared().windows()) {
            if (w->className() == "NSOpenPanel" && w->isVisible() && viewable(w->windowNumber()))
                panel = w;
        }
        return panel && other.isBelow(bar->windowNumber(), panel->windowNumber());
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
    EXPECT_EQ(g_picks, (std::vector<std::string> {home + "/second.jpg"}));
    EXPECT_TRUE(pumpUntil([&] { return !viewable(panel->windowNumber()); }));
}

// Tracking started and stopped on several threads while pointer events flow: nothing is torn, and the last call holds.
TEST_P(CasementThreadsX11, TrackingStartedAndStoppedOnOtherThreadsWhileThePointerMoves)
{
    auto [w, n] = shownWindow({0, 0, 100, 100});
    casement_set_mouse_callback(recordMouse, nullptr);
    casement_set_mouse_throttle(0);
    auto root = xcb_setup_roots_iterator(xcb_get_setup(s_peer)).data->root;
    auto move = [&](std::int16_t x) {
        xcb_test_fake_input(s_peer, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, x, 300, 0);
        xcb_flush(s_peer);
    };
    std::atomic<int> running {3};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, n = n] {
            for (int i = 0; i < 30; ++i) {
                casement_start_mouse_tracking(n);
                casement_stop_mouse_tracking();
            }
            --running;
        });
    }
    std::int16_t x = 200;
    EXPECT_TRUE(inkvane::dispatch::runUntil(
        [&] {
            move(x = static_cast<std::int16_t>(x == 200 ? 210 : 200));
            return running == 0;
        },
        std::chrono::seconds(60)));
    for (auto& t : threads)
        t.join();

    // Stopped: a move is not reported; started again on another thread: the next one is.
    move(1600);
    free(xcb_get_input_focus_reply(s_peer, xcb_get_input_focus(s_peer), nullptr)); // made before the start
    syncPlatform(); // and read by this process, then handled while tracking is off
    inkvane::dispatch::runOnce(std::chrono::milliseconds(0));
    std::thread([n = n] { EXPECT_EQ(casement_start_mouse_tracking(n), 0); }).join();
    move(1500);
    ASSERT_TRUE(pumpUntil(
        [] { return std::any_of(g_mouse.begin(), g_mouse.end(), [](auto const& m) { return m.x == 1500; }); }));
    EXPECT_TRUE(std::none_of(g_mouse.begin(), g_mouse.end(), [](auto const& m) { return m.x == 1600; }));
}
