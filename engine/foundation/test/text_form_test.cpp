#include "engine/foundation/text_form.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

struct DoubleCase {
    double value;
    char const* text;
};

TEST(TextForm, DoublesAreShortestRoundTripWithOneDecimalWhenWhole)
{
    DoubleCase const cases[] = {
        {100, "100.0"},
        {1440, "1440.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},
        {192, "192.0"},
        {1.0 / 3, "0.3333333333333333"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e22, "1.5e+22"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {-1.5e-7, "-1.5e-7"},
        {123456.789, "123456.789"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::nan(""), "NaN"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(doubleText(c.value), c.text) << c.text;
}

TEST(TextForm, FixedRoundsExactTiesAwayFromZero)
{
    struct Case {
        double value;
        int digits;
        char const* text;
    };
    Case const cases[] = {
        {1, 1, "1.0"},
        {0.25, 1, "0.3"},   // an exact tie
        {0.35, 1, "0.3"},   // just below the tie in binary
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {9.96, 1, "10.0"},
        {-0.04, 1, "-0.0"},
        {1234.5678, 2, "1234.57"},
        {1e21, 1, "1e+21"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(fixedText(c.value, c.digits), c.text) << c.value;
}

TEST(TextForm, ValuesOfTheFramework)
{
    EXPECT_EQ(offsetText(1, 2.25), "Offset(1.0, 2.3)");
    EXPECT_EQ(sizeText(1920, 1080), "Size(1920.0, 1080.0)");
    EXPECT_EQ(rectText(-8, -8, 78, 8.04), "Rect.fromLTRB(-8.0, -8.0, 78.0, 8.0)");
    EXPECT_EQ(enumText("Tools", "hightlight"), "Tools.hightlight");
    EXPECT_EQ(boolText(false), "false");
    auto form = [](double v) { return doubleText(v); };
    EXPECT_EQ(nullableText(std::optional<double>(), form), "null");
    EXPECT_EQ(nullableText(std::optional<double>(2), form), "2.0");
}

} // namespace
} // namespace inkvane
