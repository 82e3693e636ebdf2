#include "stroke_outline/src/point_vector.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(PointVector, OperationsCarryThePressureTheirRulesName)
{
    PointVector const withP(1, 2, 0.3);
    PointVector const withQ(10, 20, 0.9);
    PointVector const bare(5, 6);
    struct Case {
        char const* name;
        PointVector result;
        PointVector expected;
    };
    Case const cases[] = {
        {"a + b keeps a's", withP + withQ, {11, 22, 0.3}},
        {"a + b takes b's when a has none", bare + withQ, {15, 26, 0.9}},
        {"a + offset keeps a's", withP + Offset {1, 1}, {2, 3, 0.3}},
        {"a - b takes b's", withP - withQ, {-9, -18, 0.9}},
        {"a - b keeps a's when b has none", withP - bare, {-4, -4, 0.3}},
        {"a - offset keeps a's", withP - Offset {1, 1}, {0, 1, 0.3}},
        {"a * s", withP * 2, {2, 4, 0.3}},
        {"-a", -withP, {-1, -2, 0.3}},
        {"project drops it", withP.project(withQ, 0.5), {6, 12}},
        {"unit drops it", PointVector(3, 4, 0.5).unit(), {0.6, 0.8}},
        {"unit of zero is zero", PointVector(0, 0, 0.5).unit(), {0, 0}},
        {"perpendicular drops it", withP.perpendicular(), {2, -1}},
        {"lerp mixes both", withP.lerp(withQ, 0.5), {5.5, 11, 0.6}},
        {"lerp borrows a missing one", bare.lerp(withQ, 0.5), {7.5, 13, 0.9}},
        {"lerp of two bare points has none", bare.lerp(PointVector(7, 8), 0.5), {6, 7}},
        {"lerp replaces a non-finite point", PointVector(std::nan(""), 0).lerp(withQ, 0.5), withQ},
        {"lerp replaces a non-finite target", withP.lerp(PointVector(std::numeric_limits<double>::infinity(), 0), 0.5),
            withP},
        {"copyWith sets it", bare.copyWith(0.4), {5, 6, 0.4}},
    };
    for (auto const& c : cases) {
        EXPECT_NEAR(c.result.x, c.expected.x, 1e-12) << c.name;
        EXPECT_NEAR(c.result.y, c.expected.y, 1e-12) << c.name;
        ASSERT_EQ(c.result.pressure.has_value(), c.expected.pressure.has_value()) << c.name;
        if (c.expected.pressure) {
            EXPECT_NEAR(*c.result.pressure, *c.expected.pressure, 1e-12) << c.name;
        }
    }
}

TEST(PointVector, RotatesAroundACentreKeepingThePressure)
{
    PointVector const r = PointVector(2, 1, 0.7).rotAround(PointVector(1, 1), std::numbers::pi / 2);
    EXPECT_NEAR(r.x, 1, 1e-12);
    EXPECT_NEAR(r.y, 2, 1e-12);
    EXPECT_EQ(r.pressure, 0.7);
}

TEST(PointVector, EqualityWithPositionsIgnoresPressure)
{
    EXPECT_EQ(PointVector(1, 2, 0.5), PointVector(1, 2, 0.5));
    EXPECT_NE(PointVector(1, 2, 0.5), PointVector(1, 2));
    EXPECT_NE(PointVector(1, 2, 0.5), PointVector(1, 2, 0.6));
    EXPECT_TRUE(PointVector(1, 2, 0.5) == (Offset {1, 2}));
    EXPECT_FALSE(PointVector(1, 2, 0.5) == (Offset {1, 3}));
}

} // namespace
} // namespace inkvane
