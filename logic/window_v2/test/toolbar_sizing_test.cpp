#include "logic/window_v2/toolbar_window_content.hpp"

#include "logic/services/dialog_position_service.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(ToolbarSizing, ContentSizesBecomeWholePointsRoundedThenRaisedByOneForAFraction)
{
    struct Case {
        double extent;
        int whole;
    };
    for (auto const& c : {Case {412.0, 412}, Case {412.3, 413}, Case {48.5, 50}, Case {100.6, 102}, Case {100.4, 101},
             Case {100.0, 100}}) {
        EXPECT_EQ(wholeWindowExtent(c.extent), c.whole) << c.extent;
    }
}

TEST(ToolbarSizing, AWindowIsKept16PointsInsideItsDisplayWithTheLowEdgeWinning)
{
    struct Case {
        char const* what;
        double origin, extent, start, length, expected;
    };
    for (auto const& c : {
             Case {"inside", 100, 400, 0, 1440, 100},
             Case {"30 past the right edge", 1070, 400, 0, 1440, 1024},
             Case {"too close to the left edge", 5, 400, 0, 1440, 16},
             Case {"wider than the display less the margins", 50, 1420, 0, 1440, 16},
             Case {"on a second display", 2700, 400, 1440, 1280, 2304},
         }) {
        EXPECT_EQ(keepInsideDisplay(c.origin, c.extent, c.start, c.length), c.expected) << c.what;
    }
}

} // namespace
} // namespace inkvane
