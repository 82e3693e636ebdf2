#include "engine/painting/png_encoder.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

namespace inkvane {
namespace {

struct Decoded {
    std::uint32_t width = 0, height = 0;
    std::uint8_t colourType = 0;
    std::vector<std::uint8_t> rgba;
};

// Decoded by libspng, which checks every chunk's CRC and, through zlib, the stream's checksum.
Decoded decode(std::vector<std::uint8_t> const& png)
{
    Decoded d;
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), png.data(), png.size());
    spng_ihdr ihdr {};
    EXPECT_EQ(spng_get_ihdr(ctx.get(), &ihdr), 0);
    d.width = ihdr.width;
    d.height = ihdr.height;
    d.colourType = ihdr.color_type;
    std::size_t size = 0;
    spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    d.rgba.resize(size);
    EXPECT_EQ(spng_decode_image(ctx.get(), d.rgba.data(), d.rgba.size(), SPNG_FMT_RGBA8, 0), 0);
    return d;
}

// Premultiplied B, G, R, A words from straight colours, and the colours a decoder gives back.
struct Picture {
    int width, height;
    std::size_t stride;
    std::vector<std::uint8_t> premultiplied;
    std::vector<std::uint8_t> expected;
};

Picture picture(int width, int height, int padding, std::function<std::array<int, 4>(int, int)> rgbaAt)
{
    Picture p {width, height, static_cast<std::size_t>(width) * 4 + padding, {}, {}};
    p.premultiplied.assign(p.stride * height, 0xEE); // padding that must not be read
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            auto const [r, g, b, a] = rgbaAt(x, y);
            auto pre = [a = a](int c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
            std::uint8_t* word = &p.premultiplied[p.stride * y + std::size_t(x) * 4];
            word[0] = pre(b);
            word[1] = pre(g);
            word[2] = pre(r);
            word[3] = static_cast<std::uint8_t>(a);
            // What unpremultiplying gives back, as the file stores it.
            auto un = [a = a](std::uint8_t c) { return a == 0 ? 0 : (c * 255 + a / 2) / a; };
            for (int c : {un(word[2]), un(word[1]), un(word[0]), a})
                p.expected.push_back(static_cast<std::uint8_t>(c));
        }
    return p;
}

TEST(PngEncoder, FilesAreRgbaAndDecodeToTheColours)
{
    auto noise = [](int x, int y) { return (x * 7919 + y * 104729 + x * y * 31) % 256; };
    struct Case {
        char const* what;
        Picture p;
    };
    Case const cases[] = {
        {"one pixel",
            picture(1, 1, 0,
                [](int, int) {
                    return std::array {10, 20, 30, 255};
                })},
        {"a translucent row",
            picture(3, 1, 0,
                [](int x, int) {
                    return std::array {200, 100, 50, x * 100};
                })},
        // Bands of rows of every kind: noise, ramps across, ramps down, and both.
        {"bands of every kind, an odd width, padded rows",
            picture(257, 301, 12,
                [&](int x, int y) {
                    switch (y / 60) {
                    case 0: return std::array {noise(x, y), noise(y, x), noise(x + 1, y), 255};
                    case 1: return std::array {x % 256, (2 * x) % 256, 40, 255};
                    case 2: return std::array {y % 256, 90, (3 * y) % 256, 255};
                    default:
                        return std::array {(x + y) % 256, (x * y / 64) % 256, int(128 + 100 * std::sin(x * 0.1)), 255};
                    }
                })},
        {"a transparent hole in an opaque picture",
            picture(120, 90, 0,
                [&](int x, int y) {
                    bool const hole = std::abs(x - 60) < 20 && std::abs(y - 45) < 15;
                    return std::array {x * 2, y * 2, noise(x, y), hole ? (x + y) % 3 * 60 : 255};
                })},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const png = encodePng({c.p.premultiplied.data(), c.p.width, c.p.height, c.p.stride});
        ASSERT_TRUE(png);
        Decoded const d = decode(*png);
        EXPECT_EQ(d.width, std::uint32_t(c.p.width));
        EXPECT_EQ(d.height, std::uint32_t(c.p.height));
        EXPECT_EQ(d.colourType, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) << "opaque pictures too";
        ASSERT_EQ(d.rgba.size(), c.p.expected.size());
        for (std::size_t i = 0; i < d.rgba.size(); ++i)
            ASSERT_EQ(d.rgba[i], c.p.expected[i]) << "byte " << i << " (pixel " << i / 4 << ")";
    }
}

TEST(PngEncoder, NothingForNoPixels)
{
    std::vector<std::uint8_t> one(4, 0xFF);
    EXPECT_FALSE(encodePng({nullptr, 1, 1, 4}));
    EXPECT_FALSE(encodePng({one.data(), 0, 1, 4}));
    EXPECT_FALSE(encodePng({one.data(), 1, 0, 4}));
    EXPECT_FALSE(encodePng({one.data(), 2, 1, 4})) << "rows shorter than the width";
}

} // namespace
} // namespace inkvane
