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
        appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1440, 900), std::nullopt}});
        setExecutableDirectory(INKVANE_TEST_BIN_DIR);
        auto& service = CasementService::instance();
        service.windowManager = std::make_shared<WindowManager>();
        toolbar = new std::shared_ptr<RegularWindowController>(
            std::make_shared<RegularWindowController>(Size {32, 32}, std::string(CasementService::kToolbarTitle)));
        service.windowManager->add(
            KeyedWindow {.isMainWindow = true, .controller = *toolbar, .title = "Toolbar Window"});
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
            Size {700, 60});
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
    for (auto const& step : {Step {Tools::draw, Tools::draw}, Step {Tools::draw, Tools::cursor},
             Step {Tools::erase, Tools::erase}, Step {Tools::move, Tools::move}}) {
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
    EXPECT_EQ(seen, (std::vector<std::optional<Tools>> {std::nullopt, Tools::cursor}));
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
        SCOPED_TRACE(toString(c.chosen.value_or(Tools::cursor))
            + (c.mode == WindowV2ScreenshotMode::cropped ? " in mode 2" : " in mode 5"));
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

// Every icon of the toolbar in its colour on both themes: unselected tool icons and their dropdown arrows in black
// on the light toolbar and white on the dark one, a selected tool's white on the highlight, the toggles in the
// theme's icon colour.
TEST_F(ToolbarTest, IconsTakeTheirColoursOnBothThemes)
{
    auto& state = WindowV2State::instance();
    struct Case {
        bool dark;
        char const* icon;
        std::optional<Tools> selected;
        Color colour;
    };
    Case const cases[] {
        {false, "draw", std::nullopt, Color(0xFF000000)},
        {true, "draw", std::nullopt, Color(0xFFFFFFFF)},
        {false, "draw's arrow", std::nullopt, Color(0xFF000000)},
        {true, "draw's arrow", std::nullopt, Color(0xFFFFFFFF)},
        {false, "draw", Tools::draw, Color(0xFFFFFFFF)},
        {true, "draw", Tools::draw, Color(0xFFFFFFFF)},
        {false, "erase", std::nullopt, Color(0xFF000000)},
        {true, "erase", std::nullopt, Color(0xFFFFFFFF)},
        {false, "screenshot", std::nullopt, Color(0xFF000000)},
        {true, "screenshot", std::nullopt, Color(0xFFFFFFFF)},
        {false, "theme", std::nullopt, MyTheme::light().iconColor},
        {true, "theme", std::nullopt, MyTheme::dark().iconColor},
    };
    // Where each icon's 20-point box lies in the toolbar: tool icons are inset by 6 in their buttons, a dropdown
    // arrow follows the 28-point main part and its separator, the screenshot button comes 36 points after the move
    // button, and the theme toggle 36 and 32 points after the clear button that follows the eraser.
    auto const iconBox = [](std::string_view icon) {
        auto const offset = [](Tools tool) { return *DialogPositioningService::instance().getToolButtonOffset(tool); };
        if (icon == "draw")
            return offset(Tools::draw) + Offset {6, 6};
        if (icon == "draw's arrow")
            return offset(Tools::draw) + Offset {30, 9};
        if (icon == "erase")
            return offset(Tools::erase) + Offset {6, 6};
        if (icon == "screenshot")
            return offset(Tools::move) + Offset {42, 6};
        return offset(Tools::erase) + Offset {36 + 32 + 9 + 6, 6};
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.icon) + (c.dark ? " on dark" : " on light") + (c.selected ? ", selected" : ""));
        MyTheme const theme = MyTheme::forDarkMode(c.dark);
        state.setTool(c.selected.value_or(Tools::cursor));
        tester->pumpWidget(make<ThemeProvider>(
            theme, make<ToolbarWindowContent>(CasementService::instance().windowManager->windows().front())));
        tester->pump();
        Offset const box = iconBox(c.icon);
        auto const surface = tester->render();
        Color const behind = surface->pixel(int(box.dx) - 2, int(box.dy) - 2);
        // The icon's fullest pixel: the one farthest from what lies behind it.
        auto const distance = [](Color a, Color b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        Color fullest = behind;
        for (int y = int(box.dy); y < int(box.dy) + 20; ++y)
            for (int x = int(box.dx); x < int(box.dx) + 20; ++x)
                if (distance(surface->pixel(x, y), behind) > distance(fullest, behind))
                    fullest = surface->pixel(x, y);
        EXPECT_LE(distance(fullest, c.colour), 12) << std::hex << fullest.value << " behind " << behind.value;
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
