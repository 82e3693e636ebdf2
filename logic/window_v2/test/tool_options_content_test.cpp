#include "logic/window_v2/tool_options_content.hpp"

#include "engine/widgets/slider.hpp"
#include "engine/widgets/test/widget_tester.hpp"
#include "engine/widgets/text.hpp"
#include "logic/theme_provider.hpp"
#include "logic/window_v2/drawing_window_content.hpp"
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
             Case {Tools::draw, {"Draw Options", "PATTERN", "Solid", "WIDTH: 4", "COLOR"}, {"DIRECTION"}},
             Case {Tools::line, {"Line Options", "WIDTH: 4"}, {"DIRECTION"}},
             Case {Tools::arrows, {"Arrow Options", "DIRECTION", "One-sided", "Two-sided"}, {}},
             Case {Tools::shapes, {"Shape Options", "SHAPE", "Square", "Diamond", "STYLE", "BORDER", "WIDTH: 4"}, {}},
             Case {Tools::text, {"Text Options", "SIZE: 16", "TEXT COLOR", "BACKGROUND COLOR", "Bold"}, {}},
             Case {Tools::hightlight, {"Highlight Options", "WIDTH: 20", "COLOR"}, {"PATTERN"}},
             Case {Tools::erase, {"Tool Options"}, {"COLOR", "PATTERN"}},
             Case {std::nullopt, {"Tool Options"}, {"COLOR"}},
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

// Where the first widget a test picks out of the tree lies in the tester's view, or none.
std::optional<Rect> boxOf(Element& root, std::function<bool(Widget const&)> const& picks)
{
    std::optional<Rect> found;
    std::function<void(Element&)> visit = [&](Element& element) {
        if (found)
            return;
        if (picks(element.widget())) {
            if (RenderBox* box = element.findRenderObject()) {
                Offset const topLeft = box->localToGlobal({0, 0});
                found = Rect::fromLTWH(topLeft.dx, topLeft.dy, box->size().width, box->size().height);
            }
            return;
        }
        element.visitChildren(visit);
    };
    visit(root);
    return found;
}

// Every kind of control of the panel writes the shared options that the next mark of an overlay window is made with.
TEST_F(ToolOptionsPanel, EachControlChangesTheNextMark)
{
    auto const labelled = [](std::string text) {
        return [text](Widget const& w) {
            auto const* label = dynamic_cast<Text const*>(&w);
            return label && label->data() == text;
        };
    };
    auto const slider = [](Widget const& w) { return dynamic_cast<Slider const*>(&w) != nullptr; };
    auto const centre = [](Rect r) { return r.center(); };
    struct Case {
        char const* name;
        Tools tool;
        std::function<bool(Widget const&)> control;
        std::function<Offset(Rect)> at; // where in the control's box the tap goes
        std::function<void(Stroke const&)> check;
    };
    Case const cases[] {
        {"pen pattern", Tools::draw, labelled("Dashed"), centre,
            [](Stroke const& s) { EXPECT_EQ(s.strokePattern, StrokePattern::dashed); }},
        {"pen width", Tools::draw, slider,
            [](Rect r) {
                return Offset {r.right - Slider::kTrackInset, r.center().dy};
            },
            [](Stroke const& s) { EXPECT_EQ(s.width, 20.0); }},
        // The second swatch, green: the swatches of 24 points, 8 apart, start 8 points under their label.
        {"line colour", Tools::line, labelled("COLOR"),
            [](Rect r) {
                return Offset {r.left + 44, r.bottom + 20};
            },
            [](Stroke const& s) { EXPECT_EQ(s.color, Color(0xFF4CAF50)); }},
        {"arrow direction", Tools::arrows, labelled("Two-sided"), centre,
            [](Stroke const& s) { EXPECT_EQ(s.twoSidedArrow, true); }},
        {"shape", Tools::shapes, labelled("Circle"), centre,
            [](Stroke const& s) { EXPECT_EQ(s.shapeKind, ShapeKind::circle); }},
        {"shape style", Tools::shapes, labelled("Stroke"), centre,
            [](Stroke const& s) { EXPECT_EQ(s.fillStyle, ShapeFillStyle::stroke); }},
        {"highlighter width", Tools::hightlight, slider,
            [](Rect r) {
                return Offset {r.left + Slider::kTrackInset, r.center().dy};
            },
            [](Stroke const& s) { EXPECT_EQ(s.width, 5.0); }},
    };
    auto& state = WindowV2State::instance();
    auto registry = std::make_shared<WindowManager>();
    KeyedWindow window {.title = "Drawing Window 0", .displayIndex = 0};
    registry->add(window);
    testing::WidgetTester overlay(make<DrawingWindowContent>(window, registry), {400, 300});
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTester panel(
            make<ThemeProvider>(MyTheme::light(), make<ToolOptionsContent>(c.tool)), {300, 800});
        auto const box = boxOf(*panel.view().rootElement(), c.control);
        ASSERT_TRUE(box);
        panel.tap(c.at(*box));
        state.setTool(c.tool);
        overlay.pump();
        auto const before = state.strokeStore.size();
        overlay.pointer(PointerEventType::down, {50, 50});
        overlay.pointer(PointerEventType::move, {150, 120});
        overlay.pointer(PointerEventType::up, {150, 120}, 0);
        overlay.pump();
        ASSERT_EQ(state.strokeStore.size(), before + 1);
        c.check(*(state.strokeStore.strokesById().end() - 1)->stroke);
        state.toolOptions.setValue(ToolOptions::defaults());
    }
}

TEST(ToolOptionsContent, TheCheckMarkIsBlackOnLightSwatchesAndWhiteOnDarkOnes)
{
    struct Case {
        std::uint32_t swatch;
        std::uint32_t mark;
    };
    for (auto const& c : {Case {0xFFFFFFFF, 0xFF000000}, Case {0xFF000000, 0xFFFFFFFF}, Case {0xFFF44336, 0xFFFFFFFF},
             Case {0xFFFFEB3B, 0xFF000000}, Case {0xFF4CAF50, 0xFFFFFFFF}}) {
        EXPECT_EQ(ToolOptionsContent::checkMarkColor(Color(c.swatch)), Color(c.mark)) << std::hex << c.swatch;
    }
}

} // namespace
} // namespace inkvane
