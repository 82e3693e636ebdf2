#include "engine/foundation/text_form.hpp"

#include "engine/foundation/errors.hpp"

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

TEST(TextForm, ErrorsPrintTheirKind)
{
    EXPECT_STREQ(StateError("casement_init failed: -1").what(), "Bad state: casement_init failed: -1");
    EXPECT_STREQ(UnsupportedError("x").what(), "Unsupported operation: x");
    EXPECT_STREQ(ArgumentError("x").what(), "Invalid argument(s): x");
    EXPECT_STREQ(Exception("Window with key K not found").what(), "Exception: Window with key K not found");
}

TEST(TextForm, ListsAndShortSequences)
{
    EXPECT_EQ(listText({}), "[]");
    EXPECT_EQ(listText({"1.0", "2.0"}), "[1.0, 2.0]");
    EXPECT_EQ(iterableText({}), "()");
    EXPECT_EQ(iterableText({"a", "b", "c", "d", "e"}), "(a, b, c, d, e)");

    auto numbered = [](int count, std::string prefix) {
        std::vector<std::string> v;
        for (int i = 0; i < count; ++i)
            v.push_back(prefix + (i < 10 && !prefix.empty() ? "0" : "") + std::to_string(i));
        return v;
    };
    // Past 80 characters: the head, "...", the last two.
    EXPECT_EQ(iterableText(numbered(30, "element-")),
        "(element-00, element-01, element-02, element-03, ..., element-28, element-29)");
    // Past 100 elements the end is never reached.
    EXPECT_EQ(iterableText(numbered(150, "")),
        "(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, ...)");
}

} // namespace
} // namespace inkvane
