#include "logic/window_v2/services/casement_service.hpp"

#include "logic/window_v2/services/pointerscout_service.hpp"
#include "logic/window_v2/services/test/manual_ticker.hpp"
#include "logic/window_v2/services/test/test_support.hpp"
#include "logic/window_v2/services/window_v2_screenshot_service.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/text_form.hpp"
#include "engine/painting/image.hpp"
#include "engine/runtime/frame_scheduler.hpp"
#include "engine/runtime/window_controller.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"
#include "platform/appkit/application.hpp"
#include "platform/appkit/headless.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/coregraphics/window_level.hpp"
#include "platform/x11/session.hpp"
#include "testing/temporary_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

namespace appkit = inkvane::appkit;

using testing_support::contains;
using testing_support::linesOf;

// Headless, with the real libCasement.so. The toolbar is shown first in the process, so it is window number 1.
class CasementServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        x11::forceHeadless();
        appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt},
            {PixelRect::fromXYWH(1920, 0, 1280, 1024), std::nullopt}});
        setExecutableDirectory(INKVANE_TEST_BIN_DIR);
        auto& service = CasementService::instance();
        service.windowManager = std::make_shared<WindowManager>();
        toolbar = new std::shared_ptr<RegularWindowController>(
            std::make_shared<RegularWindowController>(Size {32, 32}, std::string(CasementService::kToolbarTitle)));
        service.windowManager->add(
            KeyedWindow {.isMainWindow = true, .controller = *toolbar, .title = "Toolbar Window"});
        // Shown, and styled after the next frame (centred): later moves of the tests are not undone.
        ASSERT_TRUE(pumpUntil([] {
            auto window = (*toolbar)->window();
            return window->isVisible() && window->level() == coregraphics::windowLevelForKey(14) + 3;
        }));
        service.windowManager->updateWindowByKey(service.windowManager->windows()[0].key, 1);
    }

    CasementService& service() { return CasementService::instance(); }
    Casement& casement() { return Casement::instance(); }
    WindowManager& registry() { return *service().windowManager; }
    std::int64_t level(int above) { return coregraphics::windowLevelForKey(14) + above; }

    // The overlay window of a display, once its show was styled and its frame set.
    std::shared_ptr<appkit::Window> overlayWindow(int displayIndex)
    {
        for (auto const& w : registry().windows()) {
            if (w.displayIndex == displayIndex)
                return w.controller->window();
        }
        return nullptr;
    }
    std::int64_t numberOf(std::shared_ptr<appkit::Window> const& window)
    {
        for (std::int64_t n : casement().getTrackedWindows()) {
            if (casement().getTitle(n) == window->title() && casement().getFrame(n))
                return n;
        }
        return -1;
    }

    static inline std::shared_ptr<RegularWindowController>* toolbar = nullptr; // lives as long as the process
};

TEST_F(CasementServiceTest, TheToolbarIsStyledAndRaisedThreeLevelsAfterTheNextFrame)
{
    auto window = (*toolbar)->window();
    ASSERT_TRUE(pumpUntil([&] { return window->level() == level(3); }));
    EXPECT_EQ(casement().getTitle(1), "Toolbar Window");
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_EQ(window->styleMask() & appkit::style::resizable, 0u);
    EXPECT_EQ(window->frame().x, (1920 - 32) / 2);
    EXPECT_FALSE(window->ignoresMouseEvents());
}

TEST_F(CasementServiceTest, DisplayListCreatesStyledOverlayWindowsAndDestroysOrphansWithoutEndingTheProgram)
{
    ::testing::internal::CaptureStdout();
    service().updateDisplays({{0, 0, 0, 1920, 1080, true, 1.0}, {1, 1920, 0, 1280, 1024, false, 2.0}});
    ASSERT_EQ(registry().windows().size(), 3u);
    EXPECT_EQ(service().displays.value().at(1).deviceName, "Display 1");
    EXPECT_EQ(service().displays.value().at(1).dpiX, 192.0);
    EXPECT_EQ(service().displays.value().at(1).bounds, Rect::fromLTWH(1920, 0, 1280, 1024));

    auto const display1 = casement().getDisplayInfo(1);
    ASSERT_TRUE(display1);
    auto overlay = overlayWindow(1);
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(pumpUntil([&] {
        return overlay->isVisible() && overlay->frame() == appkit::Rect {display1->x, display1->y, 1280, 1024}
        && overlay->level() == level(1);
    }));
    EXPECT_TRUE(overlay->ignoresMouseEvents());
    EXPECT_EQ(overlay->styleMask(), appkit::style::borderless);
    EXPECT_FALSE(overlay->hasShadow());
    EXPECT_EQ(overlay->tabbingMode(), 2);
    auto lines = linesOf(::testing::internal::GetCapturedStdout());
    EXPECT_TRUE(contains(lines, "Creating new drawing window for display 0")) << lines.size();
    EXPECT_TRUE(contains(lines, "Creating new drawing window for display 1"));
    EXPECT_TRUE(contains(lines, "Showing drawing window Drawing Window 1 at fullscreen"));

    // A later show restyles the window but leaves its mouse handling alone.
    std::int64_t const n = numberOf(overlay);
    casement().setIgnoresMouseEvents(n, false);
    casement().setFrame(n, 0, 0, 200, 200);
    ASSERT_TRUE(pumpUntil([&] { return overlay->frame().width == 200; }));
    ::testing::internal::CaptureStdout();
    casement().makeActive(n);
    ASSERT_TRUE(pumpUntil([&] { return overlay->frame().width == 1280 && overlay->isVisible(); }));
    EXPECT_FALSE(overlay->ignoresMouseEvents());
    EXPECT_TRUE(contains(
        linesOf(::testing::internal::GetCapturedStdout()), "Showing drawing window Drawing Window 1 at fullscreen"));

    // The same list again changes no window; a list without display 1 destroys its window only.
    service().updateDisplays({{0, 0, 0, 1920, 1080, true, 1.0}, {1, 1920, 0, 1280, 1024, false, 2.0}});
    EXPECT_EQ(registry().windows().size(), 3u);
    ::testing::internal::CaptureStdout();
    service().updateDisplays({{0, 0, 0, 1920, 1080, true, 1.0}});
    EXPECT_EQ(linesOf(::testing::internal::GetCapturedStdout()),
        std::vector<std::string> {"Destroying orphan window for display 1"});
    EXPECT_TRUE(pumpUntil([&] { return overlay->isClosed(); }));
    ASSERT_EQ(registry().windows().size(), 2u);
    EXPECT_EQ(registry().windows()[1].title, "Drawing Window 0");
    pumpUntil([] { return false; }, std::chrono::milliseconds(50)); // the program goes on
    EXPECT_FALSE(service().clickThroughWindows.contains(n)) << "forgotten when destroyed";
}

// Displays are known by their place: when the middle one of three goes, the third keeps its window, which takes the
// index of its new place and the title that names it; only the middle one's window is destroyed.
TEST_F(CasementServiceTest, AnOverlayWindowStaysWithItsDisplayWhenTheIndexesChange)
{
    auto const show = [](std::vector<PixelRect> const& rects) {
        std::vector<appkit::Screen::HeadlessScreen> screens;
        for (auto const& r : rects)
            screens.push_back({r, std::nullopt});
        appkit::Screen::setHeadlessScreens(screens);
    };
    show({PixelRect::fromXYWH(0, 0, 1920, 1080), PixelRect::fromXYWH(1920, 0, 1280, 1024),
        PixelRect::fromXYWH(3200, 0, 800, 600)});
    service().updateDisplays(
        {{0, 0, 0, 1920, 1080, true, 1.0}, {1, 1920, 0, 1280, 1024, false, 1.0}, {2, 3200, 0, 800, 600, false, 1.0}});
    auto const third = std::ranges::find(registry().windows(), 2, &KeyedWindow::displayIndex)->controller;
    ASSERT_TRUE(pumpUntil([&] { return third->window()->isVisible() && third->window()->frame().x == 3200; }));

    show({PixelRect::fromXYWH(0, 0, 1920, 1080), PixelRect::fromXYWH(3200, 0, 800, 600)});
    ::testing::internal::CaptureStdout();
    service().updateDisplays({{0, 0, 0, 1920, 1080, true, 1.0}, {1, 3200, 0, 800, 600, false, 1.0}});
    EXPECT_EQ(linesOf(::testing::internal::GetCapturedStdout()),
        std::vector<std::string> {"Destroying orphan window for display 1"});
    std::vector<std::pair<std::string, std::shared_ptr<WindowController>>> overlays;
    for (auto const& w : registry().windows())
        if (w.displayIndex)
            overlays.emplace_back(w.title, w.controller);
    ASSERT_EQ(overlays.size(), 2u);
    EXPECT_EQ(overlays[1], std::pair(std::string("Drawing Window 1"), third));
    EXPECT_EQ(third->window()->title(), "Drawing Window 1");
    EXPECT_EQ(overlays[1].second->window()->frame().x, 3200);
    show({PixelRect::fromXYWH(0, 0, 1920, 1080), PixelRect::fromXYWH(1920, 0, 1280, 1024)});
}

// A display may go while an overlay window's show waits for its answer: the show is answered without a word (the
// window goes with its display), and a window that stays meanwhile lets clicks through.
TEST_F(CasementServiceTest, AShowHeldWhileItsDisplayGoesIsAnsweredQuietly)
{
    auto overlay = std::make_shared<RegularWindowController>(Size {1280, 1024}, "Drawing Window 1");
    appkit::Screen::setHeadlessScreens(
        {{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt}}); // before the held show is answered
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    bool const shown = pumpUntil([&] { return overlay->window()->isVisible(); });
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    std::string const errors = ::testing::internal::GetCapturedStderr();
    auto const lines = linesOf(::testing::internal::GetCapturedStdout());
    appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt},
        {PixelRect::fromXYWH(1920, 0, 1280, 1024), std::nullopt}});
    EXPECT_TRUE(shown);
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(contains(lines, "Showing drawing window Drawing Window 1 at fullscreen"));
    EXPECT_TRUE(overlay->window()->ignoresMouseEvents());
    overlay->destroy();
}

TEST_F(CasementServiceTest, MovesRecordPositionsAndResizesKeepOverlayWindowsFullScreen)
{
    service().updateDisplays({{0, 0, 0, 1920, 1080, true, 1.0}});
    auto overlay = overlayWindow(0);
    ASSERT_TRUE(pumpUntil([&] { return overlay->isVisible() && overlay->frame().width == 1920; }));
    std::int64_t const n = numberOf(overlay);

    struct Case {
        double width;
        double height;
        bool enforced;
    };
    for (auto const& c : {Case {1919, 1080, false}, Case {1919, 1079, true}, Case {1000, 1080, true}}) {
        ::testing::internal::CaptureStdout();
        overlay->setFrame({0, 0, c.width, c.height});
        ASSERT_TRUE(pumpUntil([&] { return overlay->frame().width == (c.enforced ? 1920 : c.width); }));
        pumpUntil([] { return false; }, std::chrono::milliseconds(30));
        auto const lines = linesOf(::testing::internal::GetCapturedStdout());
        std::string const mismatch
            = "[Casement] Drawing window Drawing Window 0 size mismatch: " + std::to_string(int(c.width)) + ".0x"
            + std::to_string(int(c.height)) + ".0 vs display 1920.0x1080.0, enforcing fullscreen";
        EXPECT_EQ(contains(lines, mismatch), c.enforced) << c.width << "x" << c.height;
        EXPECT_TRUE(contains(lines,
            "Window resized: Drawing Window 0 " + std::to_string(n) + " Size: " + std::to_string(int(c.width)) + ".0x"
                + std::to_string(int(c.height)) + ".0"));
    }

    // The toolbar's moves are recorded top-left on the desktop; its shape sets the dialogs' orientation.
    auto toolbarWindow = (*toolbar)->window();
    ::testing::internal::CaptureStdout();
    toolbarWindow->setFrame({100, 980, 40, 300});
    ASSERT_TRUE(pumpUntil([&] { return WindowV2State::instance().getWindowPosition(1) == Offset {100, -200}; }));
    ASSERT_TRUE(pumpUntil([] { return DialogPositioningService::instance().isToolbarVertical(); }));
    EXPECT_TRUE(
        contains(linesOf(::testing::internal::GetCapturedStdout()), "Window moved: Toolbar Window 1 X/Y: 100.0 980.0"));
    toolbarWindow->setFrame({100, 500, 300, 40});
    ASSERT_TRUE(pumpUntil([] { return !DialogPositioningService::instance().isToolbarVertical(); }));
    EXPECT_EQ(WindowV2State::instance().getWindowPosition(1), (Offset {100, 540}));
}

TEST_F(CasementServiceTest, AnOpenToolOptionsDialogFollowsTheToolbarBySpring)
{
    testing_support::ManualTickerProvider provider;
    service().setupDialogAnimation(provider);
    service().setToolButtonOffset(Tools::text, {0, 0});
    service().setDialogSize({200, 100}, Tools::text);
    auto dialog = std::make_shared<DialogWindowController>("Tool Options");
    auto dialogWindow = dialog->window();
    ASSERT_TRUE(pumpUntil([&] { return dialogWindow->isVisible() && dialogWindow->level() == level(2); }));
    EXPECT_TRUE(dialogWindow->titlebarAppearsTransparent());
    auto toolbarWindow = (*toolbar)->window();

    // With no dialog tool open, a toolbar move moves no dialog.
    toolbarWindow->setFrame({100, 600, 300, 40});
    ASSERT_TRUE(pumpUntil([&] { return WindowV2State::instance().getWindowPosition(1) == Offset {100, 440}; }));
    EXPECT_FALSE(DialogPositioningService::instance().animatingWindowNumber());

    WindowV2State::instance().openDialogTool.setValue(Tools::text);
    double const startX = dialogWindow->frame().x;
    ::testing::internal::CaptureStdout();
    toolbarWindow->setFrame({100, 500, 300, 40});
    bool const following
        = pumpUntil([] { return DialogPositioningService::instance().animatingWindowNumber().has_value(); });
    EXPECT_TRUE(contains(linesOf(::testing::internal::GetCapturedStdout()),
        "[DialogPositioning] Toolbar crossed display boundary (display null -> 0, scale: 1.0)"));
    ASSERT_TRUE(following);
    // Below the text tool's button at the toolbar's left end: display-relative (16, 596), native (16, 384).
    auto const settle = [] {
        // The tick's move runs in a microtask, and Casement queues it on the main queue: two turns.
        for (int turn = 0; turn < 2; ++turn) {
            bool ran = false;
            postTask([&] { ran = true; });
            pumpUntil([&] { return ran; });
        }
    };
    provider.last->fire();
    settle();
    EXPECT_NE(dialogWindow->frame().x, startX) << "moved on the first tick";
    for (int tick = 0; tick < 400 && dialogWindow->frame().x != 16; ++tick) {
        provider.last->fire();
        settle();
    }
    EXPECT_EQ(dialogWindow->frame().x, 16);
    EXPECT_EQ(dialogWindow->frame().y, 384);
    ::testing::internal::CaptureStdout();
    toolbarWindow->setFrame({120, 500, 300, 40});
    pumpUntil([] { return false; }, std::chrono::milliseconds(30));
    auto const crossings = std::ranges::count_if(linesOf(::testing::internal::GetCapturedStdout()),
        [](std::string const& l) { return l.starts_with("[DialogPositioning] Toolbar crossed display boundary"); });
    EXPECT_EQ(crossings, 0) << "printed only when the display changes";
    WindowV2State::instance().openDialogTool.setValue(std::nullopt);
    service().cleanupDialogAnimation();
    dialog->destroy();
}

// On activation the dialogs come to the front in the registry's order, then the toolbar: the last dialog registered
// ends above the others.
TEST_F(CasementServiceTest, ActivationBringsTheDialogsThenTheToolbarToTheFront)
{
    std::vector<std::shared_ptr<DialogWindowController>> dialogs;
    for (int i = 0; i < 2; ++i) {
        auto dialog = std::make_shared<DialogWindowController>("Tool Options");
        ASSERT_TRUE(pumpUntil([&] { return dialog->window()->isVisible() && dialog->window()->level() == level(2); }));
        KeyedWindow entry {.controller = dialog, .title = "Tool Options", .dialogType = DialogType::toolOptions};
        registry().add(entry);
        for (std::int64_t n : casement().getTrackedWindows())
            if (casement().getFlutterViewId(n) == dialog->viewId())
                registry().updateWindowByKey(entry.key, n);
        dialogs.push_back(dialog);
    }
    auto const stackIndex = [](std::shared_ptr<appkit::Window> const& window) {
        auto const ordered = appkit::Application::shared().orderedWindows();
        return std::find(ordered.begin(), ordered.end(), window) - ordered.begin();
    };
    casement().orderFront(*registry().windows().at(registry().windows().size() - 2).windowNumber); // the first in front
    ASSERT_TRUE(pumpUntil([&] { return stackIndex(dialogs[0]->window()) > stackIndex(dialogs[1]->window()); }));

    service().orderWindows();
    EXPECT_TRUE(pumpUntil([&] { return stackIndex(dialogs[1]->window()) > stackIndex(dialogs[0]->window()); }));
    EXPECT_GT(stackIndex((*toolbar)->window()), stackIndex(dialogs[1]->window()));
    for (auto const& dialog : dialogs)
        dialog->destroy();
}

// Desktop points count from the main display's top-left corner, wherever the other displays are.
TEST_F(CasementServiceTest, FramesConvertToTopLeftFromTheMainDisplaysCorner)
{
    // One display: y is measured down from its top.
    EXPECT_EQ(CasementService::convertMacOSFrameToTopLeft(10, 80, 1000), (Offset {10, 0}));
    // A second display above the first: it lies above the desktop's origin.
    appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 1440, 1920, 1080), std::nullopt},
        {PixelRect::fromXYWH(0, 0, 2560, 1440), std::nullopt}});
    auto const upper = casement().getDisplayInfo(1);
    ASSERT_TRUE(upper);
    ASSERT_EQ(upper->y, 1080);
    EXPECT_EQ(CasementService::convertMacOSFrameToTopLeft(0, 1080, 1440), (Offset {0, -1440}));
    EXPECT_EQ(CasementService::convertMacOSFrameToTopLeft(0, 0, 1080), (Offset {0, 0}));
    appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt},
        {PixelRect::fromXYWH(1920, 0, 1280, 1024), std::nullopt}});
}

TEST_F(CasementServiceTest, PointerTrackingStartsOnceAndStopsWithTheLastWindow)
{
    auto& pointers = PointerscoutService::instance();
    auto secondWindow = std::make_shared<RegularWindowController>(Size {100, 100}, "Second");
    ASSERT_TRUE(pumpUntil([&] { return secondWindow->window()->isVisible(); }));
    ASSERT_EQ(numberOf(secondWindow->window()), 2);
    std::vector<std::string> calls;
    auto record = [&](std::string who) {
        return [&calls, who](std::int64_t n, std::int32_t type, double x, double y, double delta) {
            calls.push_back(who + " " + std::to_string(n) + " " + std::to_string(type) + " " + doubleText(x) + ","
                + doubleText(y) + " " + doubleText(delta));
        };
    };
    ::testing::internal::CaptureStdout();
    pointers.registerWindow(9999, record("nobody")); // names no window: tracking fails
    EXPECT_FALSE(pointers.isTracking());
    pointers.registerWindow(1, record("first"));
    pointers.registerWindow(1, record("toolbar")); // replaces the window's callback
    pointers.registerWindow(2, record("second"));
    pointers.unregisterWindow(9999);
    EXPECT_TRUE(pointers.isTracking());
    EXPECT_EQ(linesOf(::testing::internal::GetCapturedStdout()),
        (std::vector<std::string> {"[Pointerscout] Starting global mouse tracking",
            "[Pointerscout] Failed to start mouse tracking: -1", "[Pointerscout] Starting global mouse tracking",
            "[Pointerscout] Mouse tracking started successfully"}));

    appkit::headless::injectMouseEvent(appkit::EventType::scrollWheel, {700, 500}, -2.0);
    ASSERT_TRUE(pumpUntil([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string> {"toolbar 1 6 700.0,500.0 -2.0", "second 1 6 700.0,500.0 -2.0"}));

    // The window tracking started with goes (a display went with its overlay window): events over no window of
    // ours now carry a window that is still there.
    pointers.unregisterWindow(1);
    EXPECT_TRUE(pointers.isTracking());
    appkit::headless::injectMouseEvent(appkit::EventType::scrollWheel, {700, 500}, -3.0);
    ASSERT_TRUE(pumpUntil([&] { return calls.size() == 3; }));
    EXPECT_EQ(calls.back(), "second 2 6 700.0,500.0 -3.0");
    ::testing::internal::CaptureStdout();
    pointers.unregisterWindow(2);
    EXPECT_EQ(linesOf(::testing::internal::GetCapturedStdout()),
        std::vector<std::string> {"[Pointerscout] Stopping global mouse tracking"});
    EXPECT_FALSE(pointers.isTracking());
    appkit::headless::injectMouseEvent(appkit::EventType::scrollWheel, {700, 500}, -1.0);
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(calls.size(), 3u);
}

// The desktop headless: the main display of 960 x 540 points at scale 2.0, plain, with the windows shown on it.
class ScreenshotServiceTest : public CasementServiceTest {
protected:
    void SetUp() override
    {
        appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt}}, 2.0);
    }
    void TearDown() override
    {
        appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1920, 1080), std::nullopt},
            {PixelRect::fromXYWH(1920, 0, 1280, 1024), std::nullopt}});
    }
    template <typename T> T await(Future<T> future)
    {
        std::optional<T> result;
        future.then([&](T const& value) { result = value; });
        EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, std::chrono::seconds(20)));
        return result.value_or(T {});
    }
    std::size_t fileCount()
    {
        auto const folder = std::filesystem::path(home.path()) / "Pictures" / "Inkvane";
        if (!std::filesystem::exists(folder))
            return 0;
        return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator {});
    }

    inkvane::testing::TemporaryHome home;
    WindowV2State state;
    WindowV2ScreenshotService screenshots {state};
};

TEST_F(ScreenshotServiceTest, SelectionsAreCroppedAtTheFirstDisplaysScaleInEitherDragDirection)
{
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(await(screenshots.captureFullDesktop()));
    ASSERT_TRUE(state.capturedImage);
    EXPECT_EQ(state.capturedImage->width(), 1920);
    EXPECT_EQ(state.capturedImage->height(), 1080);
    auto lines = linesOf(::testing::internal::GetCapturedStdout());
    EXPECT_EQ(lines.front(), "[ScreenshotService] Capturing full desktop...");
    EXPECT_TRUE(contains(lines, "[ScreenshotService] Desktop captured: 1920x1080"));
    EXPECT_EQ(state.screenshotVersion.value(), 1);

    struct Case {
        Offset start;
        Offset end;
    };
    for (auto const& c : {Case {{10, 10}, {110, 60}}, Case {{110, 60}, {10, 10}}}) {
        if (!state.capturedImage) {
            ASSERT_TRUE(await(screenshots.captureFullDesktop()));
        }
        state.startScreenshotToolMode();
        state.selectionStart = c.start;
        state.selectionEnd = c.end;
        ::testing::internal::CaptureStdout();
        auto const path = await(screenshots.saveCapturedImage());
        lines = linesOf(::testing::internal::GetCapturedStdout());
        ASSERT_TRUE(path);
        EXPECT_TRUE(contains(lines, "[ScreenshotService] Cropping to: 20x20 200x100 (devicePixelRatio: 2.0)"));
        EXPECT_TRUE(contains(lines, "[ScreenshotService] Cropped screenshot saved: " + *path + " (200x100)"));
        EXPECT_TRUE(path->starts_with(home.path().string() + "/Pictures/Inkvane/inkvane_screenshot_")) << *path;
        EXPECT_FALSE(state.isScreenshotActive.value());
        EXPECT_FALSE(state.capturedImage) << "the screenshot is finished";
    }
    EXPECT_EQ(fileCount(), 2u);
}

TEST_F(ScreenshotServiceTest, EarlyReturnsLeaveTheScreenshotRunningUntilCancelled)
{
    state.startScreenshotToolMode();
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(await(screenshots.saveCapturedImage()));
    EXPECT_FALSE(await(screenshots.captureHoveredWindow()));
    EXPECT_FALSE(await(screenshots.saveFullDesktopScreenshot()));
    ASSERT_TRUE(await(screenshots.captureFullDesktop()));
    state.selectionStart = Offset {2000, 2000}; // wholly outside the image
    state.selectionEnd = Offset {2100, 2100};
    EXPECT_FALSE(await(screenshots.saveCapturedImage()));
    auto const lines = linesOf(::testing::internal::GetCapturedStdout());
    for (std::string const line :
        {"[ScreenshotService] No captured image to save", "[ScreenshotService] No window hovered",
            "[ScreenshotService] Mode 1: No captured image", "[ScreenshotService] Invalid crop region: 0x0"})
        EXPECT_TRUE(contains(lines, line)) << line;
    EXPECT_TRUE(state.isScreenshotActive.value());
    EXPECT_EQ(fileCount(), 0u);

    screenshots.cancelUnfinishedScreenshot();
    EXPECT_FALSE(state.isScreenshotActive.value());
    EXPECT_FALSE(state.screenshotMode());
    EXPECT_FALSE(state.capturedImage);
}

// In the immediate mode a clicked window is cut from the frozen desktop at the display's scale: its bounds, in
// points, are doubled on a display of scale 2.
TEST_F(ScreenshotServiceTest, AWindowClickedInTheImmediateModeIsCutAtTheDisplaysScale)
{
    state.setScreenshotMode(WindowV2ScreenshotMode::immediateCapture);
    ASSERT_TRUE(await(screenshots.captureFullDesktop()));
    state.isScreenshotActive.setValue(true);
    state.cachedWindows = {{.hwnd = 7, .left = 100, .top = 50, .right = 300, .bottom = 150, .title = "Notes"}};
    screenshots.updateHoveredWindow({120, 60});
    ASSERT_EQ(state.hoveredWindowId, 7);
    ::testing::internal::CaptureStdout();
    auto const path = await(screenshots.captureHoveredWindow());
    auto const lines = linesOf(::testing::internal::GetCapturedStdout());
    ASSERT_TRUE(path);
    EXPECT_TRUE(contains(lines,
        "[ScreenshotService] Cropping from desktop: Rect.fromLTRB(100.0, 50.0, 300.0, 150.0) (clamped to "
        "200,100,400,200)"))
        << lines.size();
    std::ifstream png(*path, std::ios::binary);
    std::vector<unsigned char> header(24);
    png.read(reinterpret_cast<char*>(header.data()), 24);
    EXPECT_EQ((header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19]), 400);
    EXPECT_EQ((header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23]), 200);
}

TEST_F(ScreenshotServiceTest, OnlyTheServiceThatCapturedTheDesktopReleasesIt)
{
    WindowV2ScreenshotService overlay(state);
    ASSERT_TRUE(await(screenshots.captureFullDesktop()));
    overlay.dispose(); // an overlay window going with its display
    EXPECT_TRUE(state.capturedImage);
    screenshots.dispose();
    EXPECT_FALSE(state.capturedImage);
}

TEST_F(ScreenshotServiceTest, CaptureWorkRunsOneOperationAtATimeInTheOrderAsked)
{
    ::testing::internal::CaptureStdout();
    auto capture = screenshots.captureFullDesktop();
    WindowV2ScreenshotService other(state);
    bool listed = false;
    other.enumerateWindows().then([&] { listed = true; });
    ASSERT_TRUE(await(std::move(capture)));
    ASSERT_TRUE(pumpUntil([&] { return listed; }));
    auto const lines = linesOf(::testing::internal::GetCapturedStdout());
    std::vector<std::string> order;
    for (auto const& line : lines) {
        if (line.starts_with("[ScreenshotService] Desktop captured")
            || line == "[ScreenshotService] Enumerating windows...")
            order.push_back(line);
    }
    EXPECT_EQ(order,
        (std::vector<std::string> {"[ScreenshotService] Enumerating windows...",
            "[ScreenshotService] Desktop captured: 1920x1080", "[ScreenshotService] Enumerating windows..."}));

    // The whole desktop is saved as it is.
    ::testing::internal::CaptureStdout();
    auto const path = await(screenshots.saveFullDesktopScreenshot());
    ASSERT_TRUE(path);
    EXPECT_TRUE(contains(linesOf(::testing::internal::GetCapturedStdout()),
        "[ScreenshotService] Mode 1: Saving full desktop (1920x1080)"));
    std::ifstream png(*path, std::ios::binary);
    std::vector<unsigned char> header(24);
    png.read(reinterpret_cast<char*>(header.data()), 24);
    EXPECT_EQ((header[16] << 24 | header[17] << 16 | header[18] << 8 | header[19]), 1920);
    EXPECT_EQ((header[20] << 24 | header[21] << 16 | header[22] << 8 | header[23]), 1080);
}

} // namespace
} // namespace inkvane
