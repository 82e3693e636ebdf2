#include "logic/window_v2/screenshot_overlays.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/surface.hpp"
#include "logic/window_v2/test/test_images.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

using namespace screenshot_overlays;

constexpr Color kDim {0x80000000};
constexpr Color kClear {0};

TEST(ScreenshotOverlays, ImageSourceRectangleFollowsTheWindowOriginAndScale)
{
    struct Case {
        Offset origin;
        double scale;
        std::optional<Rect> expected;
    };
    const Size window {800, 600};
    for (Case const& c : {
             Case {{100, 0}, 2, Rect::fromLTRB(200, 0, 1800, 1200)},
             Case {{1500, 0}, 2, Rect::fromLTRB(3000, 0, 3840, 1200)}, // cut at the image's right edge
             Case {{1920, 0}, 2, std::nullopt}, // starts at the right edge
             Case {{0, 1080}, 2, std::nullopt}, // starts at the bottom edge
             Case {{-100, 0}, 1, Rect::fromLTRB(0, 0, 800, 600)}, // left of the image: full size from its edge
         }) {
        SCOPED_TRACE(c.origin.toString());
        EXPECT_EQ(capturedImageSourceRect(c.origin, c.scale, window, 3840, 2160), c.expected);
    }
}

TEST(ScreenshotOverlays, WindowAtOriginHundredWithScaleTwoShowsImagePixelsFromTwoHundred)
{
    auto image = columnImage(400, 10, 200, 250);
    Surface surface(100, 5);
    Canvas canvas(surface);
    drawCapturedDesktopImage(canvas, *image, {100, 0}, 2, {100, 5});
    EXPECT_EQ(surface.pixel(0, 2), Color(0xFF00FF00)); // image x 200
    EXPECT_EQ(surface.pixel(24, 2), Color(0xFF00FF00)); // image x 248
    EXPECT_EQ(surface.pixel(26, 2), Color(0xFF0000FF)); // image x 252
}

TEST(ScreenshotOverlays, SelectionDimsFourBandsAndLeavesItsInsideClear)
{
    Surface surface(200, 100);
    Canvas canvas(surface);
    // Dragged up and left, in desktop points, for a window whose origin is (1000, 0).
    drawSelectionOverlay(canvas, {1150, 80}, {1050, 20}, {1000, 0}, {200, 100});
    struct Probe {
        int x, y;
        Color color;
    };
    for (Probe p : {Probe {100, 10, kDim}, Probe {100, 90, kDim}, Probe {20, 50, kDim}, Probe {180, 50, kDim},
             Probe {10, 10, kDim}, Probe {120, 70, kClear}, Probe {50, 50, Color(0xFFFFFFFF)},
             Probe {149, 50, Color(0xFFFFFFFF)}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        EXPECT_EQ(surface.pixel(p.x, p.y), p.color);
    }
    // The label sits inside the selection's top-left corner.
    int labelInk = 0;
    for (int y = 25; y < 45; ++y)
        for (int x = 55; x < 110; ++x)
            labelInk += surface.pixel(x, y) == Color(0xFFFFFFFF);
    EXPECT_GT(labelInk, 10);
    EXPECT_EQ(selectionLabel(Rect::fromLTRB(0, 0, 640.4, 479.5)), "640 \u00D7 480");
    EXPECT_EQ(selectionLabel(Rect::fromLTRB(5, 5, 5, 5)), "0 \u00D7 0");
}

TEST(ScreenshotOverlays, LabelShowsOnlyNearTheWindow)
{
    const Size window {800, 600};
    struct Case {
        double left, top;
        bool shown;
    };
    for (Case c : {Case {10, 10, true}, Case {10, -60, false}, Case {10, -50, true}, Case {-200, 0, true},
             Case {-201, 0, false}, Case {999.9, 0, true}, Case {1000, 0, false}, Case {0, 650, false}}) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        EXPECT_EQ(showsSelectionLabel(Rect::fromLTWH(c.left, c.top, 100, 100), window), c.shown);
    }
}

TEST(ScreenshotOverlays, ZeroSizeSelectionDimsTheWholeWindowAndSpotlightShiftsByTheOrigin)
{
    Surface click(100, 100);
    Canvas clickCanvas(click);
    drawDimmedSurround(clickCanvas, Rect::fromLTWH(150, 150, 0, 0), {100, 100});
    EXPECT_EQ(click.pixel(50, 50), kDim);

    Surface spot(100, 100);
    Canvas spotCanvas(spot);
    drawSpotlightEffect(spotCanvas, Rect::fromLTWH(520, 20, 40, 40), {500, 0}, {100, 100});
    EXPECT_EQ(spot.pixel(40, 40), kClear);
    EXPECT_EQ(spot.pixel(70, 40), kDim);
    EXPECT_EQ(spot.pixel(10, 40), kDim);
}

TEST(ScreenshotOverlays, HintIsCentredFiftyPointsFromTheTop)
{
    Surface surface(600, 100);
    Canvas canvas(surface);
    drawHintText(canvas, {600, 100});
    int minX = 600, maxX = 0, minY = 100;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 600; ++x)
            if (surface.pixel(x, y) == Color(0xFFFFFFFF)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
            }
    EXPECT_NEAR((minX + maxX) / 2.0, 300, 3);
    EXPECT_GE(minY, 50);
    EXPECT_LT(minY, 56);
}

} // namespace
} // namespace inkvane
