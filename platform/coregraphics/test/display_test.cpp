#include "platform/coregraphics/display.hpp"

#include "platform/appkit/screen.hpp"
#include "platform/x11/session.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cg = inkvane::coregraphics;
namespace appkit = inkvane::appkit;
using inkvane::PixelRect;

namespace {

cg::DisplayRecord display(cg::DirectDisplayId id, int x, int y, int w, int h, bool main = false, bool active = true)
{
    return {id, {double(x), double(y), double(w), double(h)}, PixelRect::fromXYWH(x, y, w, h), main, active};
}

} // namespace

TEST(DisplayConfiguration, ReportsBeginThenWhatHappenedToEachDisplay)
{
    constexpr uint32_t begin = cg::kBeginConfigurationFlag, shape = cg::kDesktopShapeChangedFlag;
    cg::DisplayConfiguration const base({display(1, 0, 0, 1920, 1080, true), display(2, 1920, 0, 1280, 1024)});
    struct Case {
        std::string name;
        std::vector<cg::DisplayRecord> after;
        std::vector<cg::ReconfigurationReport> reports;
    };
    std::vector<Case> const cases {
        {"nothing changed", base.displays(), {}},
        {"added", {display(1, 0, 0, 1920, 1080, true), display(2, 1920, 0, 1280, 1024), display(3, 0, 1080, 800, 600)},
            {{3, begin}, {3, cg::kAddFlag | shape}}},
        {"removed", {display(1, 0, 0, 1920, 1080, true)}, {{2, begin}, {2, cg::kRemoveFlag | shape}}},
        {"moved and resized", {display(1, 0, 0, 1920, 1080, true), display(2, 1920, 56, 1024, 768)},
            {{2, begin}, {2, cg::kMovedFlag | cg::kSetModeFlag | shape}}},
        {"main display swapped", {display(2, 0, 0, 1280, 1024, true), display(1, -1920, 0, 1920, 1080)},
            {{1, begin}, {2, begin}, {1, cg::kMovedFlag | shape}, {2, cg::kMovedFlag | cg::kSetMainFlag | shape}}},
        {"became a mirror", {display(1, 0, 0, 1920, 1080, true), display(2, 0, 0, 1920, 1080, false, false)},
            {{2, begin}, {2, cg::kMovedFlag | cg::kSetModeFlag | cg::kDisabledFlag | shape}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cg::reconfigurationReports(base, cg::DisplayConfiguration(c.after)), c.reports);
    }
}

TEST(DisplayConfiguration, ListsIdsBoundsAndPixelsOfTheHeadlessScreens)
{
    inkvane::x11::forceHeadless();
    appkit::Screen::HeadlessScreen const primary {PixelRect::fromXYWH(100, 50, 2560, 1440), std::nullopt};
    appkit::Screen::setHeadlessScreens(
        {primary, primary, {PixelRect::fromXYWH(-1500, 0, 1500, 1000), std::nullopt}}, 2.0);
    auto const config = cg::DisplayConfiguration::current();
    cg::DirectDisplayId ids[4] = {};
    uint32_t count = 0;
    ASSERT_EQ(config.onlineDisplayList(4, ids, &count), cg::kErrorSuccess);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(config.mainDisplay(), ids[0]);
    EXPECT_TRUE(config.isMain(ids[0]));
    EXPECT_EQ(config.bounds(ids[2]), (appkit::Rect {-800, -25, 750, 500}));
    EXPECT_EQ(config.pixelsWide(ids[2]), 1500u);
    EXPECT_EQ(config.pixelsHigh(ids[2]), 1000u);

    // The second screen shows the first one's pixels: online, but not active.
    cg::DirectDisplayId active[4] = {};
    ASSERT_EQ(config.activeDisplayList(1, active, &count), cg::kErrorSuccess);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(config.activeDisplayList(4, active, &count), cg::kErrorSuccess);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(active[1], ids[2]);
    EXPECT_EQ(config.activeDisplayList(4, active, nullptr), cg::kErrorIllegalArgument);
    EXPECT_EQ(config.bounds(0), appkit::Rect {});
    EXPECT_EQ(cg::displayRegisterReconfigurationCallback(nullptr, nullptr), cg::kErrorIllegalArgument);
}
