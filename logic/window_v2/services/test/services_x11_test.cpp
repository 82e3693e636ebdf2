#include "engine/foundation/event_loop.hpp"
#include "engine/painting/image.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "engine/runtime/window_controller.hpp"
#include "logic/services/hotkey_service.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/test/test_support.hpp"
#include "logic/window_v2/services/test/x11_pictures.hpp"
#include "logic/window_v2/services/window_v2_screenshot_service.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"
#include "packages/glimpser/lib/glimpser.hpp"
#include "packages/keychord/lib/keychord.hpp"
#include "platform/appkit/window.hpp"
#include "platform/coregraphics/window_level.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/xtest_client.hpp"
#include "testing/xvfb_server.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <unistd.h>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace inkvane {
namespace {

using inkvane::testing::pressHotkey;

template <typename T> T await(Future<T> future)
{
    std::optional<T> result;
    future.then([&](T const& value) { result = value; });
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }, std::chrono::seconds(20)));
    return result.value_or(T {});
}

bool printed(std::string const& out, std::string const& line)
{
    return testing_support::contains(testing_support::linesOf(out), line);
}

using testing_support::ColourWindow;
using testing_support::PngSummary;
using testing_support::readPng;

class ServicesX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(640, 480)) << server.error();
        setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    }

    inkvane::testing::XvfbServer server;
    inkvane::testing::TemporaryHome home;
};

// First in the program: the toolbar must be the first window Casement numbers.
TEST_F(ServicesX11Test, ARealToolbarWindowIsStyledWhenShown)
{
    auto& service = CasementService::instance();
    service.windowManager = std::make_shared<WindowManager>();
    auto toolbar = std::make_shared<RegularWindowController>(Size {32, 32}, "Toolbar Window");
    service.windowManager->add(KeyedWindow {.isMainWindow = true, .controller = toolbar, .title = "Toolbar Window"});
    auto window = toolbar->window();
    auto const highest = coregraphics::windowLevelForKey(14);
    ASSERT_TRUE(pumpUntil([&] { return window->isVisible() && window->level() == highest + 3; }));
    EXPECT_EQ(Casement::instance().getTitle(1), "Toolbar Window");
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_EQ(window->styleMask() & appkit::style::resizable, 0u);

    // On the X server: mapped, centred on the 640 x 480 screen.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto const id = static_cast<xcb_window_t>(window->windowNumber());
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    bool placed = pumpUntil([&] {
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr), std::free);
        std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, id, root, 0, 0), nullptr), std::free);
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && at && at->dst_x == (640 - 32) / 2;
    });
    EXPECT_TRUE(placed);
    xcb_disconnect(c);
}

TEST_F(ServicesX11Test, ScreenshotsOfARealWindowAreWrittenAsPngsOfItsPixels)
{
    ColourWindow red(0xFF0000, 20, 30, 100, 80, "Red Notes");
    WindowV2State state;
    WindowV2ScreenshotService screenshots(state);

    // A dragged region, cropped out of the desktop image.
    state.startScreenshotToolMode();
    ASSERT_TRUE(await(screenshots.captureFullDesktop()));
    ASSERT_EQ(state.capturedImage->width(), 640);
    state.selectionStart = Offset {120, 110};
    state.selectionEnd = Offset {20, 30};
    auto const region = await(screenshots.saveCapturedImage());
    ASSERT_TRUE(region);
    PngSummary png = readPng(*region);
    EXPECT_EQ(png.width, 100);
    EXPECT_EQ(png.height, 80);
    EXPECT_EQ(png.colours, std::set<std::uint32_t> {0xFF0000});
    EXPECT_EQ(png.colourType, 6) << "RGBA, also for an opaque picture";

    // A clicked window, captured by itself.
    state.startScreenshotToolMode();
    ::testing::internal::CaptureStdout();
    bool listed = false;
    screenshots.enumerateWindows().then([&] { listed = true; });
    ASSERT_TRUE(pumpUntil([&] { return listed; }));
    screenshots.updateHoveredWindow({50, 50});
    ASSERT_EQ(state.hoveredWindowTitle, "Red Notes");
    auto const window = await(screenshots.captureHoveredWindow());
    std::string const out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(window) << out;
    EXPECT_TRUE(window->starts_with(home.path().string() + "/Pictures/Inkvane/inkvane_window_")) << *window;
    EXPECT_TRUE(printed(out, "[ScreenshotService] Window captured (native method): " + *window)) << out;
    png = readPng(*window);
    EXPECT_EQ(png.width, 100);
    EXPECT_EQ(png.height, 80);
    EXPECT_EQ(png.colours, std::set<std::uint32_t> {0xFF0000});
    EXPECT_EQ(png.colourType, 6);
    EXPECT_FALSE(state.isScreenshotActive.value());
}

// Three monitors: the main one of 1920 x 1080 below another of that size, and one of 3840 x 2160 right of both, each
// with a window of its own colour. A selection or a window on any of them is cut from its own pixels; the full
// screenshot is the main display's.
TEST(ServicesX11Displays, SelectionsAndWindowsOnEveryDisplayAreCutFromThatDisplaysPixels)
{
    inkvane::testing::XvfbServer server;
    ASSERT_TRUE(server.start(5760, 2160)) << server.error();
    ASSERT_TRUE(server.setMonitors({PixelRect::fromXYWH(0, 1080, 1920, 1080), PixelRect::fromXYWH(1920, 0, 3840, 2160),
        PixelRect::fromXYWH(0, 0, 1920, 1080)}))
        << server.error();
    setExecutableDirectory(INKVANE_TEST_BIN_DIR);
    inkvane::testing::TemporaryHome home;
    Casement::instance().init();
    ASSERT_TRUE(pumpUntil([] { return Casement::instance().getDisplayCount() == 3; }));
    ColourWindow red(0xFF0000, 100, 1180, 300, 200, "On the main display");
    ColourWindow green(0x00FF00, 2000, 100, 400, 300, "On the big display");
    ColourWindow blue(0x0000FF, 100, 100, 300, 200, "On the top display");

    WindowV2State state;
    WindowV2ScreenshotService screenshots(state);
    struct Case {
        Offset start, end; // desktop points, from the main display's corner: the root's pixels less (0, 1080)
        std::uint32_t colour;
    };
    for (Case const c : {Case {{150, 120}, {350, 220}, 0xFF0000}, Case {{2100, -930}, {2300, -730}, 0x00FF00},
             Case {{350, -830}, {150, -930}, 0x0000FF}}) {
        SCOPED_TRACE(std::to_string(c.colour));
        ASSERT_TRUE(await(screenshots.captureFullDesktop(Glimpser::DesktopArea::allDisplays)));
        EXPECT_EQ(state.capturedImage->width(), 5760);
        state.startScreenshotToolMode();
        state.selectionStart = c.start;
        state.selectionEnd = c.end;
        auto const region = await(screenshots.saveCapturedImage());
        ASSERT_TRUE(region);
        PngSummary const png = readPng(*region);
        EXPECT_EQ(png.width, 200);
        EXPECT_EQ(png.height, std::abs(c.end.dy - c.start.dy));
        EXPECT_EQ(png.colours, std::set<std::uint32_t> {c.colour});
    }

    // A window clicked in the immediate mode is cut from the frozen desktop at its place.
    state.setScreenshotMode(WindowV2ScreenshotMode::immediateCapture);
    ASSERT_TRUE(await(screenshots.captureFullDesktop(Glimpser::DesktopArea::allDisplays)));
    state.isScreenshotActive.setValue(true);
    screenshots.updateHoveredWindow({2200, -880});
    ASSERT_EQ(state.hoveredWindowTitle, "On the big display");
    auto const window = await(screenshots.captureHoveredWindow());
    ASSERT_TRUE(window);
    PngSummary png = readPng(*window);
    EXPECT_EQ(png.width, 400);
    EXPECT_EQ(png.height, 300);
    EXPECT_EQ(png.colours, std::set<std::uint32_t> {0x00FF00});

    ASSERT_TRUE(await(screenshots.captureFullDesktop()));
    auto const full = await(screenshots.saveFullDesktopScreenshot());
    ASSERT_TRUE(full);
    png = readPng(*full);
    EXPECT_EQ(png.width, 1920);
    EXPECT_EQ(png.height, 1080);
    EXPECT_TRUE(png.colours.contains(0xFF0000));
    EXPECT_FALSE(png.colours.contains(0x00FF00) || png.colours.contains(0x0000FF));
}

// Only other programs' windows are offered for picking: never the system's own, nor untitled or desktop-shell ones.
TEST_F(ServicesX11Test, TheWindowListLeavesOutOurOwnAndTheShellsWindows)
{
    std::vector<std::unique_ptr<ColourWindow>> windows;
    for (char const* title : {"Drawing Window 0", "Toolbar Window", "My INKVANE notes", "", "Program Manager",
             "Windows Shell Experience Host", "Search", "Taskbar", "Notes", "Research notes"})
        windows.push_back(std::make_unique<ColourWindow>(0x808080, 10, 10, 50, 50, title));
    WindowV2State state;
    WindowV2ScreenshotService screenshots(state);
    bool listed = false;
    screenshots.enumerateWindows().then([&] { listed = true; });
    ASSERT_TRUE(pumpUntil([&] { return listed; }));
    std::set<std::string> titles;
    for (auto const& w : state.cachedWindows)
        titles.insert(w.title);
    EXPECT_EQ(titles, std::set<std::string> {"Notes"}) << "\"search\" is looked for anywhere in the title";
}

TEST_F(ServicesX11Test, TheFiveHotkeysDeliverTheirModesAndASecondInitOnlySwapsTheCallback)
{
    std::vector<ScreenshotMode> first;
    auto& hotkeys = HotkeyService::instance();
    hotkeys.init([&](ScreenshotMode m) { first.push_back(m); });
    ASSERT_TRUE(hotkeys.isInitialized());
    for (int digit = 1; digit <= 5; ++digit)
        pressHotkey(digit);
    ASSERT_TRUE(pumpUntil([&] { return first.size() == 5; })) << first.size();
    EXPECT_EQ(first,
        (std::vector<ScreenshotMode> {ScreenshotMode::fullscreen, ScreenshotMode::cropped,
            ScreenshotMode::videoRecording, ScreenshotMode::repeatLastRegion, ScreenshotMode::immediateCapture}));

    std::vector<ScreenshotMode> second;
    hotkeys.init([&](ScreenshotMode m) { second.push_back(m); });
    pressHotkey(3);
    ASSERT_TRUE(pumpUntil([&] { return !second.empty(); }));
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(second, std::vector<ScreenshotMode> {ScreenshotMode::videoRecording}) << "one subscription";
    EXPECT_EQ(first.size(), 5u);

    ::testing::internal::CaptureStdout();
    hotkeys.triggerScreenshotMode(ScreenshotMode::immediateCapture);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        "[HotkeyService] Triggering screenshot mode: ScreenshotMode.immediateCapture\n");
    EXPECT_EQ(second.back(), ScreenshotMode::immediateCapture);
    EXPECT_EQ(screenshotModeForHotkey(6), std::nullopt);
}

} // namespace
} // namespace inkvane
