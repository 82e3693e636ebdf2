#include "logic/window_v2/tool_options_content.hpp"

#include "engine/widgets/test/widget_tester.hpp"
#include "engine/widgets/text.hpp"
#include "logic/theme_provider.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// The texts the panel shows, in tree order.
std::vector<std::string> textsOf(Element& root)
{
    std::vector<std::string> texts;
    std::function<void(Element&)> visit = [&](Element& element) {
        if (auto const* text = dynamic_cast<const Text*>(&element.widget()))
            texts.push_back(text->data());
        element.visitChildren(visit);
    };
    visit(root);
    return texts;
}

bool shows(std::vector<std::string> const& texts, std::string const& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class ToolOptionsPanel : public ::testing::Test {
protected:
    void SetUp() override { WindowV2State::instance().toolOptions.setValue(ToolOptions::defaults()); }

    std::vector<std::string> panelTexts(std::optional<Tools> tool)
    {
        testing::WidgetTester tester(make<ThemeProvider>(MyTheme::light(), make<ToolOptionsContent>(tool)), {300, 800});
        return textsOf(*tester.view().rootElement());
    }
};

TEST_F(ToolOptionsPanel, ShowsTheTitleAndTheGroupsOfTheTool)
{
    struct Case {
        std::optional<Tools> tool;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    for (auto const& c : {
             Case{Tools::draw, {"Draw Options", "PATTERN", "Solid", "WIDTH: 4", "COLOR"}, {"DIRECTION"}},
             Case{Tools::line, {"Line Options", "WIDTH: 4"}, {"DIRECTION"}},
             Case{Tools::arrows, {"Arrow Options", "DIRECTION", "One-sided", "Two-sided"}, {}},
             Case{Tools::shapes, {"Shape Options", "SHAPE", "Square", "Diamond", "STYLE", "BORDER", "WIDTH: 4"}, {}},
             Case{Tools::text, {"Text Options", "SIZE: 16", "TEXT COLOR", "BACKGROUND COLOR", "Bold"}, {}},
             Case{Tools::hightlight, {"Highlight Options", "WIDTH: 20", "COLOR"}, {"PATTERN"}},
             Case{Tools::erase, {"Tool Options"}, {"COLOR", "PATTERN"}},
             Case{std::nullopt, {"Tool Options"}, {"COLOR"}},
         }) {
        auto const texts = panelTexts(c.tool);
        for (auto const& text : c.shown)
            EXPECT_TRUE(shows(texts, text)) << text;
        for (auto const& text : c.absent)
            EXPECT_FALSE(shows(texts, text)) << text;
    }
}

TEST_F(ToolOptionsPanel, AWriterReplacesOnlyItsToolsRecordAndAlwaysNotifies)
{
    auto& options = WindowV2State::instance().toolOptions;
    int notified = 0;
    auto const listener = options.addListener([&] { ++notified; });
    updateStrokeOptions(Tools::draw, options.value().draw.copyWith({.strokeWidth = 12.0}));
    EXPECT_EQ(options.value().draw.strokeWidth, 12.0);
    EXPECT_EQ(options.value().line.strokeWidth, 4.0);
    EXPECT_EQ(options.value().arrows.strokeWidth, 4.0);
    updateStrokeOptions(Tools::erase, options.value().draw.copyWith({.strokeWidth = 2.0}));
    EXPECT_EQ(options.value().draw.strokeWidth, 12.0);
    // An equal record written again still notifies.
    updateTextOptions(options.value().text.copyWith({.isBold = true}));
    updateTextOptions(options.value().text.copyWith({.isBold = true}));
    EXPECT_EQ(notified, 3);
    options.removeListener(listener);
}

TEST(ToolOptionsContent, TheCheckMarkIsBlackOnLightSwatchesAndWhiteOnDarkOnes)
{
    struct Case {
        std::uint32_t swatch;
        std::uint32_t mark;
    };
    for (auto const& c : {Case{0xFFFFFFFF, 0xFF000000}, Case{0xFF000000, 0xFFFFFFFF}, Case{0xFFF44336, 0xFFFFFFFF},
             Case{0xFFFFEB3B, 0xFF000000}, Case{0xFF4CAF50, 0xFFFFFFFF}}) {
        EXPECT_EQ(ToolOptionsContent::checkMarkColor(Color(c.swatch)), Color(c.mark)) << std::hex << c.swatch;
    }
}

} // namespace
} // namespace inkvane
