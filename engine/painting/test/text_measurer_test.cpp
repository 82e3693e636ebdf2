#include "engine/painting/text_measurer.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(TextMeasurer, MeasuresWithoutAWindow)
{
    auto& measurer = TextMeasurer::shared();
    TextMetrics hello = measurer.measure("Hello", 16);
    // Roboto's line at 16 points is 18.75 high; any sans face lands near it.
    EXPECT_NEAR(hello.height, 18.75, 1.5);
    EXPECT_GT(hello.width, 30);
    EXPECT_LT(hello.width, 50);
    EXPECT_NE(hello.width, static_cast<int>(hello.width)) << "widths are fractional";

    TextMetrics twice = measurer.measure("Hello", 32);
    EXPECT_NEAR(twice.width, 2 * hello.width, 0.5);
    EXPECT_GT(measurer.measure("Hello", 16, FontWeight::bold).width, hello.width);

    TextMetrics empty = measurer.measure("", 16);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, hello.height) << "an empty text still has one line";

    TextMetrics twoLines = measurer.measure("Hello\nHello", 16);
    EXPECT_DOUBLE_EQ(twoLines.width, hello.width);
    EXPECT_NEAR(twoLines.height, 2 * hello.height, 0.01);
}

TEST(TextMeasurer, WrapsAtTheMaximumWidth)
{
    auto& measurer = TextMeasurer::shared();
    TextMetrics line = measurer.measure("one two three four", 16);
    TextMetrics wrapped = measurer.measure("one two three four", 16, FontWeight::normal, line.width / 2);
    EXPECT_LE(wrapped.width, line.width / 2);
    EXPECT_GE(wrapped.height, 2 * line.height - 0.01);
}

} // namespace
} // namespace inkvane
