#include "engine/widgets/basic.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/test/widget_tester.hpp"
#include "engine/widgets/text.hpp"

#include <functional>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

using testing::WidgetTester;

WidgetRef box(double w, double h, KeyRef key = {}) { return make<SizedBox>(w, h, nullptr, std::move(key)); }

struct LayoutCase {
    char const* name;
    // Builds the tree with the probed widget carrying the key.
    std::function<WidgetRef(KeyRef)> tree;
    Size size;
    Offset position;
};

FlexConfig flex(MainAxisSize size, CrossAxisAlignment cross, double spacing = 0)
{
    FlexConfig c;
    c.mainAxisSize = size;
    c.crossAxisAlignment = cross;
    c.spacing = spacing;
    return c;
}

PositionedConfig at(double left, double top)
{
    PositionedConfig p;
    p.left = left;
    p.top = top;
    return p;
}

BoxDecoration bordered(double width)
{
    BoxDecoration d;
    d.border = Border::all(width);
    return d;
}

const LayoutCase kCases[] = {
    {"padding", [](KeyRef k) { return make<Padding>(EdgeInsets::all(8), box(20, 10, k)); }, {20, 10}, {8, 8}},
    {"row centres across",
        [](KeyRef k) {
            return make<Row>(
                flex(MainAxisSize::min, CrossAxisAlignment::center), WidgetList {box(10, 20), box(30, 10, k)});
        },
        {30, 10}, {10, 5}},
    {"column starts across",
        [](KeyRef k) {
            return make<Column>(
                flex(MainAxisSize::min, CrossAxisAlignment::start), WidgetList {box(10, 20), box(30, 10, k)});
        },
        {30, 10}, {0, 20}},
    {"intrinsic height stretches a row to its tallest child",
        [](KeyRef k) {
            return make<IntrinsicHeight>(make<Row>(flex(MainAxisSize::min, CrossAxisAlignment::stretch),
                WidgetList {make<SizedBox>(10.0, std::nullopt, nullptr, k), box(20, 30)}));
        },
        {10, 30}, {0, 0}},
    {"intrinsic width stretches a column to its widest child",
        [](KeyRef k) {
            return make<IntrinsicWidth>(make<Column>(flex(MainAxisSize::min, CrossAxisAlignment::stretch),
                WidgetList {make<SizedBox>(std::nullopt, 10.0, nullptr, k), box(50, 10)}));
        },
        {50, 10}, {0, 0}},
    {"expanded children share the width",
        [](KeyRef k) {
            return make<SizedBox>(100.0, 20.0,
                make<Row>(flex(MainAxisSize::max, CrossAxisAlignment::center, 8),
                    WidgetList {
                        make<Expanded>(box(1, 20)), make<Expanded>(make<SizedBox>(std::nullopt, 20.0, nullptr, k))}));
        },
        {46, 20}, {54, 0}},
    {"positioned fill takes the stack's size",
        [](KeyRef k) {
            return make<Stack>(StackConfig {},
                WidgetList {Positioned::fill(make<SizedBox>(std::nullopt, std::nullopt, nullptr, k)), box(50, 40)});
        },
        {50, 40}, {0, 0}},
    {"positioned by left and top",
        [](KeyRef k) {
            return make<Stack>(StackConfig {}, WidgetList {box(100, 100), make<Positioned>(at(5, 7), box(3, 4, k))});
        },
        {3, 4}, {5, 7}},
    {"wrap starts a new run",
        [](KeyRef k) {
            return make<ConstrainedBox>(BoxConstraints {0, 60, 0, kInfinity},
                make<Wrap>(WrapConfig {8, 8}, WidgetList {box(24, 24), box(24, 24), box(24, 24, k)}));
        },
        {24, 24}, {0, 32}},
    {"unconstrained box lets the child overflow",
        [](KeyRef k) {
            return make<SizedBox>(10.0, 10.0, make<UnconstrainedBox>(box(50, 50, k), Alignment::topLeft()));
        },
        {50, 50}, {0, 0}},
    {"container border pads its child",
        [](KeyRef k) {
            ContainerOptions o;
            o.padding = EdgeInsets::all(6);
            o.decoration = bordered(2);
            return make<Container>(o, box(10, 10, k));
        },
        {10, 10}, {8, 8}},
    {"center", [](KeyRef k) { return make<SizedBox>(100.0, 100.0, make<Center>(box(20, 20, k))); }, {20, 20}, {40, 40}},
    {"max width limit",
        [](KeyRef k) {
            return make<ConstrainedBox>(BoxConstraints {0, 250, 0, kInfinity}, make<SizedBox>(400.0, 10.0, nullptr, k));
        },
        {250, 10}, {0, 0}},
};

TEST(Layout, WidgetsSizeAndPlaceTheirChildren)
{
    for (auto const& c : kCases) {
        auto key = std::make_shared<GlobalKey>();
        WidgetTester tester(make<Align>(AlignConfig {Alignment::topLeft(), std::nullopt, std::nullopt}, c.tree(key)));
        RenderBox* probed = key->currentRenderBox();
        ASSERT_NE(probed, nullptr) << c.name;
        EXPECT_EQ(probed->size(), c.size) << c.name;
        EXPECT_EQ(probed->localToGlobal({}), c.position) << c.name;
    }
}

// The toolbar's content chain: a column of buttons measured by intrinsic boxes outside an unconstrained box.
TEST(Layout, IntrinsicBoxesAroundAnUnconstrainedBoxMeasureTheContent)
{
    auto key = std::make_shared<GlobalKey>();
    auto buttons = make<Padding>(EdgeInsets::all(8),
        make<IntrinsicWidth>(make<Column>(
            flex(MainAxisSize::min, CrossAxisAlignment::start), WidgetList {box(36, 32), box(20, 2), box(44, 32)})));
    auto stack = make<Stack>(StackConfig {}, WidgetList {Positioned::fill(box(1, 1)), buttons});
    WidgetTester tester(make<UnconstrainedBox>(
        make<IntrinsicHeight>(make<IntrinsicWidth>(make<Padding>(EdgeInsets {}, stack, key))), Alignment::topLeft()));
    EXPECT_EQ(key->currentRenderBox()->size(), (Size {60, 82}));
}

TEST(Layout, TextTakesItsMeasuredSizeAndIconsTheirSquare)
{
    auto text = std::make_shared<GlobalKey>();
    auto icon = std::make_shared<GlobalKey>();
    TextStyle style;
    style.fontSize = 18;
    WidgetTester tester(make<Align>(AlignConfig {Alignment::topLeft(), std::nullopt, std::nullopt},
        make<Column>(flex(MainAxisSize::min, CrossAxisAlignment::start),
            WidgetList {
                make<Text>("Draw Options", style, text), make<Icon>(IconData {0xE156}, 20.0, std::nullopt, icon)})));
    TextPainter reference("Draw Options", style);
    reference.layout();
    EXPECT_EQ(text->currentRenderBox()->size(), reference.size());
    EXPECT_EQ(icon->currentRenderBox()->size(), (Size {20, 20}));
    EXPECT_EQ(text->currentRenderBox()->getMaxIntrinsicWidth(kInfinity), reference.width());
}

} // namespace
} // namespace inkvane
