#include "engine/painting/canvas.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/layout_builder.hpp"
#include "engine/widgets/test/widget_tester.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

using testing::WidgetTester;

WidgetRef topLeft(WidgetRef child)
{
    return make<Align>(AlignConfig {Alignment::topLeft(), std::nullopt, std::nullopt}, child);
}

TEST(Paint, DecorationsFillRoundedAndCircularShapesWithTheirBorderInside)
{
    BoxDecoration rounded;
    rounded.color = Color(0xFFFF0000);
    rounded.border = Border::all(2, Color(0xFF0000FF));
    rounded.borderRadius = BorderRadius::all(8);
    BoxDecoration circle;
    circle.color = Color(0xFF00FF00);
    circle.shape = BoxShape::circle;
    WidgetTester tester(topLeft(make<Row>(FlexConfig {},
        WidgetList {make<DecoratedBox>(rounded, make<SizedBox>(40.0, 40.0)),
            make<DecoratedBox>(circle, make<SizedBox>(24.0, 24.0))})));
    auto pixels = tester.render();
    struct Probe {
        int x, y;
        Color expected;
    } const probes[] = {
        {20, 20, Color(0xFFFF0000)}, // fill
        {20, 0, Color(0xFF0000FF)}, // top border
        {39, 20, Color(0xFF0000FF)}, // right border, inside the box
        {0, 0, Color(0)}, // outside the rounded corner
        {52, 12, Color(0xFF00FF00)}, // circle centre
        {41, 1, Color(0)}, // outside the circle
    };
    for (auto const& p : probes)
        EXPECT_EQ(pixels->pixel(p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST(Paint, ClipsCutTheirChildToTheirShape)
{
    WidgetTester tester(topLeft(make<Row>(FlexConfig {},
        WidgetList {
            make<ClipRRect>(BorderRadius::all(12), make<SizedBox>(40.0, 40.0, make<ColoredBox>(Color(0xFFFF0000)))),
            make<SizedBox>(10.0, 10.0,
                make<ClipRect>(make<UnconstrainedBox>(
                    make<SizedBox>(30.0, 30.0, make<ColoredBox>(Color(0xFF00FF00))), Alignment::topLeft())))})));
    auto pixels = tester.render();
    EXPECT_EQ(pixels->pixel(1, 1).alpha(), 0);
    EXPECT_EQ(pixels->pixel(20, 20), Color(0xFFFF0000));
    EXPECT_EQ(pixels->pixel(45, 20), Color(0xFF00FF00));
    EXPECT_EQ(pixels->pixel(55, 20).alpha(), 0) << "the overflow is clipped";
}

class CountingPainter final : public CustomPainter {
public:
    CountingPainter(int version, int* paints)
        : version(version)
        , paints(paints)
    {
    }
    void paint(Canvas& canvas, Size size) const override
    {
        ++*paints;
        Paint p;
        p.color = Color(0xFF000000);
        canvas.drawRect(Rect::fromLTWH(0, 0, size.width, size.height), p);
    }
    bool shouldRepaint(CustomPainter const& old) const override
    {
        return static_cast<CountingPainter const&>(old).version != version;
    }
    int version;
    int* paints;
};

TEST(Paint, CustomPaintRepaintsOnlyWhenThePainterSaysSoAndIdleFramesPaintNothing)
{
    int paints = 0;
    auto tree = [&](int version) {
        return make<CustomPaint>(std::make_shared<CountingPainter>(version, &paints), SizedBox::expand());
    };
    WidgetTester tester(tree(1));
    tester.render();
    EXPECT_EQ(paints, 1);
    tester.pump();
    EXPECT_FALSE(tester.view().needsPaint()) << "an idle frame";
    tester.pumpWidget(tree(1));
    EXPECT_FALSE(tester.view().needsPaint()) << "a new painter that paints the same";
    tester.pumpWidget(tree(2));
    EXPECT_TRUE(tester.view().needsPaint());
    auto pixels = tester.render();
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(pixels->pixel(399, 299), Color(0xFF000000)) << "the painter fills the view";
}

// Repaints a rectangle of its own that moves with its version.
class RegionPainter final : public CustomPainter {
public:
    explicit RegionPainter(int version)
        : version(version)
    {
    }
    void paint(Canvas&, Size) const override {}
    bool shouldRepaint(CustomPainter const& old) const override
    {
        return static_cast<RegionPainter const&>(old).version != version;
    }
    std::optional<Rect> repaintRegion(CustomPainter const&, Size) const override
    {
        if (version < 0)
            return std::nullopt;
        return Rect::fromLTWH(version, 2, 5, 5);
    }
    int version;
};

TEST(Paint, ThePainterOfABoxNamesTheRegionOfTheViewToRepaint)
{
    auto tree = [](int version, double left) {
        return topLeft(make<Padding>(EdgeInsets {left, 10, 0, 0},
            make<SizedBox>(100.0, 50.0, make<CustomPaint>(std::make_shared<RegionPainter>(version), nullptr))));
    };
    WidgetTester tester(tree(1, 20));
    tester.render();
    std::optional<std::optional<Rect>> asked;
    tester.view().onPaintNeeded = [&](std::optional<Rect> region) { asked = region; };

    tester.pumpWidget(tree(3, 20));
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked, Rect::fromLTWH(23, 12, 5, 5)) << "the painter's region, where its box lies in the view";
    tester.render();

    asked.reset();
    tester.pumpWidget(tree(-1, 20));
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked, std::nullopt) << "a painter that cannot tell repaints the view";
    tester.render();

    asked.reset();
    tester.pumpWidget(tree(4, 30));
    ASSERT_TRUE(asked);
    EXPECT_EQ(*asked, std::nullopt) << "a box that moved repaints the view";
}

TEST(Paint, DevicePixelRatioScalesThePixelsButNotTheLayout)
{
    WidgetTester tester(topLeft(make<SizedBox>(10.0, 10.0, make<ColoredBox>(Color(0xFFFF0000)))), {40, 30}, 2.0);
    auto pixels = tester.render();
    EXPECT_EQ(pixels->width(), 80);
    EXPECT_EQ(pixels->pixel(19, 19), Color(0xFFFF0000));
    EXPECT_EQ(pixels->pixel(21, 21).alpha(), 0);
}

class MetricsProbe final : public StatelessWidget {
public:
    explicit MetricsProbe(std::vector<double>* ratios)
        : ratios(ratios)
    {
    }
    std::vector<double>* ratios;
    WidgetRef build(BuildContext& context) const override
    {
        ratios->push_back(View::of(context).devicePixelRatio);
        return SizedBox::shrink();
    }
};

struct MetricsObserver final : WidgetsBindingObserver {
    int calls = 0;
    void didChangeMetrics() override { ++calls; }
};

TEST(Paint, MetricsChangesReachViewDependentsObserversAndLayoutBuilders)
{
    std::vector<double> ratios;
    std::vector<double> widths;
    MetricsObserver observer;
    WidgetsBinding::instance().addObserver(observer);
    WidgetTester tester(make<LayoutBuilder>([&](BuildContext&, BoxConstraints const& c) {
        widths.push_back(c.maxWidth);
        return make<MetricsProbe>(&ratios);
    }));
    tester.view().setMetrics({200, 100}, 2.0);
    tester.pump();
    tester.pump();
    WidgetsBinding::instance().removeObserver(observer);
    EXPECT_EQ(observer.calls, 1);
    EXPECT_EQ(widths, (std::vector<double> {400, 200}));
    EXPECT_EQ(ratios.back(), 2.0);
}

} // namespace
} // namespace inkvane
