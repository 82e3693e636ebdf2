#include "logic/window_v2/services/screenshot_pixels.hpp"

#include "engine/painting/image.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(ScreenshotPixels, RowsAreTakenOneByOneSkippingTheirPadding)
{
    // 2 x 2 pixels, rows of 12 bytes: 8 bytes of pixels, then 4 of padding marked 0xEE.
    CaptureResult const frame {.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE, //
                                   9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE},
        .width = 2,
        .height = 2,
        .stride = 12};
    auto const image = desktopImage(frame);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(image->toRawRgba(), (std::vector<std::uint8_t> {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16}));
}

TEST(ScreenshotPixels, FramesWhoseSizesDoNotFitTheirPixelsAreRefused)
{
    struct Case {
        char const* name;
        int width;
        int height;
        int stride;
        std::size_t bytes;
    };
    Case const cases[] {
        {"no width", 0, 2, 8, 16},
        {"negative height", 2, -1, 8, 16},
        {"rows shorter than their pixels", 2, 2, 4, 16},
        {"fewer bytes than rows", 2, 2, 8, 15},
        {"a stride past what an int holds four times", 0x40000000, 1, 0, 0},
    };
    for (auto const& c : cases) {
        CaptureResult const frame {
            .pixels = std::vector<std::uint8_t>(c.bytes), .width = c.width, .height = c.height, .stride = c.stride};
        EXPECT_THROW(desktopImage(frame), std::invalid_argument) << c.name;
    }
}

TEST(ScreenshotPixels, CropsWithARowOutsideTheImageAreRefused)
{
    EXPECT_NO_THROW(checkCrop(3, 2, PixelRect::fromLTRB(1, 0, 3, 2)));
    EXPECT_THROW(checkCrop(3, 2, PixelRect::fromLTRB(0, 1, 3, 3)), std::out_of_range);
    EXPECT_THROW(checkCrop(3, 2, PixelRect::fromLTRB(-1, 0, 2, 1)), std::out_of_range);
}

} // namespace
} // namespace inkvane
