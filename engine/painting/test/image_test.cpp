#include "engine/painting/image.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <memory>
#include <stdexcept>

namespace inkvane {
namespace {

std::vector<uint8_t> decodePng(std::vector<uint8_t> const& png, uint32_t& width, uint32_t& height)
{
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    spng_ihdr ihdr {};
    EXPECT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
    width = ihdr.width;
    height = ihdr.height;
    size_t size = 0;
    spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    std::vector<uint8_t> out(size);
    EXPECT_EQ(spng_decode_image(ctx.get(), out.data(), out.size(), SPNG_FMT_RGBA8, 0), 0);
    return out;
}

TEST(Image, PngRoundTripKeepsOpaquePixelsAndUnpremultipliesTranslucentOnes)
{
    // 2 x 2 RGBA, premultiplied: red, green, blue opaque, and white at half alpha (128, 128, 128, 128).
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 128, 128, 128, 128};
    auto image = Image::fromPixels(rgba, 2, 2, PixelFormat::rgba8888);
    EXPECT_EQ(image->toRawRgba(), rgba);
    auto png = image->encodePng();
    ASSERT_TRUE(png);
    uint32_t w = 0, h = 0;
    auto decoded = decodePng(*png, w, h);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    EXPECT_EQ(decoded, expected);
}

TEST(Image, BgraWithRowPaddingIsReadRowByRow)
{
    // Two pixels per row, rows of 12 bytes: the last 4 bytes of each row are padding that must be skipped.
    std::vector<uint8_t> bgra = {1, 2, 3, 255, 4, 5, 6, 255, 99, 99, 99, 99, 7, 8, 9, 255, 10, 11, 12, 255};
    auto image = Image::fromPixels(bgra, 2, 2, PixelFormat::bgra8888, 12);
    std::vector<uint8_t> expected = {3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 12, 11, 10, 255};
    EXPECT_EQ(image->toRawRgba(), expected);
}

TEST(Image, RejectsBadSizesBeforeCopying)
{
    std::vector<uint8_t> bytes(64);
    struct Case {
        int width, height;
        std::optional<size_t> rowBytes;
        size_t bufferSize;
    };
    for (Case c : {Case {0, 2, {}, 64}, Case {2, -1, {}, 64}, Case {4, 2, 8, 64}, Case {4, 4, {}, 63},
             Case {2, 3, SIZE_MAX / 2, 64}, Case {4, 4, 20, 64}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_THROW(Image::fromPixels(
                         std::span(bytes.data(), c.bufferSize), c.width, c.height, PixelFormat::rgba8888, c.rowBytes),
            std::invalid_argument);
    }
    // The last row needs only 4 x width bytes, not a whole stride.
    EXPECT_NO_THROW(Image::fromPixels(std::span(bytes.data(), 36), 2, 2, PixelFormat::rgba8888, 28));
}

} // namespace
} // namespace inkvane
