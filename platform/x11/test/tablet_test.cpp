#include "platform/x11/tablet.hpp"

#include <gtest/gtest.h>

using namespace inkvane::x11;

TEST(TabletPressure, TheAxisIsFoundAmongThePresentValuatorsAndScaledToItsRange)
{
    xcb_input_fp3232_t const values[] = {{100, 0}, {200, 0}, {512, 0}, {7, 0x80000000u}};
    struct Case {
        std::vector<std::uint32_t> mask;
        int size; // values present
        PressureAxis axis;
        std::optional<double> expected;
    };
    Case const cases[] = {
        {{0b111}, 3, {2, 0, 1024}, 0.5}, // x, y, pressure
        {{0b101}, 2, {2, 0, 1024}, 200.0 / 1024}, // y left out: pressure is the second value
        {{0b011}, 2, {2, 0, 1024}, std::nullopt}, // pressure not in this event
        {{0b1111}, 4, {3, 7, 8}, 0.5}, // fractional values
        {{0b111}, 3, {2, 0, 256}, 1.0}, // clamped to the range
        {{0, 1}, 1, {32, 0, 200}, 0.5}, // an axis in the second mask word
        {{0b111}, 2, {2, 0, 1024}, std::nullopt}, // fewer values than the mask says
    };
    for (auto const& c : cases) {
        auto got = pressureOf(c.mask, std::span(values, static_cast<std::size_t>(c.size)), c.axis);
        EXPECT_EQ(got, c.expected) << c.axis.number;
    }
}
