#include "casement.h"
#include "test_recorders.hpp"
#include "test_windows.hpp"

#include "platform/x11/connection.hpp"
#include "platform/x11/session.hpp"
#include "testing/desktop_test.hpp"
#include "testing/x_peer.hpp"
#include "testing/xtest_client.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace casement::testing;
using appkit::Rect;
using inkvane::testing::Desktop;

namespace {

// Window control through the exports, on a bare server and on a managed desktop; one 1280x1024 display.
class WindowControlX11 : public inkvane::testing::DesktopTest {
protected:
    void SetUp() override
    {
        startServer(1280, 1024);
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(inkvane::x11::hasDisplay());
        initOnce();
        g_shows.clear();
    }
    void TearDown() override
    {
        casement_set_callback(nullptr);
        casement_set_mouse_callback(nullptr, nullptr);
        casement_stop_mouse_tracking();
        closeAllWindows();
        DesktopTest::TearDown();
    }

    // A shown engine window, answered through the show callback, once the X window is viewable.
    std::pair<std::shared_ptr<appkit::Window>, std::int64_t> shownWindow(Rect frame)
    {
        casement_set_callback(recordShow);
        auto w = makeEngineWindow(frame);
        w->orderFront(nullptr);
        std::int64_t n = g_shows.empty() ? -1 : g_shows.back();
        g_shows.clear();
        casement_proceed(static_cast<int32_t>(n), 1);
        EXPECT_TRUE(pumpUntil([&] { return viewable(static_cast<xcb_window_t>(w->windowNumber())); }));
        return {w, n};
    }

    // The server has handled what the platform sent before the peer reads it (X orders requests per client).
    static void syncPlatform() { inkvane::x11::Connection::shared()->sync(); }

    bool viewable(xcb_window_t window)
    {
        syncPlatform();
        return inkvane::testing::viewable(peer(), window);
    }

    xcb_atom_t atom(char const* name)
    {
        auto* r = xcb_intern_atom_reply(
            peer(), xcb_intern_atom(peer(), 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t result = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return result;
    }

    bool hasState(xcb_window_t window, char const* state)
    {
        syncPlatform();
        auto* r = xcb_get_property_reply(
            peer(), xcb_get_property(peer(), 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
        bool found = false;
        if (r && r->format == 32) {
            auto const* atoms = static_cast<xcb_atom_t const*>(xcb_get_property_value(r));
            int const count = xcb_get_property_value_length(r) / 4;
            found = std::find(atoms, atoms + count, atom(state)) != atoms + count;
        }
        free(r);
        return found;
    }

    // Pointer input as a device makes it (XTest), from the peer; sync waits until the server has made it.
    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0, bool sync = true)
    {
        xcb_test_fake_input(peer(), type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? peerRoot() : XCB_NONE,
            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        if (sync)
            syncPeer();
    }

    // Mouse tracking for window n into g_mouse, every event reported; the start's result.
    static std::int32_t startRecordingEveryMouseEvent(std::int64_t n)
    {
        casement_set_mouse_callback(recordMouse, nullptr);
        casement_set_mouse_throttle(0);
        return casement_start_mouse_tracking(n);
    }

    // The top-left corner of the window on the root, as the server has it.
    std::pair<int, int> serverPosition(appkit::Window const& window)
    {
        syncPlatform();
        auto const root = peerRoot();
        auto* at = xcb_translate_coordinates_reply(peer(),
            xcb_translate_coordinates(peer(), static_cast<xcb_window_t>(window.windowNumber()), root, 0, 0), nullptr);
        std::pair<int, int> result = at ? std::pair<int, int> {at->dst_x, at->dst_y} : std::pair<int, int> {-1, -1};
        free(at);
        return result;
    }

    // Everything sent so far has been handled: by this program, and by a window manager, which handles its events
    // and requests in order and has done so once it shows a window mapped now.
    void settle()
    {
        syncPlatform();
        drainMainQueue();
        if (GetParam() == Desktop::managed) {
            auto const root = peerRoot();
            xcb_window_t const probe = xcb_generate_id(peer());
            xcb_create_window(peer(), XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(peer(), probe);
            EXPECT_TRUE(pumpUntil([&] { return viewable(probe); }));
            xcb_destroy_window(peer(), probe);
            xcb_flush(peer());
        }
        syncPlatform();
        drainMainQueue();
    }
};

} // namespace

// Each call writes the whole collection behaviour; the window manager's taskbar state follows the last one, both ways.
TEST_P(WindowControlX11, TheTaskbarStateFollowsTheLastHidingCall)
{
    auto [w, n] = shownWindow({100, 100, 200, 150});
    auto const id = static_cast<xcb_window_t>(w->windowNumber());
    struct Step {
        char const* call;
        int32_t (*apply)(int64_t, int32_t);
        int32_t flag;
        bool skipped;
    };
    auto alwaysOnTop = [](int64_t n, int32_t on) { return casement_set_always_on_top(n, on, 1); };
    Step const steps[] = {
        {"hide from taskbar", casement_set_hide_from_taskbar, 1, true},
        {"show in taskbar", casement_set_hide_from_taskbar, 0, false},
        {"hide from switcher", casement_set_hide_from_switcher, 1, true},
        {"show in switcher", casement_set_hide_from_switcher, 0, false},
        {"always on top", alwaysOnTop, 1, true},
        {"not on top", alwaysOnTop, 0, false},
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.call);
        ASSERT_EQ(step.apply(n, step.flag), 0);
        drainMainQueue();
        // A window manager changes the property when it has read the request.
        EXPECT_TRUE(pumpUntil([&] {
            return hasState(id, "_NET_WM_STATE_SKIP_TASKBAR") == step.skipped
                && hasState(id, "_NET_WM_STATE_SKIP_PAGER") == step.skipped;
        }));
    }
}

// A drag asked for once a quick click is over (the toolbar asks when the press arrives, and the release may be in
// by the time the request runs) does not start: the window stays where it is while the pointer moves on.
TEST_P(WindowControlX11, ADragAskedForAfterTheButtonIsUpDoesNotFollowThePointer)
{
    auto [w, n] = shownWindow({300, 500, 200, 100});
    settle();
    auto const start = serverPosition(*w);
    auto const origin = w->frame().origin();
    fake(XCB_MOTION_NOTIFY, 0, start.first + 50, start.second + 50);
    fake(XCB_BUTTON_PRESS, 1);
    fake(XCB_BUTTON_RELEASE, 1);
    settle();
    ASSERT_EQ(casement_start_drag(n), 0);
    settle();
    for (int step = 1; step <= 3; ++step)
        fake(XCB_MOTION_NOTIFY, 0, start.first + 50 + 60 * step, start.second + 50 + 40 * step);
    settle();
    EXPECT_EQ(serverPosition(*w), start);
    EXPECT_EQ(w->frame().origin(), origin);
}

// While the button is held the window follows the pointer, keeping the place in it where the button went down also
// when the pointer moved before the drag started (it starts once the press has reached the program); the release
// ends the drag, and Escape ends it with the window back where it started.
TEST_P(WindowControlX11, ADragFollowsTheHeldButtonUntilReleaseOrEscape)
{
    auto [w, n] = shownWindow({300, 500, 200, 100});
    settle();
    inkvane::testing::PeerClient keyboard;
    struct Case {
        char const* name;
        bool moveBeforeTheDrag;
        bool cancel;
    };
    Case const cases[] = {
        {"release", false, false},
        {"escape", false, true},
        {"a move before the drag starts", true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const from = serverPosition(*w);
        fake(XCB_MOTION_NOTIFY, 0, from.first + 50, from.second + 50);
        fake(XCB_BUTTON_PRESS, 1);
        settle();
        if (c.moveBeforeTheDrag) {
            fake(XCB_MOTION_NOTIFY, 0, from.first + 60, from.second + 55);
            settle();
        }
        ASSERT_EQ(casement_start_drag(n), 0);
        settle();
        for (int step = 2; step <= 4; ++step)
            fake(XCB_MOTION_NOTIFY, 0, from.first + 50 + 10 * step, from.second + 50 + 5 * step);
        std::pair const followed {from.first + 40, from.second + 20};
        EXPECT_TRUE(pumpUntil([&] { return serverPosition(*w) == followed; }));
        if (c.cancel) {
            keyboard.tap({}, 0xff1b); // Escape
            EXPECT_TRUE(pumpUntil([&] { return serverPosition(*w) == from; }));
        }
        fake(XCB_BUTTON_RELEASE, 1);
        settle();
        auto const end = serverPosition(*w);
        fake(XCB_MOTION_NOTIFY, 0, end.first + 150, end.second + 150);
        settle();
        EXPECT_EQ(serverPosition(*w), end);
        EXPECT_EQ(end, c.cancel ? from : followed);
    }
}

// Mouse tracking reports each physical event once, at the place where it happened, also when the events queue up
// before they are handled: over other programs, over our window, and in a press on our window that drags out of it.
TEST_P(WindowControlX11, EveryPointerEventIsReportedOnceAtItsOwnPlace)
{
    auto [w, n] = shownWindow({100, 574, 300, 200});
    settle();
    auto const [left, top] = serverPosition(*w);
    ASSERT_EQ(startRecordingEveryMouseEvent(n), 0);
    g_mouse.clear();
    struct Step {
        std::uint8_t type, button;
        int x, y; // root pixels
        int code;
    };
    // The press comes alone: a window manager may hold the pointer while it acts on a click in a window, and the
    // server then merges the moves that come meanwhile.
    std::vector<std::vector<Step>> const bursts = {
        {
            {XCB_MOTION_NOTIFY, 0, 700, 40, 0}, // another program's (the desktop)
            {XCB_MOTION_NOTIFY, 0, left + 20, top + 30, 0}, // over our window
            {XCB_MOTION_NOTIFY, 0, left + 40, top + 50, 0},
        },
        {{XCB_BUTTON_PRESS, 1, left + 40, top + 50, 1}},
        {
            {XCB_MOTION_NOTIFY, 0, left + 400, top + 300, 2}, // dragged out of it: the window keeps the pointer
            {XCB_MOTION_NOTIFY, 0, left + 420, top + 310, 2},
            {XCB_BUTTON_RELEASE, 1, left + 420, top + 310, 3},
            {XCB_MOTION_NOTIFY, 0, 900, 700, 0},
            {XCB_MOTION_NOTIFY, 0, 910, 705, 0},
        },
    };
    std::vector<MouseReport> expected;
    for (auto const& burst : bursts) {
        for (auto const& step : burst) {
            fake(step.type, step.button, step.x, step.y, false);
            expected.push_back({n, step.code, double(step.x), double(1024 - step.y)});
        }
        // The server has made every event of the burst before this program reads one.
        syncPeer();
        EXPECT_TRUE(pumpUntil([&] { return g_mouse.size() >= expected.size(); }));
        settle();
    }
    EXPECT_EQ(g_mouse, expected);
}

// A stroke of moves over our window goes to it, and each move is reported once, at its place; where another
// program's window lies over ours the moves go to that program and are reported just the same, also the last one,
// which nothing follows.
TEST_P(WindowControlX11, MovesOnOurWindowAndUnderAnotherProgramsWindowOverItAreEachReportedOnce)
{
    auto [w, n] = shownWindow({100, 124, 800, 600});
    settle();
    auto const [left, top] = serverPosition(*w);
    ASSERT_EQ(startRecordingEveryMouseEvent(n), 0);
    // Another program's window over the right half of ours.
    xcb_window_t const cover = xcb_generate_id(peer());
    std::uint32_t const overrideRedirect = 1;
    xcb_create_window(peer(), XCB_COPY_FROM_PARENT, cover, peerRoot(), static_cast<std::int16_t>(left + 400),
        static_cast<std::int16_t>(top), 400, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_OVERRIDE_REDIRECT, &overrideRedirect);
    xcb_map_window(peer(), cover);
    EXPECT_TRUE(pumpUntil([&] { return viewable(cover); }));
    settle();
    g_mouse.clear();
    std::vector<MouseReport> expected;
    // One at a time, as a hand makes them: each is read and decided before the next is made.
    auto const move = [&](int x, int y) {
        fake(XCB_MOTION_NOTIFY, 0, x, y);
        expected.push_back({n, 0, double(x), double(1024 - y)});
        inkvane::dispatch::runUntil([] { return false; }, std::chrono::milliseconds(5));
    };
    for (int i = 0; i < 30; ++i) // on ours, then on to the cover and back
        move(left + 100 + 20 * i, top + 200 + (i % 3) * 7);
    for (int i = 0; i < 20; ++i)
        move(left + 680 - 30 * i, top + 300);
    syncPeer();
    EXPECT_TRUE(pumpUntil([&] { return g_mouse.size() >= expected.size(); }));
    settle();
    EXPECT_EQ(g_mouse, expected);
    // The last move, which nothing follows, on the cover.
    g_mouse.clear();
    expected.clear();
    move(left + 600, top + 400);
    syncPeer();
    EXPECT_TRUE(pumpUntil([&] { return g_mouse.size() >= expected.size(); }));
    settle();
    EXPECT_EQ(g_mouse, expected);
    xcb_destroy_window(peer(), cover);
    xcb_flush(peer());
}

// A thread drawing into a window and renaming it through the export while the main thread closes it: once closed,
// nothing more reaches the server for the window. The closes are spread over one drawing cycle of the thread.
TEST_P(WindowControlX11, ClosingAWindowThatAnotherThreadUsesSendsNothingForTheGoneWindow)
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint32_t> badResources;
    auto* conn = inkvane::x11::Connection::shared();
    auto handler = conn->addEventHandler([&](xcb_generic_event_t const& e) {
        if (e.response_type == 0)
            badResources.push_back(reinterpret_cast<xcb_generic_error_t const&>(e).resource_id);
    });
    // An image larger than the largest request goes in two, so a close can land between them.
    int const width = 2400, height = 2000;
    std::vector<std::uint32_t> const pixels(static_cast<std::size_t>(width) * height, 0xFF336699u);
    std::vector<std::uint32_t> closed;
    int const rounds = 24;
    Clock::duration cycle {};
    for (int round = 0; round < rounds; ++round) {
        auto [w, n] = shownWindow({100, 100, 300, 200});
        w->orderOut(); // hidden, its close goes straight to the release
        std::atomic<int> cycles {0};
        std::atomic<bool> stop {false};
        std::thread user([&, w = w, n = n] {
            for (int i = 0; !stop; ++i) {
                w->present(pixels.data(), width, height, width * 4);
                casement_set_title(n, i % 2 ? "odd" : "even");
                ++cycles;
            }
        });
        while (cycles < 1)
            std::this_thread::yield();
        auto const start = Clock::now();
        if (round == 0) {
            while (cycles < 2)
                std::this_thread::yield();
            cycle = Clock::now() - start;
        } else {
            while (Clock::now() - start < cycle * round / rounds)
                std::this_thread::yield();
        }
        closed.push_back(static_cast<std::uint32_t>(w->windowNumber()));
        w->close();
        stop = true;
        user.join();
    }
    syncPlatform();
    drainMainQueue();
    conn->removeEventHandler(handler);
    for (auto resource : badResources)
        EXPECT_EQ(std::find(closed.begin(), closed.end(), resource), closed.end())
            << "an error for window " << resource;
}

INKVANE_ON_BOTH_DESKTOPS(WindowControlX11);
