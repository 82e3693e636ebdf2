#include "logic/window_v2/toolbar_window_content.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "engine/runtime/window_controller.hpp"
#include "engine/widgets/test/widget_tester.hpp"
#include "logic/theme_provider.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/dialog_positioning_service.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/session.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// The toolbar's content headless, over the real libCasement.so, in a view that shows window number 1.
class ToolbarTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        x11::forceHeadless();
        appkit::Screen::setHeadlessScreens({{{0, 0, 1440, 900}, std::nullopt}});
        setExecutableDirectory(INKVANE_TEST_BIN_DIR);
        auto& service = CasementService::instance();
        service.windowManager = std::make_shared<WindowManager>();
        toolbar = new std::shared_ptr<RegularWindowController>(std::make_shared<RegularWindowController>(
            Size{32, 32}, std::string(CasementService::kToolbarTitle)));
        service.windowManager->add(KeyedWindow{.isMainWindow = true, .controller = *toolbar, .title = "Toolbar Window"});
        ASSERT_TRUE(pumpUntil([] { return (*toolbar)->window()->isVisible(); }));
    }

    void SetUp() override
    {
        auto& state = WindowV2State::instance();
        state.setTool(Tools::cursor);
        state.openDialogTool.setValue(std::nullopt);
        tester = std::make_unique<testing::WidgetTester>(
            make<ThemeProvider>(MyTheme::light(),
                make<ToolbarWindowContent>(CasementService::instance().windowManager->windows().front())),
            Size{700, 60});
    }
    void TearDown() override { tester.reset(); }

    ToolbarWindowContentState& toolbarState()
    {
        ToolbarWindowContentState* found = nullptr;
        std::function<void(Element&)> visit = [&](Element& element) {
            if (auto* stateful = dynamic_cast<StatefulElement*>(&element))
                if (auto* toolbarState = dynamic_cast<ToolbarWindowContentState*>(&stateful->state()))
                    found = toolbarState;
            element.visitChildren(visit);
        };
        visit(*tester->view().rootElement());
        return *found;
    }

    std::vector<KeyedWindow> dialogs() const
    {
        std::vector<KeyedWindow> found;
        for (auto const& w : CasementService::instance().windowManager->windows())
            if (w.dialogType)
                found.push_back(w);
        return found;
    }

    std::unique_ptr<testing::WidgetTester> tester;
    static inline std::shared_ptr<RegularWindowController>* toolbar = nullptr; // lives as long as the process
};

TEST_F(ToolbarTest, ToolButtonsSelectTheirToolAndTheSameButtonReturnsToTheCursor)
{
    auto& state = WindowV2State::instance();
    auto& toolbar = toolbarState();
    EXPECT_EQ(toolbar.windowNumber(), 1);
    state.setTool(Tools::line);
    struct Step {
        Tools tap;
        Tools selected;
    };
    for (auto const& step : {Step{Tools::draw, Tools::draw}, Step{Tools::draw, Tools::cursor},
             Step{Tools::erase, Tools::erase}, Step{Tools::move, Tools::move}}) {
        toolbar.toggleTool(step.tap);
        EXPECT_EQ(state.selectedTool.value(), step.selected) << toString(step.tap);
    }
}

TEST_F(ToolbarTest, TheCursorButtonAlwaysTellsTheToolsListenersOfAChange)
{
    auto& state = WindowV2State::instance();
    std::vector<std::optional<Tools>> seen;
    auto const listener = state.selectedTool.addListener([&] { seen.push_back(state.selectedTool.value()); });
    toolbarState().handleCursorTap();
    state.selectedTool.removeListener(listener);
    EXPECT_EQ(seen, (std::vector<std::optional<Tools>>{std::nullopt, Tools::cursor}));
}

// Choosing a tool while a screenshot selection waits for its click ends the selection first, so that the overlay
// windows let the next click through (with the cursor) or draw (with a drawing tool), whichever mode started it.
TEST_F(ToolbarTest, ChoosingAToolEndsAScreenshotSelection)
{
    auto& state = WindowV2State::instance();
    auto& toolbar = toolbarState();
    struct Case {
        WindowV2ScreenshotMode mode;
        std::optional<Tools> chosen; // none: the cursor button
    };
    for (auto const& c : {Case {WindowV2ScreenshotMode::cropped, std::nullopt},
             Case {WindowV2ScreenshotMode::immediateCapture, std::nullopt},
             Case {WindowV2ScreenshotMode::cropped, Tools::draw},
             Case {WindowV2ScreenshotMode::immediateCapture, Tools::erase}}) {
        SCOPED_TRACE(toString(c.chosen.value_or(Tools::cursor)) + (c.mode == WindowV2ScreenshotMode::cropped ? " in mode 2" : " in mode 5"));
        state.startScreenshotToolMode();
        state.setScreenshotMode(c.mode);
        state.setTool(Tools::screenshot);
        if (c.chosen)
            toolbar.toggleTool(*c.chosen);
        else
            toolbar.handleCursorTap();
        EXPECT_FALSE(state.isScreenshotActive.value());
        EXPECT_EQ(state.screenshotMode(), std::nullopt);
        EXPECT_EQ(state.selectedTool.value(), c.chosen.value_or(Tools::cursor));
    }
}

TEST_F(ToolbarTest, ThemeAndLayoutButtonsFlipTheirFlags)
{
    auto& state = WindowV2State::instance();
    auto& toolbar = toolbarState();
    bool const dark = state.isDarkMode.value();
    toolbar.handleThemeTap();
    EXPECT_NE(state.isDarkMode.value(), dark);
    toolbar.handleThemeTap();
    EXPECT_FALSE(toolbar.isVertical());
    toolbar.handleLayoutTap();
    tester->pump();
    EXPECT_TRUE(toolbar.isVertical());
}

// The clear button's icon is drawn in the theme's foreground, so that it shows on the dark toolbar as on the light.
TEST_F(ToolbarTest, TheClearIconStandsOutOnBothThemes)
{
    for (bool dark : {false, true}) {
        MyTheme const theme = MyTheme::forDarkMode(dark);
        tester->pumpWidget(make<ThemeProvider>(
            theme, make<ToolbarWindowContent>(CasementService::instance().windowManager->windows().front())));
        tester->pump();
        // The clear button follows the eraser's 32 points and their 4-point gap; its icon is inset by 6.
        Offset const erase = *DialogPositioningService::instance().getToolButtonOffset(Tools::erase);
        auto const surface = tester->render();
        auto const luminance = [](Color c) { return (c.red() * 299 + c.green() * 587 + c.blue() * 114) / 1000; };
        int const background = luminance(theme.background);
        int contrast = 0;
        for (int y = int(erase.dy) + 6; y < int(erase.dy) + 26; ++y)
            for (int x = int(erase.dx) + 42; x < int(erase.dx) + 62; ++x)
                contrast = std::max(contrast, std::abs(luminance(surface->pixel(x, y)) - background));
        EXPECT_GT(contrast, 160) << (dark ? "dark" : "light");
    }
}

// A second dropdown tap of a tool within 300 ms does nothing; the first one creates the tool's dialog 50 ms later.
TEST_F(ToolbarTest, ADropdownTapOpensThePooledDialogAndASecondTapAtOnceIsIgnored)
{
    auto& toolbar = toolbarState();
    toolbar.handleDropdownTap(Tools::shapes);
    toolbar.handleDropdownTap(Tools::shapes);
    ASSERT_TRUE(pumpUntil([&] { return toolbar.hasPooledDialog(Tools::shapes); }));
    bool settled = false;
    Timer::run(std::chrono::milliseconds(60), [&] { settled = true; });
    ASSERT_TRUE(pumpUntil([&] { return settled; }));
    auto const open = dialogs();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].title, "Tool Options");
    EXPECT_EQ(open[0].controller->kind(), WindowController::Kind::dialog);
    EXPECT_EQ(WindowV2State::instance().openDialogTool.value(), Tools::shapes);
    EXPECT_EQ(WindowV2State::instance().selectedTool.value(), Tools::shapes);
    EXPECT_EQ(toolbar.currentDialogKey(), open[0].key);

    // Disposing of the toolbar destroys its pooled dialogs, whose clean-up leaves the registry.
    tester.reset();
    EXPECT_TRUE(dialogs().empty());
    EXPECT_FALSE(WindowV2State::instance().openDialogTool.value());
}

} // namespace
} // namespace inkvane
