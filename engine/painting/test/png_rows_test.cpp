#include "engine/painting/png_rows.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace inkvane::png {
namespace {

// What a decoder does: the row back from its filtered bytes and the row above.
std::vector<std::uint8_t> unfilter(
    Filter f, std::vector<std::uint8_t> const& filtered, std::vector<std::uint8_t> const& above)
{
    std::vector<std::uint8_t> row(filtered.size());
    for (std::size_t i = 0; i < row.size(); ++i) {
        int const a = i >= 4 ? row[i - 4] : 0, b = above[i], c = i >= 4 ? above[i - 4] : 0;
        int predicted = 0;
        switch (f) {
        case none: break;
        case sub: predicted = a; break;
        case up: predicted = b; break;
        case average: predicted = (a + b) / 2; break;
        case paeth: {
            int const p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            break;
        }
        }
        row[i] = static_cast<std::uint8_t>(filtered[i] + predicted);
    }
    return row;
}

// Rows of noise, of the extremes (where the 16-bit and the rounding steps differ), and of smooth ramps, at odd widths
// that leave every length of scalar tail after the 16-byte steps.
TEST(PngRows, FastFiltersMatchTheScalarOnesAndDecodeBack)
{
    std::mt19937 random(7);
    for (int width : {1, 2, 3, 5, 7, 9, 13, 17, 31, 257, 1023}) {
        std::size_t const n = std::size_t(width) * 4;
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<std::uint8_t> row(n), above(n);
            for (std::size_t i = 0; i < n; ++i) {
                if (kind == 0) {
                    row[i] = std::uint8_t(random());
                    above[i] = std::uint8_t(random());
                } else if (kind == 1) {
                    row[i] = random() % 2 ? 255 : 0;
                    above[i] = random() % 2 ? 255 : 0;
                } else {
                    row[i] = std::uint8_t(i / 4 * 3 + i % 4);
                    above[i] = std::uint8_t(i / 4 * 3 + 1);
                }
            }
            for (Filter f : {none, sub, up, average, paeth}) {
                SCOPED_TRACE("width " + std::to_string(width) + ", rows of kind " + std::to_string(kind) + ", filter "
                    + std::to_string(int(f)));
                std::vector<std::uint8_t> fast(n), scalar(n);
                filterRow(f, row.data(), above.data(), n, fast.data());
                filterRowScalar(f, row.data(), above.data(), n, scalar.data());
                ASSERT_EQ(fast, scalar);
                ASSERT_EQ(unfilter(f, fast, above), row);
            }
        }
    }
}

// Blocks of four pixels all opaque take the fast way; any other alpha in a block sends it the scalar way.
TEST(PngRows, FastConversionMatchesTheScalarOne)
{
    std::mt19937 random(11);
    for (int width : {1, 3, 4, 7, 9, 33, 255}) {
        for (int opaqueOneIn : {1, 2, 16}) {
            std::vector<std::uint8_t> premultiplied(std::size_t(width) * 4);
            for (int x = 0; x < width; ++x) {
                int const a = random() % opaqueOneIn == 0 ? 255 : int(random() % 256);
                std::uint8_t* p = &premultiplied[std::size_t(x) * 4];
                for (int c = 0; c < 3; ++c)
                    p[c] = std::uint8_t(random() % (a + 1));
                p[3] = std::uint8_t(a);
            }
            std::vector<std::uint8_t> fast(premultiplied.size()), scalar(premultiplied.size());
            convertRow(premultiplied.data(), width, fast.data());
            convertRowScalar(premultiplied.data(), width, scalar.data());
            ASSERT_EQ(fast, scalar) << "width " << width << ", opaque one in " << opaqueOneIn;
        }
    }
}

} // namespace
} // namespace inkvane::png
