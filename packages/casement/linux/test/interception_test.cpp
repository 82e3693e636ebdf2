#include "casement.h"
#include "test_windows.hpp"

#include "platform/appkit/headless.hpp"
#include "platform/appkit/notification_center.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/system/system_info.hpp"
#include "platform/x11/session.hpp"
#include "testing/exported_symbols.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

using namespace casement::testing;
using appkit::EventType;
using appkit::Rect;
using appkit::Window;

namespace {

std::vector<std::int64_t> g_shows;
void recordShow(std::int64_t number, void* context)
{
    EXPECT_EQ(context, reinterpret_cast<void*>(1));
    g_shows.push_back(number);
}

struct EventCall {
    int type;
    std::int64_t number;
    std::string title;
    Rect frame;
};
std::vector<EventCall> g_events;
void recordEvent(int32_t type, int64_t number, char const* title, double x, double y, double w, double h, void* user)
{
    EXPECT_EQ(user, reinterpret_cast<void*>(1));
    EXPECT_NE(title, nullptr);
    g_events.push_back({type, number, title ? title : "", {x, y, w, h}});
}

struct MouseCall {
    std::int64_t window;
    int type;
    double x, y, delta;
};
std::vector<MouseCall> g_mouse;
void recordMouse(int64_t window, int32_t type, double x, double y, double delta, void* user)
{
    EXPECT_EQ(user, reinterpret_cast<void*>(0x5));
    g_mouse.push_back({window, type, x, y, delta});
}

class Interception : public ::testing::Test {
protected:
    void SetUp() override
    {
        inkvane::x11::forceHeadless();
        appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt}});
        g_shows.clear();
        g_events.clear();
        g_mouse.clear();
        initOnce();
    }
    void TearDown() override
    {
        casement_set_callback(nullptr);
        casement_set_event_callback(nullptr, nullptr);
        casement_set_mouse_callback(nullptr, nullptr);
        casement_set_mouse_throttle(16);
        casement_stop_mouse_tracking();
        closeAllWindows();
    }
};

} // namespace

TEST_F(Interception, HeldShowAppearsOnlyAfterProceedWithItsOpacityRestored)
{
    casement_set_callback(recordShow);
    auto w = makeEngineWindow();
    w->setAlphaValue(0.5);
    w->makeKeyAndOrderFront(nullptr);
    ASSERT_EQ(g_shows.size(), 1u);
    std::int64_t n = g_shows[0];
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->alphaValue(), 0.0);

    // A second show while held is let through at once (still transparent), and is not announced again.
    w->orderFront(nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(g_shows.size(), 1u);
    w->orderOut();

    casement_proceed(static_cast<int32_t>(n), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_EQ(w->alphaValue(), 0.0);
    EXPECT_TRUE(pumpUntil([&] { return w->alphaValue() == 0.5; }));

    // Answered: a second proceed does nothing, and the next show is held again.
    casement_proceed(static_cast<int32_t>(n), 1);
    w->orderOut();
    w->orderFront(nullptr);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(g_shows, (std::vector<std::int64_t> {n, n}));
    casement_proceed(static_cast<int32_t>(n), 1);
    EXPECT_TRUE(w->isVisible());
}

// Shows that come faster than the 50 ms restore (a tool change or hotkey after another) each find the window
// transparent only for the moment; whatever order they are answered in, it ends at its own opacity. An opacity the
// caller sets is kept, after the answer or while the show is held (a fade-in that fires then), the last one winning;
// the held show's styling, which makes the window transparent once more, does not count.
TEST_F(Interception, OverlappingShowsEndAtTheWindowsOwnOpacityAndLaterSetsWin)
{
    casement_set_callback(recordShow);
    auto const settle = [] {
        bool done = false;
        inkvane::dispatch::mainAfter(std::chrono::milliseconds(120), [&] { done = true; });
        pumpUntil([&] { return done; });
    };
    struct Case {
        char const* name;
        double opacityBefore;
        int shows;
        bool answerAfterAll; // the later shows come while the first is held
        std::vector<float> setsWhileHeld;
        std::optional<float> setAfterAnswer;
        double opacityAfter;
    };
    Case const cases[] {
        {"three shows, each answered at once", 0.7, 3, false, {}, std::nullopt, 0.7},
        {"shows while the first is held", 0.7, 3, true, {}, std::nullopt, 0.7},
        {"a set after the answer", 0.7, 1, false, {}, 0.25f, 0.25},
        {"a fade-in while the show is held", 0.0, 1, false, {1.0f}, std::nullopt, 1.0},
        {"a fade-in while the first of three shows is held", 0.0, 3, true, {1.0f}, std::nullopt, 1.0},
        {"two sets while held", 0.7, 1, false, {0.25f, 0.5f}, std::nullopt, 0.5},
        {"a set while held, then one after the answer", 0.0, 1, false, {1.0f}, 0.25f, 0.25},
    };
    for (auto const& c : cases) {
        auto w = makeEngineWindow();
        w->setAlphaValue(c.opacityBefore);
        g_shows.clear();
        for (int i = 0; i < c.shows; ++i) {
            w->makeKeyAndOrderFront(nullptr);
            if (c.answerAfterAll && i > 0)
                continue; // let through at once, not announced
            ASSERT_EQ(g_shows.size(), std::size_t(i + 1)) << c.name;
            for (float alpha : c.setsWhileHeld)
                casement_set_alpha(g_shows.back(), alpha);
            // The held show's styling makes the window transparent once more.
            casement_set_alpha(g_shows.back(), 0.0f);
            if (!c.answerAfterAll)
                casement_proceed(static_cast<int32_t>(g_shows.back()), 1);
        }
        if (c.answerAfterAll)
            casement_proceed(static_cast<int32_t>(g_shows.back()), 1);
        if (c.setAfterAnswer)
            casement_set_alpha(g_shows.back(), *c.setAfterAnswer);
        settle();
        EXPECT_TRUE(w->isVisible()) << c.name;
        EXPECT_DOUBLE_EQ(w->alphaValue(), c.opacityAfter) << c.name;
        w->orderOut();
    }
}

// A window that is on screen already (an overlay made active again on a tool change) is held, announced and
// restyled like any other, but never goes transparent for it: through the hold, its styling and the answer it keeps
// its opacity, and what it shows stays on screen. Only a dropped show leaves it transparent.
TEST_F(Interception, AShowOfAWindowOnScreenKeepsItsOpacity)
{
    casement_set_callback(recordShow);
    for (bool answer : {true, false}) {
        auto w = makeEngineWindow();
        w->setAlphaValue(0.6);
        w->makeKeyAndOrderFront(nullptr);
        ASSERT_EQ(g_shows.size(), 1u);
        casement_proceed(static_cast<int32_t>(g_shows.back()), 1);
        ASSERT_TRUE(pumpUntil([&] { return w->alphaValue() == 0.6; })) << "the first show fades in";
        g_shows.clear();
        std::vector<double> seen;
        auto const look = [&] { seen.push_back(w->alphaValue()); };
        w->makeKeyAndOrderFront(nullptr);
        ASSERT_EQ(g_shows.size(), 1u) << "held and announced";
        look();
        casement_set_alpha(g_shows.back(), 0.0f); // the show's styling
        bool styled = false;
        inkvane::dispatch::mainAsync([&] { styled = true; });
        pumpUntil([&] { return styled; });
        look();
        casement_proceed(static_cast<int32_t>(g_shows.back()), answer ? 1 : 0);
        look();
        bool settled = false;
        inkvane::dispatch::mainAfter(std::chrono::milliseconds(80), [&] { settled = true; });
        pumpUntil([&] {
            look();
            return settled;
        });
        EXPECT_TRUE(w->isVisible());
        if (answer)
            EXPECT_EQ(seen, std::vector<double>(seen.size(), 0.6));
        else
            EXPECT_EQ(w->alphaValue(), 0.0) << "dropped";
        g_shows.clear();
        w->orderOut();
    }
}

TEST_F(Interception, DroppedShowStaysHiddenAndRestoresZeroNextTime)
{
    casement_set_callback(recordShow);
    auto w = makeEngineWindow();
    w->setIsVisible(true);
    ASSERT_EQ(g_shows.size(), 1u);
    casement_proceed(static_cast<int32_t>(g_shows[0]), 0);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->alphaValue(), 0.0);

    w->setIsVisible(true);
    ASSERT_EQ(g_shows.size(), 2u);
    casement_proceed(static_cast<int32_t>(g_shows[1]), 1);
    EXPECT_TRUE(w->isVisible());
    bool restored = false;
    inkvane::dispatch::mainAfter(std::chrono::milliseconds(80), [&] { restored = true; });
    pumpUntil([&] { return restored; });
    EXPECT_EQ(w->alphaValue(), 0.0);

    // setIsVisible NO is never intercepted.
    w->setIsVisible(false);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(g_shows.size(), 2u);
}

TEST_F(Interception, WindowsThatAreLetThrough)
{
    // A window shown before any callback is set passes for good.
    auto early = makeEngineWindow();
    early->orderFront(nullptr);
    EXPECT_TRUE(early->isVisible());
    casement_set_callback(recordShow);
    early->orderOut();
    early->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(early->isVisible());

    // A window that is not the engine's is numbered by its first show but never held.
    auto plain = Window::create({0, 0, 50, 50}, appkit::style::titled);
    std::int64_t before = casement_get_tracked_windows(nullptr, 0);
    plain->makeKeyAndOrderFront(nullptr);
    EXPECT_TRUE(plain->isVisible());
    EXPECT_TRUE(g_shows.empty());
    EXPECT_EQ(casement_get_tracked_windows(nullptr, 0), before);

    // The next engine window shown gets the number after the plain window's.
    auto engine = makeEngineWindow();
    engine->orderFront(nullptr);
    ASSERT_EQ(g_shows.size(), 1u);
    casement_proceed(static_cast<int32_t>(g_shows[0]), 1);
    EXPECT_TRUE(engine->isVisible());
}

TEST_F(Interception, ProceedForAWindowFreedWhileHeldDoesNothingHarmful)
{
    casement_set_callback(recordShow);
    std::weak_ptr<Window> weak;
    {
        auto w = makeEngineWindow();
        weak = w;
        w->makeKeyAndOrderFront(nullptr);
        ASSERT_EQ(g_shows.size(), 1u);
        w->close();
    }
    drainMainQueue();
    ASSERT_TRUE(weak.expired());
    casement_proceed(static_cast<int32_t>(g_shows[0]), 1);
    casement_proceed(static_cast<int32_t>(g_shows[0]), 1);
    bool later = false;
    inkvane::dispatch::mainAfter(std::chrono::milliseconds(60), [&] { later = true; });
    EXPECT_TRUE(pumpUntil([&] { return later; }));
    EXPECT_EQ(casement_get_title(g_shows[0], nullptr, 0), -1);
}

// Waits on the main loop until delay has passed (the 50 ms and 100 ms steps are timers on the main queue).
void pumpFor(std::chrono::milliseconds delay)
{
    bool due = false;
    inkvane::dispatch::mainAfter(delay, [&] { due = true; });
    pumpUntil([&] { return due; });
}

// Whether an orderFront: on a hidden, never-held engine window is let through (exempt) rather than announced.
bool orderFrontIsExempt(Window& window)
{
    window.orderOut();
    std::size_t before = g_shows.size();
    window.orderFront(nullptr);
    bool exempt = g_shows.size() == before;
    if (!exempt)
        casement_proceed(static_cast<int32_t>(g_shows.back()), 0);
    return exempt;
}

TEST_F(Interception, EngineSheetIsHeldUnderItsNativeNumberUntilTheAnswer)
{
    for (bool critical : {false, true}) {
        SCOPED_TRACE(critical ? "critical sheet" : "sheet");
        casement_set_callback(recordShow);
        g_shows.clear();
        auto parent = makeEngineWindow();
        auto sheet = makeEngineWindow({0, 0, 200, 100});
        sheet->setAlphaValue(0.5);
        std::vector<std::int64_t> responses;
        auto handler = [&](std::int64_t response) { responses.push_back(response); };
        if (critical)
            parent->beginCriticalSheet(sheet, handler);
        else
            parent->beginSheet(sheet, handler);
        ASSERT_EQ(g_shows, (std::vector<std::int64_t> {sheet->windowNumber()}));
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_EQ(sheet->alphaValue(), 0.0);
        // Neither window was numbered by the sheet path.
        std::int64_t tracked[2];
        ASSERT_EQ(casement_get_tracked_windows(tracked, 2), 2);
        EXPECT_EQ(tracked[0], parent->windowNumber());
        EXPECT_EQ(tracked[1], sheet->windowNumber());
        EXPECT_TRUE(orderFrontIsExempt(*parent));

        casement_proceed(static_cast<int32_t>(sheet->windowNumber()), 1);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_EQ(sheet->sheetParent(), parent);
        EXPECT_TRUE(pumpUntil([&] { return sheet->alphaValue() == 0.5; }));
        EXPECT_TRUE(responses.empty());
        parent->endSheet(sheet, 7);
        EXPECT_EQ(responses, (std::vector<std::int64_t> {7}));

        // The exemption ends 100 ms after the sheet began.
        pumpFor(std::chrono::milliseconds(120));
        EXPECT_FALSE(orderFrontIsExempt(*parent));
        closeAllWindows();
    }
}

TEST_F(Interception, DroppedSheetNeverBeginsAndLeavesItsParentExempt)
{
    casement_set_callback(recordShow);
    auto parent = makeEngineWindow();
    auto sheet = makeEngineWindow({0, 0, 200, 100});
    bool handled = false;
    parent->beginSheet(sheet, [&](std::int64_t) { handled = true; });
    ASSERT_EQ(g_shows.size(), 1u);
    casement_proceed(static_cast<int32_t>(g_shows[0]), 0);
    pumpFor(std::chrono::milliseconds(120));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->alphaValue(), 0.0);
    EXPECT_EQ(sheet->sheetParent(), nullptr);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(orderFrontIsExempt(*parent));
}

TEST_F(Interception, SheetThatIsNotTheEnginesBeginsAtOnce)
{
    casement_set_callback(recordShow);
    auto parent = makeEngineWindow();
    auto sheet = Window::create({0, 0, 200, 100}, appkit::style::titled);
    parent->beginSheet(sheet, nullptr);
    EXPECT_TRUE(g_shows.empty());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->sheetParent(), parent);
    EXPECT_TRUE(orderFrontIsExempt(*parent));
    pumpFor(std::chrono::milliseconds(120));
    EXPECT_FALSE(orderFrontIsExempt(*parent));
}

TEST_F(Interception, EngineChildIsHeldAndAttachedWithItsOrderingAfterTheAnswer)
{
    auto parent = makeEngineWindow();
    parent->orderFront(nullptr); // no callback yet: passes for good
    casement_set_callback(recordShow);
    auto child = makeEngineWindow({0, 0, 50, 50});
    child->setAlphaValue(0.25);
    parent->addChildWindow(child, appkit::WindowOrdering::below);
    ASSERT_EQ(g_shows, (std::vector<std::int64_t> {child->windowNumber()}));
    EXPECT_EQ(child->parentWindow(), nullptr);
    EXPECT_EQ(child->alphaValue(), 0.0);

    casement_proceed(static_cast<int32_t>(child->windowNumber()), 1);
    EXPECT_EQ(child->parentWindow(), parent);
    auto stack = appkit::Application::shared().orderedWindows();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], child);
    EXPECT_TRUE(pumpUntil([&] { return child->alphaValue() == 0.25; }));

    // A second attach while the first is held is let through at once; a dropped child stays detached.
    auto second = makeEngineWindow({0, 0, 50, 50});
    auto third = makeEngineWindow({0, 0, 50, 50});
    parent->addChildWindow(second, appkit::WindowOrdering::above);
    parent->addChildWindow(second, appkit::WindowOrdering::above);
    EXPECT_EQ(second->parentWindow(), parent);
    parent->addChildWindow(third, appkit::WindowOrdering::above);
    casement_proceed(static_cast<int32_t>(third->windowNumber()), 0);
    EXPECT_EQ(third->parentWindow(), nullptr);
    EXPECT_EQ(third->alphaValue(), 0.0);
    EXPECT_EQ(g_shows.size(), 3u);
}

TEST_F(Interception, WindowAndApplicationEvents)
{
    auto w = makeEngineWindow({10, 20, 300, 200});
    auto plain = Window::create({0, 0, 50, 50}, appkit::style::titled);
    // Without a callback nothing is reported and nothing is numbered.
    w->setFrame({11, 20, 300, 200});
    EXPECT_EQ(casement_get_tracked_windows(nullptr, 0), 1);
    std::int64_t buffer[1];
    casement_get_tracked_windows(buffer, 1);
    EXPECT_EQ(buffer[0], w->windowNumber());

    casement_set_event_callback(recordEvent, reinterpret_cast<void*>(0x99));
    w->setFrame({12, 20, 300, 200});
    ASSERT_EQ(g_events.size(), 1u);
    std::int64_t n = g_events[0].number;
    EXPECT_EQ(g_events[0].type, 2);
    EXPECT_EQ(g_events[0].frame, (Rect {12, 20, 300, 200}));
    EXPECT_EQ(g_events[0].title, "");
    w->setTitle("Toolbar Window");
    w->setFrame({12, 20, 310, 200});
    plain->setFrame({1, 1, 50, 50});
    plain->makeKeyWindow();
    w->makeKeyWindow();
    w->close();

    std::vector<std::pair<int, std::int64_t>> seen;
    for (auto const& e : g_events)
        seen.emplace_back(e.type, e.number);
    // Activation comes with the plain window becoming key, and the main window then is not the engine's; a closing
    // key window reports its close before it resigns.
    std::vector<std::pair<int, std::int64_t>> const expected {{2, n}, {3, n}, {4, n}, {1, n}, {5, n}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(g_events[1].title, "Toolbar Window");

    // Codes 8 and 9 carry the main window's native number.
    g_events.clear();
    auto main = makeEngineWindow();
    main->makeKeyWindow();
    appkit::Application::shared().resignActive();
    main->makeKeyWindow();
    std::vector<int> codes;
    for (auto const& e : g_events) {
        if (e.type >= 8) {
            codes.push_back(e.type);
            EXPECT_EQ(e.number, main->windowNumber());
        }
    }
    EXPECT_EQ(codes, (std::vector<int> {9, 8}));
}

// A host that initialises again (a reloaded library, a restarted engine) replaces the observers: each notification
// is reported once, and the observers do not pile up with the calls.
TEST_F(Interception, RepeatedInitReportsEachEventOnceAndKeepsTheExchange)
{
    for (int i = 0; i < 1000; ++i)
        casement_init();
    casement_set_callback(recordShow);
    casement_set_event_callback(recordEvent, nullptr);
    auto w = makeEngineWindow();
    w->setFrame({1, 2, 400, 300}); // a move only: one notification
    w->orderFront(nullptr);
    EXPECT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_shows.size(), 1u);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Interception, MouseTrackingDeliversLocalAndGlobalEvents)
{
    auto tracked = makeEngineWindow({0, 0, 100, 100});
    auto other = makeEngineWindow({500, 500, 200, 200});
    other->orderFront(nullptr);
    std::int64_t nTracked = casement_get_main_window();
    casement_set_mouse_callback(recordMouse, reinterpret_cast<void*>(0x5));
    casement_set_mouse_throttle(0);
    int const monitorsBefore = appkit::installedMonitorCount();
    EXPECT_EQ(casement_start_mouse_tracking(99999), -1);
    EXPECT_EQ(casement_get_last_mouse_event(0, nullptr, nullptr, nullptr), -1);
    ASSERT_EQ(casement_start_mouse_tracking(nTracked), 0);
    ASSERT_EQ(casement_start_mouse_tracking(nTracked), 0);
    EXPECT_EQ(appkit::installedMonitorCount(), monitorsBefore + 2);
    EXPECT_EQ(casement_start_mouse_tracking(99999), -1);
    EXPECT_EQ(appkit::installedMonitorCount(), monitorsBefore + 2);

    namespace headless = appkit::headless;
    headless::injectMouseEvent(EventType::mouseMoved, {10, 10});
    EXPECT_EQ(casement_get_last_mouse_event(0, nullptr, nullptr, nullptr), -1);
    headless::injectMouseEvent(EventType::leftMouseDown, {600, 550}); // in our window
    headless::injectMouseEvent(EventType::leftMouseUp, {600, 550});
    headless::injectMouseEvent(EventType::scrollWheel, {1000, 900}, -1.0); // over another program
    headless::injectMouseEvent(EventType::rightMouseDown, {1000, 900});
    headless::injectMouseEvent(EventType::rightMouseDragged, {1000, 900}); // not observed
    headless::injectMouseEvent(EventType::leftMouseDragged, {1001, 900});
    headless::injectMouseEvent(EventType::rightMouseUp, {1001, 900});

    std::int64_t nOther = g_mouse.size() > 1 ? g_mouse[1].window : -2;
    EXPECT_NE(nOther, nTracked);
    struct Expected {
        std::int64_t window;
        int type;
        double x, y, delta;
    };
    std::vector<Expected> const expected {{nTracked, 0, 10, 10, 0}, {nOther, 1, 600, 550, 0}, {nOther, 3, 600, 550, 0},
        {nTracked, 6, 1000, 900, -1}, {nTracked, 4, 1000, 900, 0}, {nTracked, 2, 1001, 900, 0},
        {nTracked, 5, 1001, 900, 0}};
    ASSERT_EQ(g_mouse.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_mouse[i].window, expected[i].window) << i;
        EXPECT_EQ(g_mouse[i].type, expected[i].type) << i;
        EXPECT_EQ(g_mouse[i].x, expected[i].x) << i;
        EXPECT_EQ(g_mouse[i].y, expected[i].y) << i;
        EXPECT_EQ(g_mouse[i].delta, expected[i].delta) << i;
    }
    int32_t type = -1;
    double x = 0, y = 0;
    EXPECT_EQ(casement_get_last_mouse_event(0, &type, &x, &y), 0);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(x, 1001);

    // A long throttle lets the first move through and drops the rest; a stored callback of NULL still records.
    g_mouse.clear();
    casement_set_mouse_throttle(1000000);
    for (int i = 0; i < 5; ++i)
        headless::injectMouseEvent(EventType::mouseMoved, {20.0 + i, 20});
    EXPECT_LE(g_mouse.size(), 1u);
    casement_set_mouse_callback(nullptr, nullptr);
    headless::injectMouseEvent(EventType::leftMouseDown, {30, 30});
    EXPECT_EQ(casement_get_last_mouse_event(0, &type, &x, &y), 0);
    EXPECT_EQ(type, 1);

    casement_stop_mouse_tracking();
    EXPECT_EQ(appkit::installedMonitorCount(), monitorsBefore);
    EXPECT_EQ(casement_get_last_mouse_event(0, &type, &x, &y), -1);
}

namespace {

// Moves at the given times (milliseconds after base seconds) through a throttle, on a clock stepped by hand; what
// the throttle delivered, where it differs from what it should have.
std::string throttleMismatches()
{
    static double now = 0;
    inkvane::system::setUptimeClock([] { return now; });
    auto tracked = makeEngineWindow({0, 0, 100, 100});
    casement_set_mouse_callback(recordMouse, reinterpret_cast<void*>(0x5));
    if (casement_start_mouse_tracking(casement_get_main_window()) != 0)
        return "tracking did not start";
    struct Case {
        int throttleMs;
        std::vector<double> movesAtMs; // each move's x is its time, so that the delivered ones tell
        std::vector<double> delivered;
    };
    Case const cases[] = {
        {16, {0, 10, 16}, {0, 16}},
        {16, {0, 5, 10, 15, 16.5, 30, 33}, {0, 16.5, 33}}, // dropped moves leave the mark where it was
        {3, {0, 2, 3}, {0, 3}},
        {0, {0, 0, 1}, {0, 0, 1}},
        {-5, {0, 1}, {0, 1}},
    };
    std::string wrong;
    double base = 1000; // seconds: there 1000.016 - 1000 comes out a little short of 0.016
    for (auto const& c : cases) {
        casement_set_mouse_throttle(c.throttleMs);
        g_mouse.clear();
        for (double at : c.movesAtMs) {
            now = base + at / 1000;
            appkit::headless::injectMouseEvent(EventType::mouseMoved, {200 + at, 500});
        }
        std::vector<double> got;
        for (auto const& m : g_mouse)
            got.push_back(m.x - 200);
        if (got != c.delivered) {
            wrong += "throttle " + std::to_string(c.throttleMs) + " delivered";
            for (double at : got)
                wrong += " " + std::to_string(at);
            wrong += "\n";
        }
        base += 100;
    }
    return wrong;
}

} // namespace

// Pointer moves are throttled by the time they are handled, against the last move delivered: one closer than the
// interval is dropped, one at the interval or later is delivered; a throttle below 1 lets every move through.
TEST_F(Interception, MoveThrottleKeepsItsIntervalFromTheLastDeliveredMove)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child process, whose throttle has delivered no move yet.
    EXPECT_EXIT(
        {
            std::string const wrong = throttleMismatches();
            std::fputs(wrong.c_str(), stderr);
            std::exit(wrong.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(Interception, CursorFlagRecordsTheLastCall)
{
    EXPECT_EQ(casement_is_system_cursor_visible(), 1);
    casement_hide_system_cursor();
    casement_hide_system_cursor();
    EXPECT_EQ(casement_is_system_cursor_visible(), 0);
    EXPECT_TRUE(appkit::cursor::isHidden());
    casement_show_system_cursor();
    EXPECT_EQ(casement_is_system_cursor_visible(), 1);
    EXPECT_TRUE(appkit::cursor::isHidden()); // the system counts: one hide is still in force
    casement_show_system_cursor();
    EXPECT_FALSE(appkit::cursor::isHidden());
}

TEST_F(Interception, StartDragFollowsThePointerUntilRelease)
{
    auto w = makeEngineWindow({100, 100, 200, 100});
    w->orderFront(nullptr);
    std::int64_t n = casement_get_main_window();
    namespace headless = appkit::headless;
    headless::injectMouseEvent(EventType::leftMouseDown, {150, 150});
    ASSERT_EQ(casement_start_drag(n), 0);
    drainMainQueue();
    headless::injectMouseEvent(EventType::leftMouseDragged, {180, 170});
    EXPECT_EQ(w->frame(), (Rect {130, 120, 200, 100}));
    headless::injectMouseEvent(EventType::leftMouseUp, {190, 170});
    headless::injectMouseEvent(EventType::mouseMoved, {400, 400});
    EXPECT_EQ(w->frame(), (Rect {130, 120, 200, 100}));
}

TEST(CasementLibrary, ExportsExactlyTheCasementFunctions)
{
    std::set<std::string> const expected {"casement_get_main_window", "casement_get_flutter_view_id",
        "casement_get_tracked_windows", "casement_get_title", "casement_set_title",
        "casement_make_titlebar_transparent", "casement_set_titlebar_appears_transparent", "casement_hide_title",
        "casement_set_fullsize_content_view", "casement_hide_window_buttons", "casement_set_alpha",
        "casement_set_frame", "casement_get_frame", "casement_set_position", "casement_set_size", "casement_center",
        "casement_force_redraw", "casement_set_min_size", "casement_set_max_size", "casement_get_min_size",
        "casement_get_max_size", "casement_set_resizable", "casement_move_offscreen", "casement_make_frameless",
        "casement_make_titlebarless", "casement_set_shadow", "casement_set_ignores_mouse_events", "casement_start_drag",
        "casement_get_content_bounds", "casement_get_mouse_location", "casement_get_windows_version",
        "casement_set_always_on_top", "casement_set_window_level", "casement_set_hide_from_taskbar",
        "casement_set_hide_from_switcher", "casement_set_hide_from_tab_bar", "casement_order_front",
        "casement_make_active", "casement_set_z_order", "casement_stop_z_order_enforcement",
        "casement_configure_secondary_window", "casement_register_secondary_window", "casement_set_capture_exclusion",
        "casement_set_window_effect", "casement_promote_to_panel", "casement_get_display_count",
        "casement_get_display_info", "casement_get_window_display", "casement_init", "casement_set_callback",
        "casement_proceed", "casement_set_event_callback", "casement_set_mouse_callback", "casement_set_mouse_throttle",
        "casement_start_mouse_tracking", "casement_stop_mouse_tracking", "casement_get_last_mouse_event",
        "casement_hide_system_cursor", "casement_show_system_cursor", "casement_is_system_cursor_visible",
        "casement_set_stylus_callback", "casement_start_stylus_tracking", "casement_stop_stylus_tracking",
        "casement_pick_image", "casement_cancel_file_picker"};
    auto const symbols = inkvane::testing::exportedSymbols(CASEMENT_LIBRARY);
    EXPECT_EQ(std::set<std::string>(symbols.begin(), symbols.end()), expected);
}
