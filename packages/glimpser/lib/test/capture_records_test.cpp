#include "packages/glimpser/lib/capture_records.hpp"

#include <stdexcept>

#include "engine/painting/image.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(CaptureRecords, TextForms)
{
    EXPECT_EQ(
        CaptureException("No display available", -2).toString(), "CaptureException: No display available (code: -2)");
    CaptureException const plain("Capture returned null data");
    EXPECT_STREQ(plain.what(), "CaptureException: Capture returned null data");
    EXPECT_FALSE(plain.code().has_value());
    EXPECT_EQ(plain.message(), "Capture returned null data");

    WindowInfoData const w {4096, -10, 20, 810, 620, "Notes \"draft\"", "Editor"};
    EXPECT_EQ(w.toString(),
        "WindowInfoData(hwnd: 0x1000, title: \"Notes \"draft\"\", class: \"Editor\", bounds: (-10, 20, 810, 620))");
}

TEST(CaptureRecords, ImageSkipsThePaddingAfterEachRow)
{
    // Two rows of two BGRA pixels, each row padded to 12 bytes.
    CaptureResult const frame {{
                                   1, 2, 3, 255, 4, 5, 6, 255, 0xEE, 0xEE, 0xEE, 0xEE, //
                                   7, 8, 9, 255, 10, 11, 12, 255, 0xEE, 0xEE, 0xEE, 0xEE, //
                               },
        2, 2, 12};
    auto image = frame.toImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 2);
    EXPECT_EQ(image->height(), 2);
    EXPECT_EQ(
        image->toRawRgba(), (std::vector<std::uint8_t> {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255}));

    CaptureResult shortFrame = frame;
    shortFrame.height = 3;
    EXPECT_THROW(shortFrame.toImage(), std::invalid_argument);
}

} // namespace
} // namespace inkvane
