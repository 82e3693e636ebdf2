#include "logic/services/dialog_position_service.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(DialogPositionService, TheFirstAnchorThatFitsWinsElseThePreferredOne)
{
    Size const dialog {250, 300};
    Size const display {1440, 900};
    // A button 32 points square at the toolbar's offset (48, 8).
    auto const button = [](Rect toolbar) { return Rect::fromLTWH(toolbar.left + 48, toolbar.top + 8, 32, 32); };
    struct Case {
        char const* name;
        Rect toolbar;
        bool vertical;
        Size screen;
        Offset expected;
    };
    Case const cases[] {
        {"below a horizontal toolbar", Rect::fromLTWH(100, 100, 600, 48), false, display, {39, 164}},
        {"above it when below runs off the display", Rect::fromLTWH(100, 700, 600, 48), false, display, {39, 384}},
        {"left of a vertical toolbar at the right edge", Rect::fromLTWH(1380, 300, 48, 600), true, display,
            {1380 - 250 - 16, 324 - 150}},
        {"right of a vertical toolbar with room", Rect::fromLTWH(100, 300, 48, 600), true, display, {164, 324 - 150}},
        {"the preferred side when nothing fits", Rect::fromLTWH(10, 10, 48, 100), true, {100, 100}, {74, 34 - 150}},
    };
    for (auto const& c : cases) {
        Offset const p = DialogPositionService::instance()
                             .calculateDialogPosition(button(c.toolbar), dialog, c.vertical, c.screen, c.toolbar)
                             .position;
        EXPECT_EQ(p, c.expected) << c.name << ": " << p.toString();
    }
}

TEST(DialogPositionService, FitKeepsTheMarginAndRejectsNaN)
{
    auto const& rule = DialogPositionService::instance();
    Size const screen {1000, 800};
    Size const dialog {100, 100};
    EXPECT_TRUE(rule.fitsOnScreen({16, 16}, dialog, screen));
    EXPECT_TRUE(rule.fitsOnScreen({884, 684}, dialog, screen));
    EXPECT_FALSE(rule.fitsOnScreen({15.9, 16}, dialog, screen));
    EXPECT_FALSE(rule.fitsOnScreen({884.1, 16}, dialog, screen));
    EXPECT_FALSE(rule.fitsOnScreen({16, 684.5}, dialog, screen));
    EXPECT_FALSE(rule.fitsOnScreen({std::numeric_limits<double>::quiet_NaN(), 16}, dialog, screen));
    EXPECT_EQ(toString(DialogAnchor::right), "DialogAnchor.right");
}

} // namespace
} // namespace inkvane
