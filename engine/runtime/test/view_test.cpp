#include "engine/runtime/view.hpp"

#include "runtime_testing.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/surface.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/session.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

using namespace inkvane;
using namespace inkvane::testing;

namespace {

// The pixel at (x, y) of the window's presented contents (premultiplied ARGB).
std::uint32_t shownPixel(appkit::Window const& window, int x, int y)
{
    auto image = window.contents();
    return image ? image->pixels[static_cast<std::size_t>(y) * image->width + x] : 0;
}

} // namespace

class ViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x11::forceHeadless(); }
};

TEST_F(ViewTest, OnlyDirtyViewsPaintAndOnlyChangedPixelsArePresented)
{
    RegularWindowController a({20, 10}, "A"), b({20, 10}, "B");
    std::uint32_t colour = 0xFFFF0000;
    int paintsA = 0, paintsB = 0;
    a.view().setOnPaint([&](Canvas& c, Size s) {
        ++paintsA;
        c.drawRect(Rect::fromLTWH(0, 0, s.width, s.height), fillOf(colour));
    });
    b.view().setOnPaint([&](Canvas&, Size) { ++paintsB; });
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(paintsA, 1);
    EXPECT_EQ(paintsB, 1);
    EXPECT_EQ(a.view().presentCount(), 1u);
    EXPECT_EQ(shownPixel(*a.window(), 19, 9), 0xFFFF0000u);

    // Nothing dirty: nothing paints, nothing is presented.
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(paintsA, 1);
    EXPECT_EQ(a.view().presentCount(), 1u);

    // A repaint that changes no pixel presents nothing.
    a.view().markNeedsPaint();
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(paintsA, 2);
    EXPECT_EQ(paintsB, 1);
    EXPECT_EQ(a.view().presentCount(), 1u);

    // A dirty region repaints only its pixels.
    colour = 0xFF0000FF;
    a.view().markNeedsPaint(Rect::fromLTWH(5, 2, 4, 3));
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(a.view().presentCount(), 2u);
    EXPECT_EQ(shownPixel(*a.window(), 5, 2), 0xFF0000FFu);
    EXPECT_EQ(shownPixel(*a.window(), 8, 4), 0xFF0000FFu);
    EXPECT_EQ(shownPixel(*a.window(), 9, 4), 0xFFFF0000u);
    EXPECT_EQ(shownPixel(*a.window(), 4, 2), 0xFFFF0000u);
}

// A region repaint shows in the region what a whole repaint would: shapes that cross its edge (strokes, fills,
// blurred layers) are drawn in it as they are drawn whole. Outside it, pixels keep what they showed, which a whole
// repaint may round apart at anti-aliased edges (Cairo's coverage of an edge depends on the other edges in its
// pixel row, up to one of its 15 sub-pixel rows).
TEST_F(ViewTest, ARegionRepaintShowsThePixelsOfAWholeRepaint)
{
    constexpr int kWidth = 240, kHeight = 120;
    Offset dot {40, 60};
    auto scene = [&](Canvas& c, Size) {
        Paint line;
        line.color = Color(0xFF2040C0);
        line.style = PaintingStyle::stroke;
        line.strokeWidth = 3.3;
        line.strokeCap = StrokeCap::round;
        c.drawLine({3.7, 5.2}, {236.1, 113.9}, line); // crosses every region below
        Path wave;
        wave.moveTo(2.5, 90.1);
        for (int i = 1; i <= 60; ++i)
            wave.quadraticBezierTo(i * 3.9, 90 + 25 * std::sin(i * 0.4), i * 3.9 + 2, 92 + 20 * std::sin(i * 0.45));
        wave.lineTo(236, 118);
        wave.lineTo(2, 118);
        wave.close();
        c.drawPath(wave, fillOf(0x99E03030));
        Paint glow = fillOf(0xFFFFFFFF);
        glow.maskFilterBlurSigma = 2.0;
        c.drawCircle(dot, 9.5, glow);
        c.drawCircle(dot, 6.25, fillOf(0xC0008000));
    };
    RegularWindowController view({kWidth, kHeight}, "Regions");
    view.view().setOnPaint(scene);
    ASSERT_TRUE(pumpFrame());

    for (Offset next : {Offset {120.5, 40.25}, Offset {200, 100}, Offset {13, 18}}) {
        Rect const before = Rect::fromCircle(dot, 18), after = Rect::fromCircle(next, 18);
        dot = next;
        view.view().markNeedsPaint(before);
        view.view().markNeedsPaint(after);
        ASSERT_TRUE(pumpFrame());

        Surface whole(kWidth, kHeight);
        {
            Canvas canvas(whole);
            scene(canvas, Size {kWidth, kHeight});
        }
        auto const shown = view.window()->contents();
        ASSERT_TRUE(shown);
        Rect const region = before.expandToInclude(after);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint32_t expected, pixel = shown->pixels[std::size_t(y) * kWidth + x];
                std::memcpy(&expected, whole.data() + std::size_t(whole.stride()) * y + x * 4, 4);
                if (region.contains({x + 0.5, y + 0.5})) {
                    ASSERT_EQ(pixel, expected) << x << "," << y << " dot " << dot.toString();
                    continue;
                }
                for (int shift : {0, 8, 16, 24})
                    ASSERT_LE(std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)), 255 / 15)
                        << x << "," << y << " dot " << dot.toString();
            }
    }
}

TEST_F(ViewTest, TheBackgroundTheWindowLibrarySetsIsWhatTheViewClearsTo)
{
    RegularWindowController c({8, 8}, "Background");
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(shownPixel(*c.window(), 3, 3), 0u); // transparent by default
    auto controller = c.window()->contentViewController();
    ASSERT_TRUE(controller->respondsTo("setBackgroundColor:"));
    runtime::Message m;
    m.argument = appkit::Color {0, 1, 0, 1, ""};
    controller->send("setBackgroundColor:", m);
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(shownPixel(*c.window(), 3, 3), 0xFF00FF00u);
}

TEST_F(ViewTest, AFailingPaintIsReportedAndTheNextFrameStillRuns)
{
    RegularWindowController c({8, 8}, "Failing");
    c.view().setOnPaint([](Canvas&, Size) { throw std::runtime_error("paint fails"); });
    bool after = false;
    FrameScheduler::instance().addPostFrameCallback([&](auto) { after = true; });
    ASSERT_TRUE(pumpUntil([&] { return after; }));
    c.view().setOnPaint(nullptr);
    c.view().markNeedsPaint();
    EXPECT_TRUE(pumpFrame());
}

TEST_F(ViewTest, TheCursorOfAViewIsItsWindows)
{
    RegularWindowController c({8, 8}, "Cursor");
    struct Case {
        SystemMouseCursor cursor;
        appkit::CursorKind shown;
    };
    Case const cases[] = {
        {SystemMouseCursor::none, appkit::CursorKind::none},
        {SystemMouseCursor::move, appkit::CursorKind::move},
        {SystemMouseCursor::click, appkit::CursorKind::pointingHand},
        {SystemMouseCursor::text, appkit::CursorKind::iBeam},
        {SystemMouseCursor::basic, appkit::CursorKind::arrow},
    };
    for (auto const& k : cases) {
        c.view().setCursor(k.cursor);
        EXPECT_EQ(c.view().cursor(), k.cursor);
        EXPECT_EQ(c.window()->cursor(), k.shown);
    }
}

TEST_F(ViewTest, AViewThatCannotBeRasterisedIsReportedAndFramesGoOn)
{
    // Wider than any surface can be: making its raster fails.
    RegularWindowController huge({40000, 10}, "Huge");
    RegularWindowController small({20, 10}, "Small");
    int paints = 0;
    small.view().setOnPaint([&](Canvas&, Size) { ++paints; });
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(paints, 1);
    small.view().markNeedsPaint();
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(paints, 2);
}
