#include "logic/window_v2/drawing_window_content.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "engine/widgets/windows.hpp"
#include "logic/window_v2/screenshot_mode_handler.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/test/test_support.hpp"
#include "logic/window_v2/services/window_v2_screenshot_service.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"
#include "platform/appkit/headless.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/session.hpp"
#include "testing/temporary_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace inkvane {
namespace {

namespace appkit = inkvane::appkit;
namespace fs = std::filesystem;

constexpr double kScreenHeight = 600;

// Headless, with the real libCasement.so and libGlimpser.so: one display of 800 x 600 points, the toolbar (window 1)
// and the overlay window of display 0, styled by the window-orchestration service as in the program.
class OverlayWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        x11::forceHeadless();
        appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 800, 600), std::nullopt}});
        setExecutableDirectory(INKVANE_TEST_BIN_DIR);
        auto& service = CasementService::instance();
        service.windowManager = std::make_shared<WindowManager>();
        auto add = [&](std::string title, Size size, std::optional<int> display) {
            auto controller = std::make_shared<RegularWindowController>(size, title);
            KeyedWindow window {
                .isMainWindow = true, .controller = controller, .title = title, .displayIndex = display};
            service.windowManager->add(window);
            return std::pair {window, controller};
        };
        add("Toolbar Window", {32, 32}, std::nullopt);
        auto const [overlay, controller] = add("Drawing Window 0", {800, 600}, 0);
        s_window = new std::shared_ptr<appkit::Window>(controller->window());
        runWidget(make<ViewCollection>(
            WidgetList {make<RegularWindow>(controller, make<DrawingWindowContent>(overlay, service.windowManager))}));
        ASSERT_TRUE(pumpUntil([] {
            return window().isVisible() && window().alphaValue() == 1.0
                && window().frame() == appkit::Rect {0, 0, 800, 600};
        }));
    }

    void SetUp() override
    {
        state().setTool(Tools::cursor);
        ASSERT_TRUE(pumpUntil([] { return window().ignoresMouseEvents(); }));
    }
    static appkit::Window& window() { return **s_window; }
    static WindowV2State& state() { return WindowV2State::instance(); }
    static std::shared_ptr<WindowManager> registry() { return CasementService::instance().windowManager; }

    // A mouse event at a point of the overlay window (top-left points).
    static void mouse(appkit::EventType type, Offset at)
    {
        appkit::headless::injectMouseEvent(type, {at.dx, kScreenHeight - at.dy});
    }
    static void dragTo(Offset from, Offset to)
    {
        mouse(appkit::EventType::leftMouseDown, from);
        mouse(appkit::EventType::leftMouseDragged, (from + to) / 2);
        mouse(appkit::EventType::leftMouseDragged, to);
        mouse(appkit::EventType::leftMouseUp, to);
    }

    std::vector<fs::path> files() const
    {
        std::vector<fs::path> found;
        fs::path const folder = m_home.path() / "Pictures" / "Inkvane";
        if (fs::exists(folder))
            for (auto const& entry : fs::directory_iterator(folder))
                found.push_back(entry.path());
        return found;
    }
    // The width and height in a PNG file's header.
    static std::pair<int, int> pngSize(fs::path const& file)
    {
        std::ifstream in(file, std::ios::binary);
        unsigned char header[24] = {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        auto word
            = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
        return {word(16), word(20)};
    }

    static inline std::shared_ptr<appkit::Window>* s_window = nullptr; // lives as long as the process

    inkvane::testing::TemporaryHome m_home {"overlay-window"};
    WindowV2ScreenshotService m_screenshots {state()};
    ScreenshotModeHandler m_modes {registry(), m_screenshots, state()};
};

TEST_F(OverlayWindowTest, TheWindowFindsItsNumberAndLetsClicksThroughOnlyForTheCursorTool)
{
    auto const number = registry()->windows().at(1).windowNumber;
    ASSERT_TRUE(number);
    EXPECT_EQ(Casement::instance().getTitle(*number), "Drawing Window 0");
    EXPECT_EQ(state().getWindowPosition(*number), (Offset {0, 0}));

    struct Step {
        std::optional<Tools> tool;
        bool screenshot;
        bool ignores;
    };
    for (Step const s : {Step {Tools::move, false, false}, Step {Tools::cursor, false, true},
             Step {Tools::cursor, true, false}, Step {std::nullopt, false, true}, Step {Tools::draw, false, false}}) {
        state().setTool(s.tool);
        state().isScreenshotActive.setValue(s.screenshot);
        EXPECT_TRUE(pumpUntil([&] { return window().ignoresMouseEvents() == s.ignores; }))
            << (s.tool ? toString(*s.tool) : "no tool") << (s.screenshot ? " in a screenshot" : "");
    }

    // Clicks reach the window only while it takes them.
    auto const before = state().strokeStore.size();
    dragTo({100, 300}, {200, 300});
    ASSERT_TRUE(pumpUntil([&] { return state().strokeStore.size() == before + 1; }));
    state().setTool(Tools::cursor);
    ASSERT_TRUE(pumpUntil([] { return window().ignoresMouseEvents(); }));
    state().setTool(Tools::draw);
    state().setTool(Tools::cursor);
    dragTo({100, 400}, {200, 400});
    ASSERT_TRUE(pumpUntil([] { return window().ignoresMouseEvents(); }));
    EXPECT_EQ(state().strokeStore.size(), before + 1);
}

TEST_F(OverlayWindowTest, ADraggedSelectionIsSavedAsAPngAndTheWindowsLetClicksThroughAgain)
{
    for (ScreenshotMode const mode : {ScreenshotMode::cropped, ScreenshotMode::immediateCapture}) {
        SCOPED_TRACE(toString(mode));
        auto const before = files().size();
        m_modes.receiveScreenshotMode(mode);
        ASSERT_TRUE(pumpUntil([] { return state().isScreenshotActive.value() && !window().ignoresMouseEvents(); },
            std::chrono::seconds(20)));
        EXPECT_EQ(state().selectedTool.value(), Tools::screenshot);
        dragTo({300, 200}, {100, 100});
        ASSERT_TRUE(pumpUntil(
            [&] { return files().size() == before + 1 && window().ignoresMouseEvents(); }, std::chrono::seconds(20)));
        EXPECT_EQ(state().selectedTool.value(), Tools::cursor);
        EXPECT_FALSE(state().isScreenshotActive.value());
        auto const all = files();
        auto const saved = *std::max_element(all.begin(), all.end());
        EXPECT_TRUE(saved.filename().string().starts_with("inkvane_screenshot_")) << saved;
        EXPECT_EQ(pngSize(saved), (std::pair {200, 100}));
    }
}

TEST_F(OverlayWindowTest, AClickOnTheBareDesktopSavesNothingAndStillEndsTheScreenshot)
{
    m_modes.receiveScreenshotMode(ScreenshotMode::cropped);
    ASSERT_TRUE(pumpUntil([] { return !window().ignoresMouseEvents() && state().isScreenshotActive.value(); }));
    ::testing::internal::CaptureStdout();
    mouse(appkit::EventType::leftMouseDown, {100, 100});
    mouse(appkit::EventType::leftMouseUp, {102, 101});
    bool const ended
        = pumpUntil([] { return state().selectedTool.value() == Tools::cursor; }, std::chrono::seconds(20));
    std::string const out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ended);
    EXPECT_NE(out.find("[DrawingWindow] Mode 2: Region drag - no screenshot saved"), std::string::npos) << out;
    EXPECT_FALSE(state().isScreenshotActive.value()) << "a save that returned early does not leave it running";
    EXPECT_FALSE(state().screenshotMode());
    EXPECT_TRUE(pumpUntil([] { return window().ignoresMouseEvents(); }));
    EXPECT_TRUE(files().empty());
}

TEST_F(OverlayWindowTest, ASecondaryPressCancelsTheSelectionWithoutSaving)
{
    m_modes.receiveScreenshotMode(ScreenshotMode::cropped);
    ASSERT_TRUE(pumpUntil([] { return !window().ignoresMouseEvents() && state().isScreenshotActive.value(); }));
    mouse(appkit::EventType::leftMouseDown, {100, 100});
    mouse(appkit::EventType::leftMouseDragged, {150, 150});
    mouse(appkit::EventType::rightMouseDown, {150, 150});
    ASSERT_TRUE(pumpUntil([] { return window().ignoresMouseEvents(); }));
    mouse(appkit::EventType::rightMouseUp, {150, 150});
    mouse(appkit::EventType::leftMouseUp, {150, 150});
    EXPECT_FALSE(state().isScreenshotActive.value());
    EXPECT_FALSE(state().selectionStart);
    EXPECT_EQ(state().selectedTool.value(), Tools::cursor);
    EXPECT_TRUE(files().empty());
}

TEST_F(OverlayWindowTest, FullScreenModesSaveTheDesktopAndGiveBackTheClickThrough)
{
    for (ScreenshotMode const mode : {ScreenshotMode::fullscreen, ScreenshotMode::repeatLastRegion}) {
        SCOPED_TRACE(toString(mode));
        auto const before = files().size();
        m_modes.receiveScreenshotMode(mode);
        ASSERT_TRUE(pumpUntil(
            [&] { return files().size() == before + 1 && window().ignoresMouseEvents(); }, std::chrono::seconds(20)));
        auto const all = files();
        auto const saved = *std::max_element(all.begin(), all.end());
        EXPECT_TRUE(saved.filename().string().starts_with("inkvane_fullscreen_")) << saved;
        EXPECT_EQ(pngSize(saved), (std::pair {800, 600}));
    }
}

// Hotkeys pressed while a mode runs: a new mode ends the selection in progress, an instant one still saves, and in
// the end the windows let clicks through exactly when the cursor tool is selected.
TEST_F(OverlayWindowTest, AModeStartedDuringAnotherLeavesNoStuckSelection)
{
    struct Case {
        std::vector<ScreenshotMode> modes;
        std::size_t filesAfter;
        bool selectingAfter;
    };
    Case const cases[] {
        {{ScreenshotMode::cropped, ScreenshotMode::repeatLastRegion}, 1, false},
        {{ScreenshotMode::immediateCapture, ScreenshotMode::fullscreen}, 1, false},
        {{ScreenshotMode::fullscreen, ScreenshotMode::fullscreen, ScreenshotMode::fullscreen}, 3, false},
        {{ScreenshotMode::fullscreen, ScreenshotMode::cropped}, 1, true},
        {{ScreenshotMode::immediateCapture, ScreenshotMode::immediateCapture}, 0, true},
    };
    for (auto const& c : cases) {
        std::string name;
        for (auto mode : c.modes)
            name += toString(mode) + " ";
        SCOPED_TRACE(name);
        auto const before = files().size();
        for (auto mode : c.modes)
            m_modes.receiveScreenshotMode(mode);
        auto const settled = [&] {
            bool const selecting = state().isScreenshotActive.value();
            return files().size() == before + c.filesAfter && selecting == c.selectingAfter
                && window().ignoresMouseEvents() == !selecting
                && state().selectedTool.value() == (selecting ? Tools::screenshot : Tools::cursor);
        };
        ASSERT_TRUE(pumpUntil(settled, std::chrono::seconds(20)));
        pumpUntil([] { return false; }, std::chrono::milliseconds(100)); // nothing left running undoes it
        ASSERT_TRUE(settled());
        if (!c.selectingAfter)
            continue;
        // Escape in the overlay window ends the selection as the hint says.
        appkit::headless::injectKeyEvent(appkit::EventType::keyDown, XK_Escape);
        appkit::headless::injectKeyEvent(appkit::EventType::keyUp, XK_Escape);
        ASSERT_TRUE(pumpUntil([] { return !state().screenshotMode() && window().ignoresMouseEvents(); }));
        EXPECT_EQ(state().selectedTool.value(), Tools::cursor);
    }
}

TEST_F(OverlayWindowTest, ASaveThatFailsSaysWhyEndsTheScreenshotAndTheNextOneIsSaved)
{
    fs::path const folder = m_home.path() / "Pictures" / "Inkvane";
    {
        testing_support::UnwritableFolder unwritable(folder);
        if (!unwritable.ok())
            GTEST_SKIP() << "no way to make a folder unwritable here";
        ::testing::internal::CaptureStdout();
        m_modes.receiveScreenshotMode(ScreenshotMode::cropped);
        ASSERT_TRUE(pumpUntil([] { return state().isScreenshotActive.value() && !window().ignoresMouseEvents(); },
            std::chrono::seconds(20)));
        dragTo({300, 200}, {100, 100});
        bool const ended
            = pumpUntil([] { return state().selectedTool.value() == Tools::cursor && window().ignoresMouseEvents(); },
                std::chrono::seconds(20));
        std::string const out = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ended) << out;
        EXPECT_NE(out.find("[ScreenshotService] \u274C ERROR: Save failed - Cannot create a file in " + folder.string()
                      + ": "),
            std::string::npos)
            << out;
        EXPECT_FALSE(state().isScreenshotActive.value());
        EXPECT_FALSE(state().screenshotMode());
        EXPECT_TRUE(files().empty());
    }
    m_modes.receiveScreenshotMode(ScreenshotMode::fullscreen);
    EXPECT_TRUE(
        pumpUntil([&] { return files().size() == 1 && window().ignoresMouseEvents(); }, std::chrono::seconds(20)));
}

} // namespace
} // namespace inkvane
