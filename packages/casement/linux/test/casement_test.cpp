#include "casement.h"
#include "test_windows.hpp"

#include "platform/appkit/headless.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/system/system_info.hpp"
#include "platform/x11/session.hpp"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

using namespace casement::testing;
using appkit::Rect;
using appkit::Window;

namespace {

struct EventCall {
    int type;
    std::int64_t number;
    std::string title;
    Rect frame;
    void* userData;
};
std::vector<EventCall> g_events;
void recordEvent(int32_t type, int64_t number, char const* title, double x, double y, double w, double h, void* user)
{
    g_events.push_back({type, number, title ? title : "<null>", {x, y, w, h}, user});
}

class Casement : public ::testing::Test {
protected:
    void SetUp() override
    {
        inkvane::x11::forceHeadless();
        appkit::Screen::setHeadlessScreens(
            {{PixelRect::fromXYWH(0, 0, 1920, 1080), PixelRect::fromXYWH(0, 25, 1920, 1055)},
                {PixelRect::fromXYWH(1920, 0, 1280, 1024), std::nullopt}});
        g_events.clear();
    }
    void TearDown() override
    {
        casement_set_event_callback(nullptr, nullptr);
        closeAllWindows();
        inkvane::system::setOsVersion({14, 0, 0});
    }

    static std::int64_t numberOf(std::shared_ptr<Window> const& w);
};

// Numbers a window the way the event path does: a move notification of an engine window numbers it.
std::int64_t Casement::numberOf(std::shared_ptr<Window> const& w)
{
    initOnce();
    std::int64_t number = -1;
    casement_set_event_callback(
        [](int32_t, int64_t n, char const*, double, double, double, double, void*) {
            g_events.push_back({0, n, "", {}, nullptr});
        },
        nullptr);
    g_events.clear();
    Rect f = w->frame();
    w->setFrame({f.x + 1, f.y, f.width, f.height});
    w->setFrame(f);
    if (!g_events.empty())
        number = g_events.front().number;
    g_events.clear();
    casement_set_event_callback(nullptr, nullptr);
    return number;
}

} // namespace

TEST_F(Casement, RegistryNumbersWindowsOnceAndInOrder)
{
    EXPECT_EQ(casement_get_main_window(), -1);
    auto a = makeEngineWindow();
    auto b = makeEngineWindow();
    std::int64_t first = casement_get_main_window();
    ASSERT_GT(first, 0);
    EXPECT_EQ(casement_get_main_window(), first);
    std::int64_t second = numberOf(b);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(numberOf(a), first);

    // A window that left the list answers -1 everywhere, and its number is never reused.
    a->close();
    EXPECT_EQ(casement_get_flutter_view_id(first), -1);
    EXPECT_EQ(casement_get_title(first, nullptr, 0), -1);
    auto c = makeEngineWindow();
    EXPECT_EQ(numberOf(c), second + 1);
}

TEST_F(Casement, FlutterViewIdNeedsAnAttachedEngineControllerAndAnInteger)
{
    auto w = makeEngineWindow();
    std::int64_t n = numberOf(w);
    auto& controller = controllerOf(*w);
    struct Case {
        char const* name;
        std::optional<runtime::Value> attached;
        std::optional<runtime::Value> viewIdentifier;
        std::int64_t expected;
    };
    Case const cases[] = {
        {"attached", true, std::int64_t {42}, 42},
        {"double id", true, 3.0, 3},
        {"detached", false, std::int64_t {42}, -1},
        {"attached missing", std::nullopt, std::int64_t {42}, -1},
        {"attached not a boolean", std::int64_t {1}, std::int64_t {42}, -1},
        {"id missing", true, std::nullopt, -1},
        {"id a string", true, std::string("42"), -1},
    };
    for (auto const& c : cases) {
        controller.attached = c.attached;
        controller.viewIdentifier = c.viewIdentifier;
        EXPECT_EQ(casement_get_flutter_view_id(n), c.expected) << c.name;
    }
    // A window whose controller is not the engine's.
    w->setContentViewController(std::make_shared<appkit::ViewController>());
    EXPECT_EQ(casement_get_flutter_view_id(n), -1);
    EXPECT_EQ(casement_get_flutter_view_id(999999), -1);
}

TEST_F(Casement, TrackedWindowsTwoCallProtocol)
{
    auto plain = Window::create({0, 0, 100, 100}, appkit::style::titled);
    auto a = makeEngineWindow();
    auto b = makeEngineWindow();
    std::int64_t na = numberOf(a);
    EXPECT_EQ(casement_get_tracked_windows(nullptr, 0), 2);
    std::int64_t buffer[4] = {-5, -5, -5, -5};
    EXPECT_EQ(casement_get_tracked_windows(buffer, 0), 2);
    EXPECT_EQ(buffer[0], -5);
    EXPECT_EQ(casement_get_tracked_windows(buffer, -1), 2);
    EXPECT_EQ(casement_get_tracked_windows(buffer, 1), 1);
    EXPECT_EQ(buffer[0], na);
    EXPECT_EQ(buffer[1], -5);
    EXPECT_EQ(casement_get_tracked_windows(buffer, 4), 2);
    // b was never numbered: listed under its native number, and still not numbered afterwards.
    EXPECT_EQ(buffer[1], b->windowNumber());
    EXPECT_EQ(casement_get_tracked_windows(buffer, 4), 2);
    EXPECT_EQ(buffer[1], b->windowNumber());
}

TEST_F(Casement, PostingReturnsAtOnceAndRunsInOrderOnTheMainThread)
{
    auto w = makeEngineWindow({0, 0, 100, 100});
    std::int64_t n = numberOf(w);
    std::thread caller([n] {
        for (int i = 1; i <= 50; ++i)
            EXPECT_EQ(casement_set_frame(n, i, i, 100, 100), 0);
        EXPECT_EQ(casement_set_alpha(n, 0.25f), 0);
    });
    caller.join();
    // Nothing has run yet: only the main loop runs posted changes.
    EXPECT_EQ(w->frame(), (Rect {0, 0, 100, 100}));
    drainMainQueue();
    EXPECT_EQ(w->frame(), (Rect {50, 50, 100, 100}));
    EXPECT_EQ(w->alphaValue(), 0.25);
}

TEST_F(Casement, EveryFunctionGivenAnUnknownNumberReturnsMinusOne)
{
    constexpr std::int64_t u = 987654321;
    double d = 7;
    int32_t i = 7;
    char buffer[4] = "abc";
    std::vector<std::pair<char const*, std::int64_t>> const results {
        {"get_flutter_view_id", casement_get_flutter_view_id(u)},
        {"get_title", casement_get_title(u, buffer, 4)},
        {"set_title", casement_set_title(u, "x")},
        {"make_titlebar_transparent", casement_make_titlebar_transparent(u)},
        {"set_titlebar_appears_transparent", casement_set_titlebar_appears_transparent(u, 1)},
        {"hide_title", casement_hide_title(u)},
        {"set_fullsize_content_view", casement_set_fullsize_content_view(u)},
        {"hide_window_buttons", casement_hide_window_buttons(u)},
        {"set_alpha", casement_set_alpha(u, 0.5f)},
        {"set_frame", casement_set_frame(u, 1, 2, 3, 4)},
        {"get_frame", casement_get_frame(u, &d, &d, &d, &d)},
        {"set_position", casement_set_position(u, 1, 2)},
        {"set_size", casement_set_size(u, 1, 2)},
        {"center", casement_center(u, 0)},
        {"force_redraw", casement_force_redraw(u)},
        {"set_min_size", casement_set_min_size(u, 1, 2)},
        {"set_max_size", casement_set_max_size(u, 1, 2)},
        {"get_min_size", casement_get_min_size(u, &d, &d)},
        {"get_max_size", casement_get_max_size(u, &d, &d)},
        {"set_resizable", casement_set_resizable(u, 1)},
        {"move_offscreen", casement_move_offscreen(u)},
        {"make_frameless", casement_make_frameless(u)},
        {"make_titlebarless", casement_make_titlebarless(u)},
        {"set_shadow", casement_set_shadow(u, 1)},
        {"set_ignores_mouse_events", casement_set_ignores_mouse_events(u, 1)},
        {"start_drag", casement_start_drag(u)},
        {"get_content_bounds", casement_get_content_bounds(u, &d, &d, &d, &d)},
        {"set_always_on_top", casement_set_always_on_top(u, 1, 1)},
        {"set_window_level", casement_set_window_level(u, 1)},
        {"set_hide_from_taskbar", casement_set_hide_from_taskbar(u, 1)},
        {"set_hide_from_switcher", casement_set_hide_from_switcher(u, 1)},
        {"set_hide_from_tab_bar", casement_set_hide_from_tab_bar(u, 1)},
        {"order_front", casement_order_front(u)},
        {"make_active", casement_make_active(u)},
        {"configure_secondary_window", casement_configure_secondary_window(u, 0, 1)},
        {"set_window_effect", casement_set_window_effect(u, 1, 0)},
        {"get_window_display", casement_get_window_display(u)},
        {"start_mouse_tracking", casement_start_mouse_tracking(u)},
    };
    for (auto const& [name, result] : results)
        EXPECT_EQ(result, -1) << name;
    EXPECT_EQ(d, 7);
    EXPECT_STREQ(buffer, "abc");
    // Functions that take no window, or do not look it up, succeed.
    EXPECT_EQ(casement_set_capture_exclusion(u, 1), 0);
    EXPECT_EQ(casement_get_mouse_location(&d, &d), 0);
    EXPECT_EQ(casement_get_windows_version(&i, &i), 0);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(casement_start_stylus_tracking(u), 0);
}

TEST_F(Casement, TitleBufferRules)
{
    auto w = makeEngineWindow();
    std::int64_t n = numberOf(w);
    ASSERT_EQ(casement_set_title(n, "0123456789"), 0);
    struct Case {
        int32_t size;
        char const* expected; // null: the buffer is not touched
    };
    Case const cases[] = {{-1, nullptr}, {0, nullptr}, {1, ""}, {4, "012"}, {11, "0123456789"}, {64, "0123456789"}};
    for (auto const& c : cases) {
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(casement_get_title(n, buffer, c.size), 10) << c.size;
        if (c.expected)
            EXPECT_STREQ(buffer, c.expected) << c.size;
        else
            EXPECT_EQ(buffer[0], 'x') << c.size;
    }
    EXPECT_EQ(casement_get_title(n, nullptr, 64), 10);
    // A NULL title changes nothing; ill-formed UTF-8 becomes U+FFFD.
    EXPECT_EQ(casement_set_title(n, nullptr), -1);
    EXPECT_EQ(w->title(), "0123456789");
    ASSERT_EQ(casement_set_title(n,
                  "a\xff"
                  "b"),
        0);
    char buffer[16];
    EXPECT_EQ(casement_get_title(n, buffer, 16), 5);
    EXPECT_STREQ(buffer,
        "a\xEF\xBF\xBD"
        "b");
}

TEST_F(Casement, SizeLimitsFramesAndStyles)
{
    auto w = makeEngineWindow({100, 200, 400, 300});
    std::int64_t n = numberOf(w);
    struct SizeCase {
        double w, h;
        appkit::Size min, max;
    };
    SizeCase const sizes[] = {
        {0, 0, {0, 0}, {DBL_MAX, DBL_MAX}},
        {-1, -1, {0, 0}, {DBL_MAX, DBL_MAX}},
        {0, 300, {0, 300}, {0, 300}},
        {NAN, -1, {NAN, -1}, {NAN, -1}},
        {50, 60, {50, 60}, {50, 60}},
    };
    for (auto const& c : sizes) {
        casement_set_min_size(n, c.w, c.h);
        casement_set_max_size(n, c.w, c.h);
        drainMainQueue();
        double a = 0, b = 0;
        ASSERT_EQ(casement_get_min_size(n, &a, &b), 0);
        EXPECT_TRUE((a == c.min.width || (std::isnan(a) && std::isnan(c.min.width))) && b == c.min.height) << c.w;
        ASSERT_EQ(casement_get_max_size(n, &a, &b), 0);
        EXPECT_TRUE((a == c.max.width || (std::isnan(a) && std::isnan(c.max.width))) && b == c.max.height) << c.w;
    }

    casement_set_position(n, 10, 20);
    drainMainQueue();
    EXPECT_EQ(w->frame(), (Rect {10, 20, 400, 300}));
    casement_set_size(n, 500, 600);
    drainMainQueue();
    EXPECT_EQ(w->frame(), (Rect {10, 20, 500, 600}));
    double x, y, width, height;
    casement_get_content_bounds(n, &x, &y, &width, &height);
    EXPECT_EQ((Rect {x, y, width, height}), (Rect {10, 20, 500, 600 - appkit::kTitleBarHeight}));

    // The model keeps what X cannot show.
    casement_move_offscreen(n);
    drainMainQueue();
    casement_get_frame(n, &x, &y, &width, &height);
    EXPECT_EQ((Rect {x, y, width, height}), (Rect {-99999, -99999, 500, 600}));
    EXPECT_FALSE(w->lastSetFrameDisplayed());
    EXPECT_EQ(casement_get_window_display(n), 0);

    casement_set_resizable(n, 0);
    casement_make_titlebar_transparent(n);
    drainMainQueue();
    EXPECT_EQ(w->styleMask(), appkit::style::titled | appkit::style::closable | appkit::style::fullSizeContentView);
    EXPECT_TRUE(w->titlebarAppearsTransparent());
    EXPECT_EQ(w->titleVisibility(), 1);
    EXPECT_TRUE(w->isButtonHidden(appkit::WindowButton::zoom));
    casement_make_titlebarless(n);
    drainMainQueue();
    EXPECT_EQ(w->styleMask(), appkit::style::closable | appkit::style::fullSizeContentView | appkit::style::resizable);
    EXPECT_TRUE(w->isMovableByWindowBackground());
    casement_make_frameless(n);
    drainMainQueue();
    EXPECT_EQ(w->styleMask(), 0u);
}

TEST_F(Casement, CenterAndForceRedraw)
{
    auto w = makeEngineWindow({5000, 5000, 200, 100});
    std::int64_t n = numberOf(w);
    // Display 0's visible frame leaves a 25-point bar at the top: (0, 0, 1920, 1055).
    struct Case {
        Rect start;
        int32_t index;
        Rect expected;
    };
    Case const cases[] = {
        {{5000, 5000, 200, 100}, 0, {860, 477.5, 200, 100}}, {{5000, 5000, 200, 100}, 1, {2460, 518, 200, 100}},
        {{2000, 10, 200, 100}, -1, {2460, 518, 200, 100}}, // the window's own display
        {{2000, 10, 200, 100}, 7, {2460, 518, 200, 100}}, // past the last display
        {{5000, 5000, 200, 100}, -1, {860, 477.5, 200, 100}}, // on no display: the main display
    };
    for (auto const& c : cases) {
        w->setFrame(c.start);
        casement_center(n, c.index);
        drainMainQueue();
        EXPECT_EQ(w->frame(), c.expected) << c.index;
    }

    casement_set_event_callback(recordEvent, nullptr);
    g_events.clear();
    ASSERT_EQ(casement_force_redraw(n), 0);
    drainMainQueue();
    casement_set_event_callback(nullptr, nullptr);
    std::vector<int> resizes;
    for (auto const& e : g_events) {
        if (e.type == 3)
            resizes.push_back(static_cast<int>(e.frame.width));
    }
    EXPECT_EQ(resizes, (std::vector<int> {201, 200}));
}

TEST_F(Casement, CollectionBehaviourForBothOsVersions)
{
    auto w = makeEngineWindow();
    std::int64_t n = numberOf(w);
    using Call = std::function<void()>;
    struct Case {
        char const* name;
        std::vector<Call> calls;
        std::uint64_t behavior14, behavior12;
        bool hidesOnDeactivate;
        std::int64_t level;
    };
    std::int64_t const maxLevel = 2147483631;
    std::vector<Case> const cases {
        {"switcher then always on top",
            {[&] { casement_set_hide_from_switcher(n, 1); }, [&] { casement_set_always_on_top(n, 1, 1); }}, 262417, 273,
            false, 3},
        {"taskbar on", {[&] { casement_set_hide_from_taskbar(n, 1); }}, 258, 258, false, 0},
        {"taskbar off", {[&] { casement_set_hide_from_taskbar(n, 0); }}, 262528, 384, false, 0},
        {"switcher on", {[&] { casement_set_hide_from_switcher(n, 1); }}, 322, 322, true, 0},
        {"switcher off", {[&] { casement_set_hide_from_switcher(n, 0); }}, 262528, 384, false, 0},
        {"on top without fullscreen keeps the behaviour",
            {[&] { casement_set_hide_from_switcher(n, 1); }, [&] { casement_set_always_on_top(n, 1, 0); }}, 322, 322,
            false, 3},
        {"off top", {[&] { casement_set_always_on_top(n, 1, 1); }, [&] { casement_set_always_on_top(n, 0, 1); }}, 0, 0,
            false, 0},
        {"level after on top", {[&] { casement_set_always_on_top(n, 1, 1); }, [&] { casement_set_window_level(n, 3); }},
            262417, 273, false, maxLevel + 3},
        {"on top after level", {[&] { casement_set_window_level(n, 3); }, [&] { casement_set_always_on_top(n, 1, 1); }},
            262417, 273, false, 3},
        {"secondary", {[&] { casement_configure_secondary_window(n, 0, 1); }}, 262417, 273, false, maxLevel},
    };
    for (auto version : {inkvane::system::OsVersion {14, 0, 0}, inkvane::system::OsVersion {12, 3, 0}}) {
        inkvane::system::setOsVersion(version);
        for (auto const& c : cases) {
            w->setCollectionBehavior(12345);
            w->setHidesOnDeactivate(false);
            w->setLevel(0);
            for (auto const& call : c.calls)
                call();
            drainMainQueue();
            EXPECT_EQ(w->collectionBehavior(), version.major >= 13 ? c.behavior14 : c.behavior12)
                << c.name << " " << version.major;
            EXPECT_EQ(w->hidesOnDeactivate(), c.hidesOnDeactivate) << c.name;
            EXPECT_EQ(w->level(), c.level) << c.name;
        }
    }
    casement_set_hide_from_tab_bar(n, 1);
    drainMainQueue();
    EXPECT_EQ(w->tabbingMode(), 2);
}

TEST_F(Casement, SecondaryWindowCoversItsDisplay)
{
    auto w = makeEngineWindow({2000, 100, 300, 200});
    std::int64_t n = numberOf(w);
    casement_configure_secondary_window(n, 9, 1);
    drainMainQueue();
    EXPECT_EQ(w->frame(), (Rect {1920, 56, 1280, 1024}));
    EXPECT_EQ(w->styleMask(), 0u);
    EXPECT_FALSE(w->isOpaque());
    EXPECT_FALSE(w->hasShadow());
    EXPECT_TRUE(w->ignoresMouseEvents());
    EXPECT_EQ(w->backgroundColor(), appkit::Color::clear());
    casement_configure_secondary_window(n, 0, 0);
    drainMainQueue();
    EXPECT_EQ(w->frame(), (Rect {0, 0, 1920, 1080}));
    EXPECT_FALSE(w->ignoresMouseEvents());
}

TEST_F(Casement, ZOrderRunsBackToFrontAndSkipsUnknownNumbers)
{
    auto a = makeEngineWindow(), b = makeEngineWindow(), c = makeEngineWindow();
    for (auto const& w : {a, b, c})
        w->orderWindow(appkit::WindowOrdering::above, 0);
    auto order = [] {
        std::vector<std::int64_t> result;
        for (auto const& w : appkit::Application::shared().orderedWindows())
            result.push_back(w->windowNumber());
        return result;
    };
    auto const initial = order();
    ASSERT_EQ(initial, (std::vector<std::int64_t> {a->windowNumber(), b->windowNumber(), c->windowNumber()}));

    std::int64_t one[] = {c->windowNumber()};
    EXPECT_EQ(casement_set_z_order(one, 1), 0);
    drainMainQueue();
    EXPECT_EQ(order(), initial);

    std::int64_t three[] = {c->windowNumber(), 123456, a->windowNumber()};
    casement_set_z_order(three, 3);
    drainMainQueue();
    EXPECT_EQ(order(), (std::vector<std::int64_t> {c->windowNumber(), a->windowNumber(), b->windowNumber()}));

    // Stopping before the apply step ran leaves the order alone, also from another thread.
    std::thread([&] {
        std::int64_t reverse[] = {b->windowNumber(), a->windowNumber(), c->windowNumber()};
        casement_set_z_order(reverse, 3);
        casement_stop_z_order_enforcement();
    }).join();
    drainMainQueue();
    EXPECT_EQ(order(), (std::vector<std::int64_t> {c->windowNumber(), a->windowNumber(), b->windowNumber()}));
    EXPECT_EQ(casement_set_z_order(nullptr, 5), 0);
    EXPECT_EQ(casement_set_z_order(three, 0), 0);
    drainMainQueue();
    EXPECT_EQ(order(), (std::vector<std::int64_t> {c->windowNumber(), a->windowNumber(), b->windowNumber()}));
}

TEST_F(Casement, LevelsStackAboveOrderAndOrderFrontDoesNotTakeKey)
{
    auto low = makeEngineWindow(), high = makeEngineWindow(), other = makeEngineWindow();
    std::int64_t nLow = numberOf(low), nHigh = numberOf(high), nOther = numberOf(other);
    casement_set_window_level(nHigh, 2);
    casement_set_always_on_top(nLow, 1, 1);
    for (auto n : {nHigh, nLow, nOther})
        casement_order_front(n);
    drainMainQueue();
    auto ordered = appkit::Application::shared().orderedWindows();
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0], other);
    EXPECT_EQ(ordered[1], low);
    EXPECT_EQ(ordered[2], high);
    EXPECT_EQ(appkit::Application::shared().keyWindow(), nullptr);
}

TEST_F(Casement, WindowEffects)
{
    auto w = makeEngineWindow();
    std::int64_t n = numberOf(w);
    auto& controller = controllerOf(*w);
    auto child = std::make_shared<appkit::View>();
    child->addSubview(std::make_shared<appkit::View>());
    controller.view()->addSubview(child);
    w->setAlphaValue(0.75);

    auto effectViews = [&] {
        std::vector<appkit::VisualEffectView*> result;
        for (auto const& v : w->contentView()->subviews()) {
            if (v->isKindOf(appkit::VisualEffectView::visualEffectViewClass()))
                result.push_back(static_cast<appkit::VisualEffectView*>(v.get()));
        }
        return result;
    };

    casement_set_window_effect(n, 1, 0xFF00FF);
    drainMainQueue();
    EXPECT_TRUE(effectViews().empty());
    EXPECT_FALSE(w->isOpaque());
    EXPECT_TRUE(w->hasShadow());
    EXPECT_EQ(w->alphaValue(), 0.75);
    EXPECT_EQ(controller.background, appkit::Color::clear());
    std::function<void(appkit::View&)> allClear = [&](appkit::View& v) {
        ASSERT_NE(v.layer(), nullptr);
        EXPECT_EQ(v.layer()->backgroundColor, appkit::Color::clear());
        EXPECT_FALSE(v.layer()->opaque);
        for (auto const& s : v.subviews())
            allClear(*s);
    };
    allClear(*controller.view());

    struct Case {
        int32_t effect;
        int material;
        appkit::VisualEffectView::BlendingMode blending;
    };
    using Mode = appkit::VisualEffectView::BlendingMode;
    Case const cases[] = {{2, 21, Mode::behindWindow}, {3, 18, Mode::withinWindow}, {4, 6, Mode::behindWindow},
        {7, 13, Mode::withinWindow}, {8, 17, Mode::behindWindow}, {9, 12, Mode::behindWindow},
        {100, 12, Mode::behindWindow}, {-1, 12, Mode::behindWindow}};
    for (auto const& c : cases) {
        casement_set_window_effect(n, c.effect, 0);
        drainMainQueue();
        auto views = effectViews();
        ASSERT_EQ(views.size(), 1u) << c.effect;
        EXPECT_EQ(views[0]->material, c.material) << c.effect;
        EXPECT_EQ(views[0]->blendingMode, c.blending) << c.effect;
        EXPECT_EQ(views[0]->state, appkit::VisualEffectView::State::active);
        EXPECT_EQ(w->contentView()->subviews().front().get(), views[0]) << "behind the existing content";
        EXPECT_EQ(w->contentView()->constraints().size(), 4u);
    }
    casement_set_window_effect(n, 0, 0);
    drainMainQueue();
    EXPECT_TRUE(effectViews().empty());
    EXPECT_TRUE(w->isOpaque());
    EXPECT_EQ(w->backgroundColor(), appkit::Color::windowBackground());

    // A child window is restyled as a sheet-like panel even with effect 1.
    auto parent = makeEngineWindow();
    parent->orderFront(nullptr);
    parent->addChildWindow(w, appkit::WindowOrdering::above);
    casement_set_window_effect(n, 1, 0);
    drainMainQueue();
    EXPECT_EQ(w->styleMask(), 0x800Bu);
    EXPECT_EQ(w->appearance(), "NSAppearanceNameVibrantDark");

    // Without a content view only the old effect view goes.
    w->setContentViewController(nullptr);
    w->setOpaque(true);
    casement_set_window_effect(n, 5, 0);
    drainMainQueue();
    EXPECT_TRUE(w->isOpaque());
}

TEST_F(Casement, DisplayGeometry)
{
    EXPECT_EQ(casement_get_display_count(), 2);
    double v[9];
    int32_t primary = 5;
    for (int i = 0; i < 9; ++i)
        v[i] = -7;
    for (int32_t index : {2, -1}) {
        EXPECT_EQ(
            casement_get_display_info(index, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &primary),
            -1);
        EXPECT_EQ(v[0], -7);
        EXPECT_EQ(primary, 5);
    }
    ASSERT_EQ(casement_get_display_info(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &primary), 0);
    EXPECT_EQ(std::vector<double>(v, v + 9), (std::vector<double> {0, 0, 1920, 1080, 0, 0, 1920, 1055, 1}));
    EXPECT_EQ(primary, 1);
    ASSERT_EQ(casement_get_display_info(1, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &primary), 0);
    EXPECT_EQ(std::vector<double>(v, v + 4), (std::vector<double> {1920, 56, 1280, 1024}));
    EXPECT_EQ(primary, 0);
    EXPECT_EQ(casement_get_display_info(
                  1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
        0);

    auto w = makeEngineWindow({1900, 100, 300, 300}); // mostly on display 1
    std::int64_t n = numberOf(w);
    EXPECT_EQ(casement_get_window_display(n), 1);
    appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt}});
    EXPECT_EQ(casement_get_display_count(), 1);
    EXPECT_EQ(casement_get_window_display(n), 0);
}
