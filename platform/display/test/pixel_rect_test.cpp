#include "platform/display/pixel_rect.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>

namespace inkvane {
namespace {

constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();

TEST(PixelRect, BothFormsDescribeOneRectangle)
{
    PixelRect const r = PixelRect::fromXYWH(-5, 10, 20, 30);
    EXPECT_EQ(r, PixelRect::fromLTRB(-5, 10, 15, 40));
    EXPECT_EQ((std::array {r.x(), r.y(), r.width(), r.height()}), (std::array {-5, 10, 20, 30}));
    EXPECT_EQ((std::array {r.left(), r.top(), r.right(), r.bottom()}), (std::array {-5, 10, 15, 40}));
    // A size read from another program that runs past int stops at its limit instead of wrapping.
    EXPECT_EQ(
        PixelRect::fromXYWH(kMax - 10, kMin + 10, 64, -64), PixelRect::fromLTRB(kMax - 10, kMin + 10, kMax, kMin));
    EXPECT_EQ(PixelRect::fromXYWH(kMax - 10, 0, 64, 1).width(), 10);
}

TEST(PixelRect, IntersectionsAndContainment)
{
    PixelRect const a = PixelRect::fromLTRB(0, 0, 10, 10);
    struct Case {
        char const* name;
        PixelRect b;
        PixelRect both;
        bool intersects;
        bool contains;
    };
    Case const cases[] = {
        {"inside", PixelRect::fromLTRB(2, 3, 4, 5), PixelRect::fromLTRB(2, 3, 4, 5), true, true},
        {"itself", a, a, true, true},
        {"overlapping", PixelRect::fromLTRB(5, -5, 15, 5), PixelRect::fromLTRB(5, 0, 10, 5), true, false},
        // Right and bottom edges lie outside: a rectangle that starts there shares no pixel.
        {"touching", PixelRect::fromLTRB(10, 0, 20, 10), PixelRect::fromLTRB(10, 0, 10, 10), false, false},
        {"apart", PixelRect::fromLTRB(20, 30, 25, 35), PixelRect::fromLTRB(20, 30, 20, 30), false, false},
        {"empty inside", PixelRect::fromLTRB(4, 4, 4, 8), PixelRect::fromLTRB(4, 4, 4, 8), false, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(a.intersection(c.b), c.both);
        EXPECT_EQ(c.b.intersection(a), c.both);
        EXPECT_EQ(a.intersection(c.b).empty(), !c.intersects);
        EXPECT_EQ(a.intersects(c.b), c.intersects);
        EXPECT_EQ(a.contains(c.b), c.contains);
        EXPECT_EQ(a.expandToInclude(c.b),
            PixelRect::fromLTRB(std::min(0, c.b.left()), std::min(0, c.b.top()), std::max(10, c.b.right()),
                std::max(10, c.b.bottom())));
    }
    EXPECT_TRUE(a.contains(0, 0));
    EXPECT_TRUE(a.contains(9, 9));
    EXPECT_FALSE(a.contains(10, 5));
    EXPECT_FALSE(a.contains(5, -1));
}

} // namespace
} // namespace inkvane
