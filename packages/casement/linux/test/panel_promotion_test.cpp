#include "casement.h"
#include "test_recorders.hpp"
#include "test_windows.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/system/system_info.hpp"
#include "platform/x11/session.hpp"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

using namespace casement::testing;
using appkit::Rect;
using appkit::Window;

namespace {

// The window of the application's list that holds controller.
std::shared_ptr<Window> windowHolding(std::shared_ptr<appkit::ViewController> const& controller)
{
    for (auto const& w : appkit::Application::shared().windows()) {
        if (w->contentViewController() == controller)
            return w;
    }
    return nullptr;
}

class PanelPromotion : public ::testing::Test {
protected:
    void SetUp() override
    {
        inkvane::x11::forceHeadless();
        appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt},
            {PixelRect::fromXYWH(1920, 0, 1280, 1024), std::nullopt}});
        g_shows.clear();
        initOnce();
        casement_set_callback(recordShow);
    }
    void TearDown() override
    {
        casement_set_callback(nullptr);
        inkvane::system::setOsVersion({14, 0, 0});
        closeAllWindows();
    }

    // A shown engine window on the second display, and its number.
    std::pair<std::shared_ptr<Window>, std::int64_t> shownWindow()
    {
        auto w = makeEngineWindow({2000, 100, 300, 200});
        w->setTitle("Drawing Window 1");
        w->setLevel(5);
        w->setIgnoresMouseEvents(true);
        w->makeKeyAndOrderFront(nullptr);
        std::int64_t n = g_shows.empty() ? -1 : g_shows.back();
        casement_proceed(static_cast<int32_t>(n), 1);
        g_shows.clear();
        return {w, n};
    }
};

} // namespace

TEST_F(PanelPromotion, PanelTakesTheWindowsNumberContentAndDisplay)
{
    auto [w, n] = shownWindow();
    auto controller = w->contentViewController();
    ASSERT_EQ(casement_promote_to_panel(n, 1), 0);

    auto panel = windowHolding(controller);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel, w);
    EXPECT_EQ(panel->className(), "FlutterPanel");
    EXPECT_TRUE(panel->isKindOf(appkit::Panel::panelClass()));
    EXPECT_EQ(panel->contentViewController(), controller);
    EXPECT_EQ(w->contentViewController(), nullptr);
    EXPECT_TRUE(w->isClosed());
    EXPECT_EQ(panel->title(), "Drawing Window 1");
    EXPECT_EQ(panel->level(), 5);
    EXPECT_TRUE(panel->ignoresMouseEvents());
    EXPECT_FALSE(panel->isReleasedWhenClosed());
    EXPECT_FALSE(panel->isRestorable());
    double x, y, width, height;
    ASSERT_EQ(casement_get_frame(n, &x, &y, &width, &height), 0);
    EXPECT_EQ((Rect {x, y, width, height}), (Rect {1920, 56, 1280, 1024}));

    // Its show is held and announced under the old number; the replaced window's own shows pass unannounced.
    ASSERT_EQ(g_shows, (std::vector<std::int64_t> {n}));
    EXPECT_FALSE(panel->isVisible());
    casement_proceed(static_cast<int32_t>(n), 1);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isKeyWindow());
    w->orderFront(nullptr);
    EXPECT_EQ(g_shows.size(), 1u);

    // Every function given n acts on the panel; a second promotion is refused and changes nothing.
    ASSERT_EQ(casement_set_alpha(n, 0.25f), 0);
    drainMainQueue();
    EXPECT_EQ(panel->alphaValue(), 0.25);
    EXPECT_EQ(casement_promote_to_panel(n, 1), -1);
    EXPECT_EQ(casement_promote_to_panel(n, 0), -1);
    EXPECT_EQ(casement_promote_to_panel(99999, 0), -1);
}

TEST_F(PanelPromotion, FloatingFlagChoosesStyleAndBehaviour)
{
    struct Case {
        int32_t floating;
        inkvane::system::OsVersion os;
        std::uint64_t style;
        std::uint64_t behavior;
    };
    Case const cases[] = {
        {0, {14, 0, 0}, appkit::style::borderless, 0},
        {1, {14, 0, 0}, appkit::style::nonactivatingPanel, 262417},
        {1, {12, 6, 0}, appkit::style::nonactivatingPanel, 273},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.floating);
        inkvane::system::setOsVersion(c.os);
        auto [w, n] = shownWindow();
        auto controller = w->contentViewController();
        ASSERT_EQ(casement_promote_to_panel(n, c.floating), 0);
        auto panel = windowHolding(controller);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->styleMask(), c.style);
        EXPECT_EQ(panel->collectionBehavior(), c.behavior);
    }
}

TEST_F(PanelPromotion, CallFromAnotherThreadRunsOnTheMainThread)
{
    auto [w, n] = shownWindow();
    std::atomic<int32_t> result {1};
    std::thread caller;
    // Started from the running loop, whose main thread the call waits for.
    inkvane::dispatch::mainAsync(
        [&, n = n] { caller = std::thread([&, n] { result = casement_promote_to_panel(n, 0); }); });
    EXPECT_TRUE(pumpUntil([&] { return result != 1; }));
    caller.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(w->isClosed());
    EXPECT_EQ(g_shows, (std::vector<std::int64_t> {n}));
}

// A host whose main thread runs no loop (a plain C program) gets its answer from another thread at once: -1 for a
// number that names no window, and -1 for a window, as it cannot be replaced without the main thread.
TEST_F(PanelPromotion, CallFromAnotherThreadNeverWaitsForALoopThatDoesNotRun)
{
    auto [w, n] = shownWindow();
    auto promoteFromAnotherThread = [](std::int64_t number) {
        auto result = std::async(std::launch::async, [number] { return casement_promote_to_panel(number, 1); });
        if (result.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
            return result.get();
        // Waiting for the main thread: let it through, then fail.
        pumpUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return -2;
    };
    EXPECT_EQ(promoteFromAnotherThread(n + 1000), -1);
    EXPECT_EQ(promoteFromAnotherThread(n), -1);
    EXPECT_FALSE(w->isClosed());
    EXPECT_TRUE(g_shows.empty());
}
