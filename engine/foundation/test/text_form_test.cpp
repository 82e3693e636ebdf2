#include "engine/foundation/text_form.hpp"

#include "engine/foundation/errors.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>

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
        {0.25, 1, "0.3"}, // an exact tie
        {0.35, 1, "0.3"}, // just below the tie in binary
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {9.96, 1, "10.0"},
        {-0.04, 1, "-0.0"},
        {1234.5678, 2, "1234.57"},
        {1e21, 1, "1e+21"},
        {0.05, 1, "0.1"}, // 0.05000000000000000277 in binary
        {1.005, 2, "1.00"}, // 1.00499999999999989342
        {0.125, 2, "0.13"}, // an exact tie, three fractional digits
        {std::ldexp(1.0, -60), 18, "0.000000000000000001"},
        {std::ldexp(1.0, -61), 19, "0.0000000000000000004"},
        {std::ldexp(3.0, -61), 19, "0.0000000000000000013"},
        {4.9406564584124654e-324, 1, "0.0"}, // the smallest denormal: 1074 fractional digits
        {-4.9406564584124654e-324, 0, "-0"},
        {0.0, 2, "0.00"},
        {-0.0, 1, "-0.0"},
        {99999999999999999999.0, 1, "100000000000000000000.0"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(fixedText(c.value, c.digits), c.text) << c.value;
}

// Away from exact ties the text is the correctly rounded one, which the C library's printf also gives: values of every
// magnitude, including those whose exact expansion runs to hundreds of digits. With an odd 53-bit mantissa and a
// binary exponent below 43 a value has at least ten fractional digits, so none of these first ones is a tie at eight
// or fewer.
TEST(TextForm, FixedAgreesWithPrintfAwayFromTies)
{
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<int> exponent(-1022, 42), digits(0, 8);
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t const mantissa = (std::uint64_t {1} << 52) | (rng() & ((std::uint64_t {1} << 52) - 1)) | 1;
        double const value = (i % 2 ? -1 : 1) * std::ldexp(static_cast<double>(mantissa), exponent(rng) - 52);
        int const d = digits(rng);
        char expected[1500];
        std::snprintf(expected, sizeof expected, "%.*f", d, value);
        ASSERT_EQ(fixedText(value, d), expected) << value << " to " << d;
    }
    // Values with few fractional digits, as positions on a screen are: an odd n / 2^k has exactly k of them, and is
    // a tie only when k is one more than the digits kept.
    std::uniform_int_distribution<std::int64_t> whole(0, std::int64_t {1} << 50);
    std::uniform_int_distribution<int> places(0, 15);
    for (int i = 0; i < 20000; ++i) {
        int const k = places(rng), d = digits(rng);
        if (k == d + 1)
            continue;
        double const value = (i % 2 ? -1 : 1) * std::ldexp(static_cast<double>(whole(rng) >> (i % 40) | 1), -k);
        char expected[1500];
        std::snprintf(expected, sizeof expected, "%.*f", d, value);
        ASSERT_EQ(fixedText(value, d), expected) << value << " to " << d;
    }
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
