#include "platform/x11/coverage_mask.hpp"

#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace inkvane::x11 {
namespace {

using Pixels = std::set<std::pair<int, int>>;

Pixels pixelsOf(std::vector<PixelRect> const& rects)
{
    Pixels set;
    for (auto const& r : rects)
        for (int y = r.top(); y < r.bottom(); ++y)
            for (int x = r.left(); x < r.right(); ++x)
                EXPECT_TRUE(set.emplace(x, y).second) << "rectangles overlap at " << x << "," << y;
    return set;
}

// X's YX-banded order: bands top to bottom, apart, each of one y and height, its rectangles left to right, apart.
void expectBanded(std::vector<PixelRect> const& rects)
{
    for (std::size_t i = 1; i < rects.size(); ++i) {
        auto const& a = rects[i - 1];
        auto const& b = rects[i];
        if (a.y() == b.y()) {
            EXPECT_EQ(a.height(), b.height()) << "band at " << a.y();
            EXPECT_LT(a.x() + a.width(), b.x()) << "band at " << a.y() << ": touching or unordered";
        } else {
            EXPECT_GE(b.y(), a.y() + a.height()) << "bands overlap at " << b.y();
        }
    }
}

// Random looks of random areas, across word boundaries and on sizes that are not a multiple of 64: what each update
// reports gained and lost is exactly what changed between the looks, inside the area only, and the rectangles of
// the whole mask are exactly the pixels that show something.
TEST(CoverageMask, ReportsExactlyWhatEachAreaGainsAndLoses)
{
    std::mt19937 random(7);
    for (auto [width, height] : {std::pair {130, 40}, {64, 3}, {1, 1}, {200, 17}}) {
        CoverageMask mask;
        mask.reset(width, height);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
        Pixels shown;
        for (int round = 0; round < 60; ++round) {
            std::uniform_int_distribution<int> xs(-5, width + 5), ys(-3, height + 3);
            int const x0 = xs(random), y0 = ys(random);
            PixelRect const area = PixelRect::fromXYWH(x0, y0, xs(random) - x0 + 8, ys(random) - y0 + 2);
            // Mostly runs of the same value, as strokes draw; a clear pixel is all zero (one that only adds light
            // shows).
            std::uniform_int_distribution<int> kind(0, 9);
            std::uint32_t value = 0;
            for (auto& p : pixels) {
                if (kind(random) == 0)
                    value = kind(random) < 5 ? 0u : kind(random) < 5 ? 0x00FFFFFFu : 0x01000000u * (1 + kind(random));
                p = value;
            }
            Pixels expectedAdded, expectedRemoved;
            for (int y = std::max(area.y(), 0); y < std::min(area.y() + area.height(), height); ++y) {
                for (int x = std::max(area.x(), 0); x < std::min(area.x() + area.width(), width); ++x) {
                    bool const now = pixels[static_cast<std::size_t>(y) * width + x] != 0;
                    bool const before = shown.contains({x, y});
                    if (now && !before)
                        expectedAdded.emplace(x, y);
                    if (!now && before)
                        expectedRemoved.emplace(x, y);
                }
            }
            auto const change = mask.update(pixels.data(), static_cast<std::size_t>(width), area);
            ASSERT_EQ(pixelsOf(change.added), expectedAdded) << width << "x" << height << " round " << round;
            ASSERT_EQ(pixelsOf(change.removed), expectedRemoved) << width << "x" << height << " round " << round;
            expectBanded(change.added);
            expectBanded(change.removed);
            for (auto const& p : expectedAdded)
                shown.insert(p);
            for (auto const& p : expectedRemoved)
                shown.erase(p);
            auto const all = mask.rectangles();
            ASSERT_EQ(pixelsOf(all), shown) << width << "x" << height << " round " << round;
            expectBanded(all);
        }
    }
}

// Rows with the same runs make one band of taller rectangles: a stroke's region stays a few rectangles.
TEST(CoverageMask, RowsWithTheSameRunsShareABand)
{
    CoverageMask mask;
    mask.reset(100, 10);
    std::vector<std::uint32_t> pixels(100 * 10, 0);
    for (int y = 2; y < 6; ++y) {
        for (int x : {10, 11, 12, 70, 71})
            pixels[y * 100 + x] = 0xFF000000u;
    }
    pixels[6 * 100 + 10] = 0x10101010u;
    PixelRect const all = PixelRect::fromXYWH(0, 0, 100, 10);
    auto const change = mask.update(pixels.data(), 100, all);
    EXPECT_EQ(change.added,
        (std::vector {
            PixelRect::fromXYWH(10, 2, 3, 4), PixelRect::fromXYWH(70, 2, 2, 4), PixelRect::fromXYWH(10, 6, 1, 1)}));
    EXPECT_TRUE(change.removed.empty());
    EXPECT_TRUE(mask.update(pixels.data(), 100, all).empty());
}

} // namespace
} // namespace inkvane::x11
