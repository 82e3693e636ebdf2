#include "engine/runtime/view.hpp"

#include "runtime_testing.hpp"

#include "engine/painting/canvas.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/session.hpp"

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

TEST_F(ViewTest, TheBackgroundTheWindowLibrarySetsIsWhatTheViewClearsTo)
{
    RegularWindowController c({8, 8}, "Background");
    ASSERT_TRUE(pumpFrame());
    EXPECT_EQ(shownPixel(*c.window(), 3, 3), 0u); // transparent by default
    auto controller = c.window()->contentViewController();
    ASSERT_TRUE(controller->respondsTo("setBackgroundColor:"));
    runtime::Message m;
    m.argument = appkit::Color{0, 1, 0, 1, ""};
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
